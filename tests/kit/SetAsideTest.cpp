#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kit/foundation/SetAside.h"
#include "tests/support/TempHome.h"

namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// A file damaged again and again keeps a copy of each damage, newest under the highest number, and
// only the newest few: the first damage is no longer lost to the second.
TEST(SetAside, EachDamageKeepsItsOwnCopyUpToTheNewestFew) {
    corvana::testing::TempHome home;
    const std::string file = (std::filesystem::path(home.path()) / "store.plist").string();
    // Files that only look alike are not copies of this one and are left alone.
    const std::string other = file + "~x" + kit::setaside::kSuffix, cousin = file + ".2" + kit::setaside::kSuffix;
    std::ofstream(other) << "other";
    std::ofstream(cousin) << "cousin";

    std::vector<std::string> moved;
    const int damages = kit::setaside::kKeptCopies + 2;
    for (int i = 1; i <= damages; ++i) {
        std::ofstream(file, std::ios::trunc) << "damage " << i;
        const auto aside = kit::setaside::moveAside(file, "test damage");
        ASSERT_TRUE(aside) << i;
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(contents(*aside), "damage " + std::to_string(i));
        EXPECT_EQ(kit::setaside::originalPath(*aside), file);
        moved.push_back(*aside);
        if (i == 2) {
            // The second damage did not overwrite the first.
            EXPECT_EQ(contents(file + kit::setaside::kSuffix), "damage 1");
        }
    }
    EXPECT_EQ(moved[0], file + kit::setaside::kSuffix);
    EXPECT_EQ(moved[1], file + "~2" + kit::setaside::kSuffix);
    EXPECT_EQ(kit::setaside::takeMovedFiles(), moved);

    // The oldest copies beyond the kept number are gone, the newest kept with their own bytes.
    for (int i = 1; i <= damages; ++i) {
        const bool kept = i > damages - kit::setaside::kKeptCopies;
        EXPECT_EQ(std::filesystem::exists(moved[static_cast<size_t>(i - 1)]), kept) << i;
    }
    EXPECT_EQ(contents(other), "other");
    EXPECT_EQ(contents(cousin), "cousin");
    EXPECT_EQ(kit::setaside::originalPath(cousin), file + ".2");

    // A copy left from before the numbering, under the plain name, is number one: the next is two.
    const std::string fresh = (std::filesystem::path(home.path()) / "fresh.sql").string();
    std::ofstream(fresh + kit::setaside::kSuffix) << "old";
    std::ofstream(fresh) << "new";
    EXPECT_EQ(kit::setaside::moveAside(fresh, "test damage", kit::setaside::Notice::LogOnly),
              fresh + "~2" + kit::setaside::kSuffix);
    EXPECT_EQ(contents(fresh + kit::setaside::kSuffix), "old");
    EXPECT_TRUE(kit::setaside::takeMovedFiles().empty());
    // Nothing to move: nothing moved.
    EXPECT_FALSE(kit::setaside::moveAside(fresh, "test damage"));
}
