// Corvana's entry point: reads the command line, checks the home folder and prepares the main run
// loop, then reports what it runs as. The application shell takes over from here once it exists.
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "kit/foundation/RunLoop.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto outcome = corvana::commandline::handle(args);
    std::fputs(outcome.out.c_str(), stdout);
    std::fputs(outcome.err.c_str(), stderr);
    if (!outcome.launch) return outcome.exitCode;

    kit::RunLoop& loop = kit::RunLoop::main();
    loop.attachToCurrentThread();
    loop.runUntilIdle();
    return 0;
}
