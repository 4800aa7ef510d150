/*
 * Turns the program's arguments into an Outcome: text and an exit status, or leave to launch.
 * handle() first looks for a help or version request, then collects the switches and the URL, then
 * checks the home folder. Each early return leaves launch false, so it becomes true only after all
 * three steps have passed.
 */
#include "app/CommandLine.h"

#include <cctype>
#include <string_view>

#include "app/Version.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

namespace corvana::commandline {

namespace {

constexpr int kUsageError = 2;
constexpr int kHomeError = 1;

// The scheme is matched ignoring case, as URL schemes are.
bool isAppURL(const std::string& arg) {
    constexpr std::string_view scheme = "corvana:";
    if (arg.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(arg[i])) != scheme[i]) return false;
    }
    return true;
}

}  // namespace

std::string usage() {
    return "Usage: corvana [--help | --version | --first-frame | --launch-time | --stats] [corvana:URL]\n"
           "\n"
           "Runs Corvana, a Twitter client.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help and exit\n"
           "  --version      show the version and exit\n"
           "  --first-frame  print the seconds from launch to the first painted frame\n"
           "  --launch-time  print the seconds from launch to the first frame showing the home\n"
           "                 timeline's rows, then quit\n"
           "  --stats        print observer, timer, client, cache and timeline counts every 10 s\n"
           "  corvana:URL    open the URL once started (corvana:///post?TEXT opens compose)\n"
           "\n"
           "Everything the app keeps lives in one home folder: $CORVANA_HOME, else\n"
           "$XDG_DATA_HOME/corvana, else ~/.local/share/corvana. Service hosts and the\n"
           "application's API keys are read from deployment.conf in that folder\n"
           "(\"key = value\" lines; see the README for the keys).\n";
}

Outcome handle(const std::vector<std::string>& args) {
    Outcome outcome;
    // Help and version get a pass of their own so that they win over errors elsewhere: "--bogus
    // --help" prints the help with status 0. If both are given, the first one decides.
    for (const std::string& arg : args) {
        if (arg == "-h" || arg == "--help") {
            outcome.out = usage();
            return outcome;
        }
        if (arg == "--version") {
            outcome.out = "Corvana " + corvana::version() + "\n";
            return outcome;
        }
    }
    for (const std::string& arg : args) {
        if (arg == "--first-frame") {
            outcome.reportFirstFrame = true;
            continue;
        }
        if (arg == "--launch-time") {
            outcome.timeLaunch = true;
            continue;
        }
        if (arg == "--stats") {
            outcome.printStats = true;
            continue;
        }
        // Only the first URL is taken. A second one falls through to the error below, so
        // "corvana:a corvana:b" ends with status 2 and names 'corvana:b'.
        if (isAppURL(arg) && !outcome.url) {
            outcome.url = arg;
            continue;
        }
        outcome.exitCode = kUsageError;
        outcome.err = (arg.starts_with("-") ? "corvana: unknown option '" : "corvana: unexpected argument '") + arg +
                      "'\nTry 'corvana --help' for more information.\n";
        return outcome;
    }
    // Checked last, so help, version and usage errors are answered even when the home folder is
    // unusable.
    if (auto problem = kit::paths::homeError()) {
        outcome.exitCode = kHomeError;
        outcome.err = "corvana: " + *problem + "\nSet CORVANA_HOME to a folder you can write to.\n";
        return outcome;
    }
    const std::string home = kit::paths::home();
    kit::log::info("app", "Corvana " + corvana::version() + " starting, home " + home);
    outcome.launch = true;
    return outcome;
}

}  // namespace corvana::commandline
