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
    const char* icon;           // from system 11: one image for both states
    const char* olderIcon;      // before 11: the normal image ...
    const char* olderSelected;  // ... and the selected one
};

inline constexpr std::array<CorvanaSection, 9> kCorvanaSections = {{
    {"Home", "Home", "1609-bird-house", "801-bird-house", "801-bird-house-selected"},
    {"Mentions", "Mentions", "287-at", "1049-at-sign", "1049-at-sign-selected"},
    {"Messages", "Messages", "1538-envelope", "730-envelope", "730-envelope-selected"},
    {"Search", "Search", "1516-search", "708-search", "708-search-selected"},
    {"Likes", "Likes", "1556-heart", "748-heart", "748-heart-selected"},
    {"Lists", "Lists", "1537-top-list", "729-top-list", "729-top-list-selected"},
    {"Profiles", "Profiles", "1577-male", "769-male", "769-male-selected"},
    {"Retweets", "Retweets", "288-retweet", "1050-retweet", "1050-retweet-selected"},
    {"Stacked", "Stacked Timeline", "1640-stack-1", "1063-layers-3", "1063-layers-3-selected"},
}};

// The root screen of section `index` (0 to 8). Every section's screen is made here, so a section
// that gains its real screen changes this one function. Null when its maker is missing (logged).
std::shared_ptr<kit::ViewController> corvanaMakeSectionScreen(size_t index);

// The section screens in order, each in its own navigation controller carrying its side-bar and
// tab-bar entries; their icons follow the system version read from the device at the call.
std::vector<std::shared_ptr<kit::ViewController>> corvanaMakeSectionStacks();

// The side-bar container holding the nine sections, or null where the device has none.
std::shared_ptr<VRSideBarController> corvanaMakeSideBar();
