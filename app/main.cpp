// Corvana's entry point.
#include <cstdio>

#include "app/Version.h"

int main() {
    std::printf("Corvana %s\n", corvana::version().c_str());
    return 0;
}
