// Corvana's entry point: prepares the home folder and the main run loop, then reports
// what it runs as. The application shell takes over from here once it exists.
#include <cstdio>

#include "app/Version.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"

int main() {
    kit::RunLoop& loop = kit::RunLoop::main();
    loop.attachToCurrentThread();
    // Touching each folder creates the sandbox layout on first launch.
    const std::string home = kit::paths::home();
    kit::paths::documents();
    kit::paths::caches();
    kit::paths::preferences();
    kit::paths::temporary();
    std::printf("Corvana %s\nhome: %s\n", corvana::version().c_str(), home.c_str());
    loop.runUntilIdle();
    return 0;
}
