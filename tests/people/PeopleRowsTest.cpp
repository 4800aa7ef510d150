/*
 * Checks the user row and the account row, plus the rounded icon view, without a real screen. A
 * test fills a cell from a hand-made user record, then either reads the frames and flags of its
 * subviews or draws its content into a recording context and inspects the recorded text and
 * images. Avatars are served by the fixture's fake server, and the tests wait until the image
 * cache has nothing pending before judging the picture. Several tests update one cell repeatedly,
 * because rows are reused and nothing of the previous user may remain.
 */
#include <gtest/gtest.h>

#include "kit/graphics/RecordingContext.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRUser.h"
#include "people/QMBRAccountCell.h"
#include "people/QMBRRoundedIconViewNoShadow.h"
#include "people/QMBRUserCell.h"
#include "tests/people/PeopleTestSupport.h"

using namespace corvana::testing;

namespace {

// The display name differs from the screen name ("ann" gives "ann Name"), so a row that mixed the
// two up would be caught. Leaving out `avatar` gives a user without an image address.
std::shared_ptr<QMBRUser> user(const std::string& screenName, bool verified, bool isProtected,
                               const std::string& avatar = {}) {
    auto u = QMBRUser::init();
    u->setScreen_name(screenName);
    u->setName(screenName + " Name");
    u->setVerified(verified);
    u->setProtected_(isProtected);
    u->setProfile_image_url(avatar);
    return u;
}

// Runs the view's own drawing code against a recorder and returns the texts in the order they were
// drawn.
std::vector<std::string> drawnStrings(kit::View& view) {
    kit::RecordingContext context(view.bounds());
    view.drawRect(context, view.bounds());
    return context.strings();
}

// The default avatar is drawn afresh on each request, so it is recognised by its pixels.
bool isDefaultAvatar(const std::shared_ptr<kit::Image>& image) {
    return image && image->pngData() == QMBRIconRepository::defaultIcon()->pngData();
}

class PeopleRows : public PeopleScreenTest {};

// Each case goes through the same cell, so both flags must be set in both directions. With a width
// of 940 the lock sits at 897 when it shares the row with the badge and at 922 otherwise. The case
// with a badge but no lock expects 922 too: the hidden lock keeps its normal place.
TEST_F(PeopleRows, BadgesAndLockPlaceFollowEachUserOfAReusedRow) {
    auto cell = QMBRUserCell::initWithFrame(kit::Rect(0, 0, 940, 44));
    const double w = 940;
    struct Case {
        bool verified, isProtected;
        bool verifiedShown, lockShown;
        double lockX;
    };
    // In this order on one row: the lock moves beside the badge and back.
    const Case cases[] = {
        {true, true, true, true, w - 43},
        {false, true, false, true, w - 18},
        {true, false, true, false, w - 18},
        {false, false, false, false, w - 18},
    };
    for (const auto& c : cases) {
        // Names the failing case by its two flags, so "10" is a verified user who isn't protected.
        SCOPED_TRACE(std::to_string(c.verified) + std::to_string(c.isProtected));
        cell->updateByUserFull(user("ann", c.verified, c.isProtected), false);
        EXPECT_EQ(cell->verified()->isHidden(), !c.verifiedShown);
        EXPECT_EQ(cell->protectedAccount()->isHidden(), !c.lockShown);
        EXPECT_DOUBLE_EQ(cell->protectedAccount()->frame().origin.x, c.lockX);
        EXPECT_EQ(cell->accessibilityLabel(), "ann");
    }
}

// The row lays itself out by its own width, not the window's: in a narrow column and in a wide one
// with a chevron, the badges sit at the right edge of what the row shows and the lines end before it,
// also after the column changes width under an existing row.
TEST_F(PeopleRows, BadgesAndLinesFollowTheRowsOwnWidth) {
    struct Case {
        double width;
        kit::TableViewCellAccessoryType accessory;
    };
    for (const Case& c : {Case{320, kit::TableViewCellAccessoryType::None},
                          Case{700, kit::TableViewCellAccessoryType::DisclosureIndicator}}) {
        SCOPED_TRACE(c.width);
        auto cell = QMBRUserCell::initWithFrame(kit::Rect(0, 0, c.width, 44));
        // Both lines longer than any column: each is cut just short of its end.
        cell->updateByUserFull(user(std::string(80, 'n'), true, true), false);
        cell->setAccessoryType(c.accessory);
        // The second pass widens the same cell by 150, so 320 becomes 470 and 700 becomes 850. The
        // user isn't set again, so layout alone has to move the badges and cut the lines anew.
        for (double width : {c.width, c.width + 150}) {
            cell->setFrame(kit::Rect(0, 0, width, 44));
            cell->layoutIfNeeded();
            // The part of the row left of the accessory.
            const double edge = cell->contentView()->frame().maxX();
            ASSERT_LE(edge, width);
            if (c.accessory != kit::TableViewCellAccessoryType::None) {
                // Makes sure that the chevron really takes room; otherwise the accessory case
                // would test the same thing as the plain one.
                EXPECT_LT(edge, width - 20);
            }
            const auto& content = *cell->userContentView();
            // The badges live in nested views, so their bounds are converted to the cell's
            // coordinates before being compared with the edge. For an edge at 320, the badge
            // starts at x 290 and the lock at x 277.
            EXPECT_EQ(cell->verified()->convertRectToView(cell->verified()->bounds(), cell.get()),
                      kit::Rect(edge - 30, 10, 23, 23));
            EXPECT_EQ(cell->protectedAccount()->convertRectToView(cell->protectedAccount()->bounds(), cell.get()),
                      kit::Rect(edge - 43, 14, 16, 16));
            kit::RecordingContext context(content.bounds());
            cell->userContentView()->drawRect(context, content.bounds());
            const auto texts = context.ofKind(kit::DrawOp::Kind::Text);
            ASSERT_EQ(texts.size(), 2u);
            for (const auto& text : texts) {
                const double end = content.convertRectToView(text.rect, cell.get()).maxX();
                // Gives the end of each line a window. For an edge at 320 it must lie above 263
                // and at most at 293.5: the upper limit keeps the text within its column, and the
                // lower one catches lines still cut for a narrower row.
                EXPECT_LE(end, edge - 27 + 0.5) << text.text;
                EXPECT_GT(end, edge - 27 - 30) << text.text;
            }
        }
    }
}

// The account row too is laid out by its own content width (less its chevron), not the window's:
// in a narrow column and a wide one, and after the column changes under an existing row.
TEST_F(PeopleRows, AccountRowBadgesAndLinesFollowTheRowsOwnWidth) {
    // No accessory is set here, unlike in the user row's test: the account row brings its own
    // chevron, so the content must end short of the row at both starting widths.
    for (double initial : {320.0, 700.0}) {
        SCOPED_TRACE(initial);
        auto cell = QMBRAccountCell::initWithFrame(kit::Rect(0, 0, initial, 80));
        cell->updateByUserFull(user(std::string(80, 'n'), true, true), false);
        for (double width : {initial, initial + 150}) {
            cell->setFrame(kit::Rect(0, 0, width, 80));
            cell->layoutIfNeeded();
            // The row shows a chevron: its content ends well before the row does.
            const double edge = cell->contentView()->frame().maxX();
            ASSERT_LT(edge, width - 20);
            // The drawing view must fill the content view exactly, since the text is laid out from
            // its size.
            EXPECT_EQ(cell->accountContentView()->frame(), cell->contentView()->bounds());
            EXPECT_EQ(cell->verified()->convertRectToView(cell->verified()->bounds(), cell.get()),
                      kit::Rect(edge - 30, 10, 23, 23));
            EXPECT_EQ(cell->protectedAccount()->convertRectToView(cell->protectedAccount()->bounds(), cell.get()),
                      kit::Rect(edge - 43, 14, 16, 16));
            const auto& content = *cell->accountContentView();
            kit::RecordingContext context(content.bounds());
            cell->accountContentView()->drawRect(context, content.bounds());
            const auto texts = context.ofKind(kit::DrawOp::Kind::Text);
            ASSERT_EQ(texts.size(), 2u);
            for (const auto& text : texts) {
                const double end = content.convertRectToView(text.rect, cell.get()).maxX();
                // The same kind of window as for the user row, one point further left: an edge at
                // 300 allows line ends above 242 and up to 272.5.
                EXPECT_LE(end, edge - 28 + 0.5) << text.text;
                EXPECT_GT(end, edge - 28 - 30) << text.text;
            }
        }
    }
}

TEST_F(PeopleRows, DrawsNameAndAtNameCutAtTheTail) {
    auto cell = QMBRUserCell::initWithFrame(kit::Rect(0, 0, 940, 44));
    auto u = user("ann", false, false);
    u->setName(std::string(300, 'x'));
    cell->updateByUserFull(u, true);
    kit::RecordingContext context(cell->userContentView()->bounds());
    cell->userContentView()->drawRect(context, cell->userContentView()->bounds());
    auto texts = context.ofKind(kit::DrawOp::Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    // The full 300-character name is handed to the drawing call and the cut is left to the line
    // break mode, so the recorded text is not shortened. Only its rectangle is limited, to at most
    // 870.5 wide.
    EXPECT_EQ(texts[0].text, u->name());
    EXPECT_EQ(texts[0].lineBreak, kit::LineBreakMode::TruncateTail);
    EXPECT_LE(texts[0].rect.size.width, 940 - 70 + 0.5);
    EXPECT_EQ(texts[1].text, "@ann");

    // The flag is set before the update so that the texts drawn afterwards include it; the second
    // line then grows from "@ann" to the follow notice.
    cell->setFollowing(true);
    cell->updateByUserFull(u, true);
    EXPECT_EQ(drawnStrings(*cell->userContentView()).back(), "@ann started following you");
}

TEST_F(PeopleRows, AvatarKeepsTheDefaultWithoutAnAddressOrWhenTheLoadFails) {
    signedIn.server.route("GET", "/missing.png", Reply::text(404, "no"));
    auto cell = QMBRUserCell::initWithFrame(kit::Rect(0, 0, 940, 44));
    cell->updateByUserFull(user("ann", false, false), false);
    EXPECT_TRUE(isDefaultAvatar(cell->iconView()->image()));
    cell->updateByUserFull(user("bob", false, false, signedIn.server.url("/missing.png")), false);
    // Waiting for a request as well as an empty queue matters: the queue is also empty before the
    // download starts, and the test would then pass without any failed load.
    ASSERT_TRUE(waitFor([&] { return signedIn.server.requestCount() > 0 && PreviewImageCache::sharedInstance()->pendingCount() == 0; }));
    EXPECT_TRUE(isDefaultAvatar(cell->iconView()->image()));
}

TEST_F(PeopleRows, AvatarOfAReusedRowIsNeverThePreviousUsers) {
    auto png = kit::Image::blank(4, 4);
    ASSERT_TRUE(png);
    auto data = png->pngData();
    signedIn.server.route("GET", "/ann.png", Reply::text(200, std::string(data.begin(), data.end()), "image/png"));
    auto cell = QMBRUserCell::initWithFrame(kit::Rect(0, 0, 940, 44));
    cell->updateByUserFull(user("ann", false, false, signedIn.server.url("/ann.png")), false);
    // Re-used before the first avatar arrived.
    cell->updateByUserFull(user("bob", false, false), false);
    ASSERT_TRUE(waitFor([&] { return signedIn.server.requestCount() > 0 && PreviewImageCache::sharedInstance()->pendingCount() == 0; }));
    EXPECT_TRUE(isDefaultAvatar(cell->iconView()->image()));

    cell->updateByUserFull(user("ann", false, false, signedIn.server.url("/ann.png")), false);
    // Shows that ann's image does load and does differ from the default. Without this step the
    // check above would also pass if the picture could never arrive.
    ASSERT_TRUE(waitFor([&] { return !isDefaultAvatar(cell->iconView()->image()); }));
}

TEST_F(PeopleRows, CircularAvatarStyleHasABorderWhiteInLightThemes) {
    kit::UserDefaults::standardUserDefaults().setInteger(1, "avatarStyles");
    // The style is read through the configuration, so it has to be reloaded before the cells are
    // made. Each cell below is created after the reload.
    QMBRConfiguration::instance().reload();
    auto row = QMBRUserCell::initWithFrame(kit::Rect(0, 0, 940, 44));
    EXPECT_DOUBLE_EQ(row->iconView()->cornerRadius(), 15);
    EXPECT_DOUBLE_EQ(row->iconView()->borderWidth(), 1);
    EXPECT_EQ(row->iconView()->borderColor(), kit::Color::whiteColor());
    auto account = QMBRAccountCell::initWithFrame(kit::Rect(0, 0, 940, 80));
    EXPECT_DOUBLE_EQ(account->iconView()->cornerRadius(), 24);
    EXPECT_DOUBLE_EQ(account->iconView()->borderWidth(), 2);

    // Puts the style back to 0 and builds a new row, which must get the small radius and no
    // border.
    kit::UserDefaults::standardUserDefaults().setInteger(0, "avatarStyles");
    QMBRConfiguration::instance().reload();
    auto square = QMBRUserCell::initWithFrame(kit::Rect(0, 0, 940, 44));
    EXPECT_DOUBLE_EQ(square->iconView()->cornerRadius(), 5);
    EXPECT_DOUBLE_EQ(square->iconView()->borderWidth(), 0);
}

TEST_F(PeopleRows, AccountRowDrawsCountsOnlyForARecordWithAUserId) {
    auto cell = QMBRAccountCell::initWithFrame(kit::Rect(0, 0, 940, 80));
    auto u = user("me", false, false);
    u->setFollowers_count(1234);
    u->setFriends_count(56);
    cell->updateByUserFull(u, false);
    // The counts are already set on the record, yet only the two names are drawn, because the user
    // id is still missing.
    EXPECT_EQ(drawnStrings(*cell->accountContentView()), (std::vector<std::string>{"me Name", "@me"}));
    EXPECT_EQ(cell->accessoryType(), kit::TableViewCellAccessoryType::DisclosureIndicator);

    u->setUser_id("42");
    cell->updateByUserFull(u, false);
    // The order is part of the check: both captions are drawn first, then both numbers.
    EXPECT_EQ(drawnStrings(*cell->accountContentView()),
              (std::vector<std::string>{"me Name", "@me", "Followers", "Following", "1234", "56"}));
}

TEST_F(PeopleRows, RoundedIconClipsItsImageToTheRadius) {
    auto image = kit::Image::blank(8, 8);
    auto view = QMBRRoundedIconViewNoShadow::initWithFrame(kit::Rect(7, 7, 30, 30), image, 5);
    kit::RecordingContext context(view->bounds());
    view->drawRect(context, view->bounds());
    auto images = context.images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image, image);
    // The clip is in the view's own coordinates, so it starts at 0, 0 although the view's frame
    // starts at 7, 7.
    EXPECT_EQ(images[0].clip, kit::Rect(0, 0, 30, 30));
    view->setImage(nullptr);
    kit::RecordingContext empty(view->bounds());
    view->drawRect(empty, view->bounds());
    // With no image the view must draw no picture at all, not an empty one.
    EXPECT_TRUE(empty.images().empty());
}

}  // namespace
