/*
 * Turns the build-supplied CORVANA_VERSION into a string that each caller owns.
 */
#include "app/Version.h"

namespace corvana {
std::string version() { return CORVANA_VERSION; }
}  // namespace corvana
