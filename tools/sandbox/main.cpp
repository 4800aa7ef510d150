// corvana-sandbox: a Twitter-compatible service on 127.0.0.1 for trying the app and for tests.
//   corvana-sandbox [--port N] [--seed N] [--data DIR] [--faults FILE] [--config FILE] [--quiet]
// With --config it writes the deployment settings that point the app at it to FILE.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/sandbox/Server.h"

namespace {

// Set by the signal handler and polled by main. A handler may do very little safely, so the real
// shutdown runs in main after its wait loop sees the flag.
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) { g_stop = 1; }

int usage() {
    std::fprintf(stderr, "usage: corvana-sandbox [--port N] [--seed N] [--data DIR] [--faults FILE] [--config FILE] [--quiet]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    sandbox::Options options;
    std::string configPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the option's value by moving i onto it, so the loop's own ++i then steps past it:
        // with "--port 8080" at i = 1 it returns argv[2] and leaves i at 2. The && calls it only
        // once the name has matched. As the last argument an option gets null, matches no later
        // branch and ends in usage().
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* value = nullptr;
        if (arg == "--quiet") {
            options.log = false;
        } else if (arg == "--port" && (value = next())) {
            options.port = std::atoi(value);
        } else if (arg == "--seed" && (value = next())) {
            options.seed = std::strtoull(value, nullptr, 10);
        } else if (arg == "--data" && (value = next())) {
            options.dataDir = value;
        } else if (arg == "--faults" && (value = next())) {
            options.faultsFile = value;
        } else if (arg == "--config" && (value = next())) {
            configPath = value;
        } else {
            return usage();
        }
    }
    if (options.dataDir.empty()) {
        const char* home = std::getenv("HOME");
        options.dataDir = std::string(home ? home : "/tmp") + "/.cache/corvana-sandbox";
    }
    // Installed before start(), so a signal during startup is remembered and the wait loop ends at
    // once.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    sandbox::Sandbox server(options);
    if (!server.start()) {
        std::fprintf(stderr, "corvana-sandbox: %s\n", server.error().c_str());
        return 1;
    }
    if (!configPath.empty()) {
        // The settings carry the consumer secret: the file is the owner's alone, like the app's own.
        const std::string text = "# Written by corvana-sandbox: the app talks to the sandbox at " + server.base() + "\n" +
                                 server.deploymentConfig();
        const int fd = ::open(configPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The mode given to open counts only when the file is created; fchmod narrows one that
        // already existed, before the secret is written.
        bool written = fd >= 0 && ::fchmod(fd, 0600) == 0;
        // write may take only part of the text: if 100 of 300 bytes go out, the next pass offers
        // the remaining 200.
        for (size_t at = 0; written && at < text.size();) {
            const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
            if (n <= 0) written = false;
            else at += size_t(n);
        }
        // Closes after a failed write too, and counts an error reported only at close as a
        // failure.
        if (fd >= 0 && ::close(fd) != 0) written = false;
        if (!written) {
            std::fprintf(stderr, "corvana-sandbox: cannot write %s\n", configPath.c_str());
            return 1;
        }
    }
    std::printf("corvana-sandbox listening on %s (seed %llu, data %s)\n", server.base().c_str(),
                static_cast<unsigned long long>(options.seed), options.dataDir.c_str());
    // Into a pipe, stdout is block-buffered; unflushed, this line would stay unseen while the loop
    // below waits. It comes after the settings are written, so a script can wait for it before
    // reading them.
    std::fflush(stdout);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.stop();
    return 0;
}
