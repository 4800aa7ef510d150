// Every test program runs with an app home of its own. A test without a TempHome would otherwise read
// and write the developer's real one, where `./dev run` leaves the sandbox's deployment settings: the
// app's hosts then pointed at a sandbox long gone, and tests failed after a run of the app on the same
// machine. Linked into each test program as an object of its own (a static initializer in a library
// archive would be left out by the linker).
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct ProcessHome {
    std::string path;
    ProcessHome() {
        if (std::getenv("CORVANA_HOME")) return;  // a home given from outside is kept
        std::string pattern = (std::filesystem::temp_directory_path() / "corvana-test-home-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
        ::setenv("CORVANA_HOME", path.c_str(), 1);
    }
    ~ProcessHome() {
        if (path.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const ProcessHome processHome;

}  // namespace
