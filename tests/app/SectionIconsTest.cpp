// The sections' icons in both bars, on each side of system 11: before it a section shows an outline
// picture and, while selected, a solid one; from 11 on one picture serves both states.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "app/CorvanaSections.h"
#include "app/RotatingTabBarController.h"
#include "app/VRSideBarController.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/system/DeviceInfo.h"
#include "services/CorvanaScreenFactory.h"
#include "tests/app/AppTestSupport.h"

namespace {

// One row of the parameter table: a system version, a section index and the picture names expected
// in its two states. Where both names are equal, the tab keeps one picture in either state, while
// the side bar entry still changes, because its fill depends on the selection.
struct SectionIconCase {
    const char* version;
    size_t section;
    const char* normal;    // the picture while the section is not selected
    const char* selected;  // and while it is
};

// The rows sit on both sides of the switch, and the versions are written with one, two or three
// parts ("11", "10.3", "10.3.1"), so the choice of picture must cope with each form.
const SectionIconCase kSectionIconCases[] = {
    {"10.3", 0, "801-bird-house", "801-bird-house-selected"},
    {"10.3.1", 1, "1049-at-sign", "1049-at-sign-selected"},
    {"9.0", 3, "708-search", "708-search-selected"},
    {"10.3", 7, "1050-retweet", "1050-retweet-selected"},
    {"10.3", 8, "1063-layers-3", "1063-layers-3-selected"},
    {"11.0", 0, "1609-bird-house", "1609-bird-house"},
    {"11", 4, "1556-heart", "1556-heart"},
    {"14.4", 8, "1640-stack-1", "1640-stack-1"},
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to describe a failing
// row in words instead of raw bytes.
void PrintTo(const SectionIconCase& c, std::ostream* os) {
    *os << "system " << c.version << ", section " << c.section << ": " << c.normal << " / " << c.selected;
}

// Null on either side counts as different, so an icon that was never drawn cannot match another
// missing one. The sizes are compared first, which keeps the loops within both images.
bool sameIconPixels(const std::shared_ptr<kit::Image>& a, const std::shared_ptr<kit::Image>& b) {
    if (!a || !b || a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight()) return false;
    for (int y = 0; y < a->pixelHeight(); ++y)
        for (int x = 0; x < a->pixelWidth(); ++x)
            if (a->pixelAt(x, y) != b->pixelAt(x, y)) return false;
    return true;
}

class SectionIcons : public AppTest, public ::testing::WithParamInterface<SectionIconCase> {
protected:
    void SetUp() override {
        AppTest::SetUp();
        CorvanaScreenFactory::reset();
        // The version has to be in place before a test body builds its bar, since the expected
        // pictures depend on it.
        kit::DeviceInfo::current().setSystemVersion(GetParam().version);
    }
    void TearDown() override {
        CorvanaScreenFactory::reset();
        AppTest::TearDown();
    }
    // The entry the side bar draws for `source` in one state: the shape filled grey, or filled with
    // the selection texture.
    static std::shared_ptr<kit::Image> entryIcon(const char* source, bool selected) {
        auto image = kit::imageNamed(source);
        return VRSideBarItem::tabBarImage(image, image->size(),
                                          selected ? VRSideBarItem::artworkNamed("selected-image-background") : nullptr);
    }
};

TEST_P(SectionIcons, SideBarEntryShowsTheSelectedPictureOnlyWhileSelected) {
    const SectionIconCase& c = GetParam();
    // Both pictures must load first, because entryIcon calls size() on the image it looks up.
    ASSERT_TRUE(kit::imageNamed(c.normal) && kit::imageNamed(c.selected));
    auto bar = corvanaMakeSideBar();
    ASSERT_TRUE(bar);
    window->setRootViewController(bar);
    // Section 0 is paired with 1 and the rest with 0, so selecting `other` really deselects the
    // section under test.
    const size_t other = c.section == 0 ? 1 : 0;
    // Layout runs before the lookup so that the cell reflects the latest selection. Without a cell
    // the result is null, which sameIconPixels reports as a mismatch.
    auto iconShown = [&] {
        bar->view()->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<VRSideBarCell>(
            bar->sideBarView()->cellForRowAtIndexPath({0, static_cast<int64_t>(c.section)}));
        return cell ? cell->iconView()->image() : nullptr;
    };

    bar->setSelectedIndex(c.section);
    EXPECT_TRUE(sameIconPixels(iconShown(), entryIcon(c.selected, true)));
    bar->setSelectedIndex(other);
    EXPECT_TRUE(sameIconPixels(iconShown(), entryIcon(c.normal, false)));
}

TEST_P(SectionIcons, TabShowsTheSelectedPictureOnlyWhileSelected) {
    const SectionIconCase& c = GetParam();
    auto tabs = RotatingTabBarController::make();
    tabs->setViewControllers(corvanaMakeSectionStacks());
    window->setRootViewController(tabs);
    window->layoutIfNeeded();
    ASSERT_EQ(tabs->tabButtons().size(), kCorvanaSections.size());
    const size_t other = c.section == 0 ? 1 : 0;

    tabs->setSelectedIndex(static_cast<int64_t>(c.section));
    // This compares pointers, not pixels, so it relies on imageNamed giving the same object for
    // the same name.
    EXPECT_EQ(tabs->tabButtons().at(c.section)->currentImage(), kit::imageNamed(c.selected));
    tabs->setSelectedIndex(static_cast<int64_t>(other));
    EXPECT_EQ(tabs->tabButtons().at(c.section)->currentImage(), kit::imageNamed(c.normal));
    // A press does not trade the selected tab's picture for the normal one.
    auto selectedTab = tabs->tabButtons().at(other);
    // At this point `other` is the selected tab, so the highlight falls on a tab already showing
    // its selected picture.
    selectedTab->setHighlighted(true);
    EXPECT_EQ(selectedTab->currentImage(), tabs->viewControllers().at(other)->tabBarItem().selectedImage);
}

INSTANTIATE_TEST_SUITE_P(EachSideOfEleven, SectionIcons, ::testing::ValuesIn(kSectionIconCases),
                         [](const ::testing::TestParamInfo<SectionIconCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // wants unique names, so "10.3" with "801-bird-house" becomes
                             // v10_3_801_bird_house. The picture name keeps rows of the same
                             // version apart.
                             std::string name = std::string("v") + info.param.version + "_" + info.param.normal;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
