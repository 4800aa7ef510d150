#pragma once
// The nine sections of the app, addressed by index everywhere (0 Home ... 8 Stacked), and the
// side-bar container built from them. Every section's screen comes from the maker its subsystem
// installs at launch.
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class ViewController;
}
class VRSideBarController;

struct CorvanaSection {
    const char* sideBarTitle;
    const char* tabBarTitle;
    const char* icon;  // image name of the section's icon (normal and selected)
};

inline constexpr std::array<CorvanaSection, 9> kCorvanaSections = {{
    {"Home", "Home", "1609-bird-house"},
    {"Mentions", "Mentions", "287-at"},
    {"Messages", "Messages", "1538-envelope"},
    {"Search", "Search", "1516-search"},
    {"Likes", "Likes", "1556-heart"},
    {"Lists", "Lists", "1537-top-list"},
    {"Profiles", "Profiles", "1577-male"},
    {"Retweets", "Retweets", "288-retweet"},
    {"Stacked", "Stacked Timeline", "1640-stack-1"},
}};

// The root screen of section `index` (0 to 8). Every section's screen is made here, so a section
// that gains its real screen changes this one function. Null when its maker is missing (logged).
std::shared_ptr<kit::ViewController> corvanaMakeSectionScreen(size_t index);

// The section screens in order, each in its own navigation controller carrying its side-bar and
// tab-bar entries.
std::vector<std::shared_ptr<kit::ViewController>> corvanaMakeSectionStacks();

// The side-bar container holding the nine sections, or null where the device has none.
std::shared_ptr<VRSideBarController> corvanaMakeSideBar();
