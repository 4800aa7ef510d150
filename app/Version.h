#pragma once
// The build's version, shown in the User-Agent and the about screens.
#include <string>

namespace corvana {
std::string version();
}
