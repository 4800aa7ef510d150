#pragma once
// What `corvana` does with its arguments before the app starts: --help and --version answer and
// exit, anything else it does not know is an error, and a launch first makes sure the home folder
// can be created and written. Kept out of main() so tests can run it.
#include <optional>
#include <string>
#include <vector>

namespace corvana::commandline {

struct Outcome {
    bool launch = false;  // go on to start the app
    bool reportFirstFrame = false;  // --first-frame: print the seconds from launch to the first frame
    // --launch-time: print the seconds from launch to the first complete frame that shows the home
    // timeline's rows (or the first frame, when there are none to show), then quit
    bool timeLaunch = false;
    bool printStats = false;        // --stats: print the session's counts (app/CorvanaStats) every 10 s
    int exitCode = 0;     // the process's status when not launching
    std::optional<std::string> url;  // a "corvana:" URL to open once launched (the desktop launcher's %u)
    std::string out;      // for standard output
    std::string err;      // for standard error
};

// args are the arguments after the program name.
Outcome handle(const std::vector<std::string>& args);

std::string usage();

}  // namespace corvana::commandline
