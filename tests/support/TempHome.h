#pragma once
// A fresh home folder for one test: sets CORVANA_HOME to a new temporary folder and resets every
// singleton (kit::singletons::resetAll), so the test starts as a fresh launch; on destruction restores
// the environment, resets them again and removes the folder.
#include <optional>
#include <string>

namespace corvana::testing {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::optional<std::string> m_previous;
};

}  // namespace corvana::testing
