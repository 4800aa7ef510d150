/*
 * Swaps CORVANA_HOME for a new temporary folder and back, resetting the singletons after each
 * change so that none carries state from one home to the other.
 */
#include "tests/support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "kit/foundation/Singletons.h"
#include "model/QMBRAccount.h"

namespace corvana::testing {

namespace {

void resetSingletons() {
    kit::singletons::resetAll();
}

}  // namespace

TempHome::TempHome() {
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "corvana-home-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("TempHome: cannot create a temporary folder");
    m_path = pattern;
    // Copied before setenv, which may invalidate getenv's pointer; an unset variable stays
    // distinct from an empty one.
    if (const char* old = std::getenv("CORVANA_HOME")) m_previous = old;
    ::setenv("CORVANA_HOME", m_path.c_str(), 1);
    resetSingletons();
}

TempHome::~TempHome() {
    if (m_previous) {
        ::setenv("CORVANA_HOME", m_previous->c_str(), 1);
    } else {
        ::unsetenv("CORVANA_HOME");
    }
    resetSingletons();
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

}  // namespace corvana::testing
