// corvana-sandbox: a Twitter-compatible service on 127.0.0.1 for trying the app and for tests.
//   corvana-sandbox [--port N] [--seed N] [--data DIR] [--faults FILE] [--config FILE] [--quiet]
// With --config it writes the deployment settings that point the app at it to FILE.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tools/sandbox/Server.h"

namespace {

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
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    sandbox::Sandbox server(options);
    if (!server.start()) {
        std::fprintf(stderr, "corvana-sandbox: %s\n", server.error().c_str());
        return 1;
    }
    if (!configPath.empty()) {
        std::ofstream out(configPath);
        out << "# Written by corvana-sandbox: the app talks to the sandbox at " << server.base() << "\n"
            << server.deploymentConfig();
        if (!out) {
            std::fprintf(stderr, "corvana-sandbox: cannot write %s\n", configPath.c_str());
            return 1;
        }
    }
    std::printf("corvana-sandbox listening on %s (seed %llu, data %s)\n", server.base().c_str(),
                static_cast<unsigned long long>(options.seed), options.dataDir.c_str());
    std::fflush(stdout);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.stop();
    return 0;
}
