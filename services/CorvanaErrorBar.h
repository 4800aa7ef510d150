#pragma once
// The error shortcut of every navigation stack: an error toast titled "Error".
#include <string>

namespace kit {
class NavigationController;
}

void showErrorBar(kit::NavigationController& navigationController, const std::string& text);
