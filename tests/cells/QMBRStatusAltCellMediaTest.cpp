// Media pictures of tweet rows loaded through the real image cache and a local server: what a row
// shows when a picture arrives, fails, or arrives late for a tweet the row no longer shows.
#include <gtest/gtest.h>

#include "kit/foundation/NotificationCenter.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "cells/PreviewImageCache.h"
#include "cells/PreviewImageView.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusAltCellEmbeddedView.h"
#include "cells/QMBRStatusAltCellView.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/CairoContext.h"
#include "kit/graphics/RecordingContext.h"
#include "kit/testing/VirtualClock.h"
#include "kit/ui/Window.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRIconContainer.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "tests/support/FakeServer.h"
#include "tests/support/TempHome.h"

using namespace corvana::testing;

namespace {

std::string png(uint32_t argb, int side = 16) {
    auto image = kit::Image::blank(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) image->setPixel(x, y, argb);
    auto bytes = image->pngData();
    return std::string(bytes.begin(), bytes.end());
}

class RowMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        QMBRConfiguration::setWindowSizeSource([] { return kit::Size{1024, 768}; });
        auto& d = kit::UserDefaults::standardUserDefaults();
        d.setInteger(2, "inlinePhotosint");
        d.setInteger(1, "autoLink");
        QMBRConfiguration::instance().reload();
        QMBRColors::instance().setupColors();
        PreviewImageCache::Options options;
        options.diskFolder = QMBRCache::createImageCacheDirectory();
        cache = PreviewImageCache::make(options);
        PreviewImageView::setImageLoader(cache);
        window = kit::Window::make(kit::Rect(0, 0, 1024, 900));
        window->makeKeyAndVisible();
        kit::View::setInvalidationHandler([this](kit::Window&, kit::Rect r) { invalidated.push_back(r); });
    }
    void TearDown() override {
        kit::View::setInvalidationHandler({});
        PreviewImageView::setImageLoader(nullptr);
        window.reset();
        QMBRConfiguration::setWindowSizeSource({});
        kit::dispatch::waitUntilIdle();
    }
    static std::shared_ptr<QMBRStatus> photoTweet(const std::string& id, const std::string& mediaUrl) {
        auto m = QMBRMessage::init();
        m->setStatusId(id);
        m->setScreenName("ann");
        m->setName("Ann");
        m->setText("a photo");
        m->setTextDisplay("a photo");
        m->setTimestamp(kit::Date(kit::Date::now().timeIntervalSince1970() - 60));
        m->setMedia({mediaUrl});
        return QMBRStatus::initWithMessage(m);
    }
    // A row at y in the window, as a list shows it.
    std::shared_ptr<QMBRStatusAltCell> row(double y, const std::shared_ptr<QMBRStatus>& status) {
        auto cell = QMBRStatusAltCell::initWithIsEvenQuickActions(true, false);
        cell->setFrame(kit::Rect(0, y, 940, 400));
        cell->updateCell(status, true);
        window->addSubview(cell);
        return cell;
    }
    static std::shared_ptr<PreviewImageView> tile(QMBRStatusAltCell& cell) { return cell.previewView(0); }
    static bool waitFor(const std::function<bool()>& done) { return kit::RunLoop::main().runUntil(done, 20); }
    // The images the row draws, as recorded.
    static std::vector<kit::DrawOp> drawnImages(QMBRStatusAltCell& cell) {
        kit::RecordingContext context;
        cell.display(context);
        return context.images();
    }

    TempHome home;
    kit::testing::VirtualClock clock;
    FakeServer server;
    std::shared_ptr<PreviewImageCache> cache;
    std::shared_ptr<kit::Window> window;
    std::vector<kit::Rect> invalidated;
};

}  // namespace

// A picture that arrives repaints its own row only: every area reported to the window lies inside
// that row, and the row's drawing now carries the picture in its tile.
TEST_F(RowMediaTest, ArrivedPictureRedrawsOnlyItsRow) {
    server.route("GET", "/one.png:large", Reply::text(200, png(0xFFCC2200), "image/png"));
    Reply later = Reply::text(200, png(0xFF0022CC), "image/png");
    later.delaySeconds = 30;  // still on its way when the test ends
    server.route("GET", "/two.png:large", later);
    auto first = row(0, photoTweet("1", server.url("/one.png")));
    auto second = row(420, photoTweet("2", server.url("/two.png")));
    ASSERT_TRUE(tile(*first) && tile(*second));
    EXPECT_FALSE(tile(*first)->imageView()->image()) << "nothing until it arrives";

    invalidated.clear();
    ASSERT_TRUE(waitFor([&] { return tile(*first)->imageView()->image() != nullptr; }));
    kit::RunLoop::main().runUntilIdle();
    ASSERT_FALSE(invalidated.empty());
    const kit::Rect firstRow = first->frame();
    for (const auto& r : invalidated) {
        const bool inside = r.minX() >= firstRow.minX() && r.maxX() <= firstRow.maxX() && r.minY() >= firstRow.minY() &&
                            r.maxY() <= firstRow.maxY();
        EXPECT_TRUE(inside) << r.origin.x << "," << r.origin.y << " " << r.width() << "x" << r.height();
        EXPECT_FALSE(r.intersects(second->frame()));
    }
    EXPECT_FALSE(tile(*second)->imageView()->image());

    const auto images = drawnImages(*first);
    const kit::Rect tileInRow = tile(*first)->convertRectToView(tile(*first)->bounds(), first.get());
    bool drawn = false;
    for (const auto& op : images) {
        if (op.image && op.image->pixelAt(0, 0) == 0xFFCC2200u) {
            drawn = true;
            EXPECT_TRUE(op.clip.intersects(tileInRow));
        }
    }
    EXPECT_TRUE(drawn) << "the row draws the arrived picture";
    EXPECT_FALSE(tile(*first)->failedView());
}

// A list fills a row before it gives the row its frame (a reused row still has the previous row's
// height): the row's content then grows to the new height, so its picture is drawn, not clipped away.
TEST_F(RowMediaTest, ARowFilledBeforeItsFrameStillShowsItsPicture) {
    server.route("GET", "/one.png:large", Reply::text(200, png(0xFFCC2200), "image/png"));
    for (const double fillHeight : {0.0, 44.0, 120.0}) {
        SCOPED_TRACE(fillHeight);
        auto cell = QMBRStatusAltCell::initWithIsEvenQuickActions(true, false);
        cell->setFrame(kit::Rect(0, 0, 940, fillHeight));
        cell->updateCell(photoTweet("1", server.url("/one.png")), true);
        cell->setFrame(kit::Rect(0, 0, 940, 400));
        window->addSubview(cell);
        window->layoutIfNeeded();
        ASSERT_TRUE(tile(*cell));
        ASSERT_TRUE(waitFor([&] { return tile(*cell)->imageView()->image() != nullptr; }));
        const kit::Rect tileInRow = tile(*cell)->convertRectToView(tile(*cell)->bounds(), cell.get());
        bool drawn = false;
        for (const auto& op : drawnImages(*cell))
            drawn = drawn || (op.image && op.image->pixelAt(0, 0) == 0xFFCC2200u && op.clip.intersects(tileInRow));
        EXPECT_TRUE(drawn) << "tile at y " << tileInRow.minY() << ", row content " << cell->contentView()->bounds().height();
        cell->removeFromSuperview();
    }
}

// A reused row whose new tweet's avatar is at hand at once keeps it when the avatar its former tweet
// was waiting for arrives afterwards.
TEST_F(RowMediaTest, ReusedRowKeepsItsAvatarWhenTheFormerTweetsAvatarArrives) {
    QMBRIconRepository::resetInstance();
    server.route("GET", "/late.png", Reply::text(200, png(0xFFCC2200, 96), "image/png"));
    const std::string present = server.url("/present.png");
    const auto bytes = kit::Image::blank(96, 96)->pngData();
    QMBRIconContainer::writeAsCacheFileForURL(present, QMBRIconContainer::Data(bytes.begin(), bytes.end()));
    auto withAvatar = [](const std::string& id, const std::string& url) {
        auto status = photoTweet(id, "");
        status->message()->setMedia({});
        status->message()->setProfile_image_url(url);
        return status;
    };
    auto cell = row(0, withAvatar("1", server.url("/late.png")));
    const auto avatarView = cell->iconView();
    cell->updateCell(withAvatar("2", present), true);
    const auto shown = avatarView->image();
    ASSERT_TRUE(shown && shown != QMBRIconRepository::defaultIcon());

    auto late = QMBRIconRepository::instance().iconContainerForURL(server.url("/late.png"));
    ASSERT_TRUE(waitFor([&] { return late->iconImage() != nullptr; }));
    kit::RunLoop::main().runUntilIdle();
    EXPECT_EQ(avatarView->image(), shown);
    QMBRIconRepository::resetInstance();
}

// A row waits for its avatar only until it arrives: rows that showed theirs long ago (on screen or
// waiting for reuse) hold no listener, so a long session does not gather them.
TEST_F(RowMediaTest, ARowStopsListeningOnceItsAvatarArrived) {
    QMBRIconRepository::resetInstance();
    server.route("GET", "/slow.png", Reply::text(200, png(0xFF2266CC, 96), "image/png"));
    auto& center = kit::NotificationCenter::defaultCenter();
    const size_t before = center.observerCount(QMBRIconRepository::kIconFetchNotification);
    auto status = photoTweet("5", "");
    status->message()->setMedia({});
    status->message()->setProfile_image_url(server.url("/slow.png"));
    auto cell = row(0, status);
    auto container = QMBRIconRepository::instance().iconContainerForURL(server.url("/slow.png"));
    ASSERT_TRUE(waitFor([&] { return container->iconImage() != nullptr; }));
    kit::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(cell->iconView()->image());
    EXPECT_EQ(cell->iconView()->image()->pixelAt(10, 10) & 0x00FFFFFFu, 0x2266CCu);
    EXPECT_EQ(center.observerCount(QMBRIconRepository::kIconFetchNotification), before);
    QMBRIconRepository::resetInstance();
}

// A download that fails leaves the failure mark in the tile and keeps nothing; showing the row
// again (the list binds it anew) asks again, and the picture replaces the mark.
TEST_F(RowMediaTest, FailedPictureShowsTheMarkAndIsFetchedAgainOnTheNextDisplay) {
    int attempts = 0;
    std::mutex lock;
    server.route("GET", "/flaky.png:large", [&](const RecordedRequest&) {
        std::lock_guard guard(lock);
        return ++attempts == 1 ? Reply::text(503, "busy") : Reply::text(200, png(0xFF00AA00), "image/png");
    });
    auto status = photoTweet("3", server.url("/flaky.png"));
    auto cell = row(0, status);
    ASSERT_TRUE(waitFor([&] { return tile(*cell)->failedView() != nullptr; }));
    EXPECT_FALSE(tile(*cell)->imageView()->image());
    EXPECT_EQ(tile(*cell)->failedView()->superview().get(), tile(*cell).get());
    bool markDrawn = false;
    for (const auto& op : drawnImages(*cell)) markDrawn |= op.image == tile(*cell)->failedView()->image();
    EXPECT_TRUE(markDrawn);

    cell->updateCell(status, true);
    ASSERT_TRUE(waitFor([&] { return tile(*cell)->imageView()->image() != nullptr; }));
    EXPECT_EQ(tile(*cell)->imageView()->image()->pixelAt(0, 0), 0xFF00AA00u);
    EXPECT_FALSE(tile(*cell)->failedView());
    EXPECT_EQ(attempts, 2);
}

// A row given another tweet while its old picture was on the way shows the new tweet's picture,
// never the old one arriving late.
TEST_F(RowMediaTest, ReusedRowIgnoresTheLatePictureOfItsFormerTweet) {
    Reply slow = Reply::text(200, png(0xFF990099), "image/png");
    slow.delaySeconds = 0.3;
    server.route("GET", "/old.png:large", slow);
    server.route("GET", "/new.png:large", Reply::text(200, png(0xFF009999), "image/png"));
    auto cell = row(0, photoTweet("4", server.url("/old.png")));
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
    cell->updateCell(photoTweet("5", server.url("/new.png")), true);
    ASSERT_TRUE(waitFor([&] { return cache->pendingCount() == 0; }));
    kit::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(tile(*cell)->imageView()->image());
    EXPECT_EQ(tile(*cell)->imageView()->image()->pixelAt(0, 0), 0xFF009999u);
    EXPECT_EQ(server.requestCount(), 2u);
}

// In pixels, light and dark: a downloaded photo fills its tile and a failed one shows the mark in
// the middle of the tile's own background. The pictures are kept under the build folder.
TEST_F(RowMediaTest, PhotoAndFailureMarkInPixels) {
    server.route("GET", "/sea.png:large", Reply::text(200, png(0xFF2C7FB8, 32), "image/png"));
    server.route("GET", "/gone.png:large", Reply::text(404, "gone"));
    for (const auto& [theme, file] : {std::pair{7, "row-media-light.png"}, std::pair{8, "row-media-dark.png"}}) {
        SCOPED_TRACE(file);
        kit::UserDefaults::standardUserDefaults().setInteger(theme, "uiThemeUse");
        QMBRConfiguration::instance().reload();
        QMBRColors::instance().setupColors();
        auto status = photoTweet("9", server.url("/sea.png"));
        status->message()->setMedia({server.url("/sea.png"), server.url("/gone.png")});
        auto cell = row(0, status);
        ASSERT_TRUE(cell->previewView(1));
        ASSERT_TRUE(waitFor([&] { return cache->pendingCount() == 0 && cell->previewView(1)->failedView(); }));
        kit::RunLoop::main().runUntilIdle();

        kit::CairoContext ctx(cell->frame().width(), cell->frame().height());
        cell->display(ctx);
        const char* dir = std::getenv("CORVANA_SCREENSHOTS");
        const auto folder = dir ? std::filesystem::path(dir) : std::filesystem::current_path() / "screenshots";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(ctx.writePNG((folder / file).string()));

        const kit::Rect photo = cell->previewView(0)->frame(), failed = cell->previewView(1)->frame();
        EXPECT_EQ(ctx.pixelAt(int(photo.center().x), int(photo.center().y)), 0xFF2C7FB8u);
        // The failed tile is veiled, so it stands apart from the row, and carries the mark.
        const uint32_t tileBackground = ctx.pixelAt(int(failed.minX()) + 4, int(failed.minY()) + 4);
        EXPECT_NE(tileBackground, ctx.pixelAt(int(failed.minX()) - 4, int(failed.maxY()) + 4));
        int marked = 0;
        for (int y = int(failed.center().y) - 12; y < int(failed.center().y) + 12; ++y)
            for (int x = int(failed.center().x) - 14; x < int(failed.center().x) + 14; ++x)
                marked += ctx.pixelAt(x, y) != tileBackground;
        EXPECT_GT(marked, 40) << "the mark is drawn in the middle of the failed tile";
        cell->removeFromSuperview();
        cache->clearMemory();
    }
}

// The quoted tweet's first photo comes through the picture cache into the quote box (its own URL,
// as the service names it), is drawn in the box's corner, and a box given another quote while the
// first photo was on the way shows the new quote's photo only.
TEST_F(RowMediaTest, QuotedTweetsPhotoArrivesInTheQuoteBox) {
    auto& d = kit::UserDefaults::standardUserDefaults();
    d.setInteger(1, "quotedTweets");
    QMBRConfiguration::instance().reload();
    Reply slow = Reply::text(200, png(0xFF990099), "image/png");
    slow.delaySeconds = 0.3;
    server.route("GET", "/q-old.png", slow);
    server.route("GET", "/q-new.png", Reply::text(200, png(0xFF00AA44, 32), "image/png"));
    auto quoting = [&](const std::string& id, const std::string& photo) {
        auto status = photoTweet(id, server.url("/unused.png"));
        auto m = status->message();
        m->setMedia({});
        auto quoted = QMBRMessage::init();
        quoted->setStatusId(id + "0");
        quoted->setScreenName("quoted");
        quoted->setText("the quoted words");
        quoted->setTextDisplay("the quoted words");
        quoted->setMedia({server.url(photo)});
        m->setEmbeddedStatusId(quoted->statusId());
        m->setQt(quoted);
        return status;
    };
    auto cell = row(0, quoting("7", "/q-old.png"));
    ASSERT_TRUE(cell->embeddedView());
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
    EXPECT_EQ(server.requests()[0].path, "/q-old.png");
    cell->updateCell(quoting("8", "/q-new.png"), true);
    ASSERT_TRUE(waitFor([&] { return cache->pendingCount() == 0; }));
    kit::RunLoop::main().runUntilIdle();
    const auto preview = cell->embeddedView()->previewView();
    ASSERT_TRUE(preview && preview->image());
    EXPECT_EQ(preview->image()->pixelAt(0, 0), 0xFF00AA44u) << "not the former quote's late photo";

    // Drawn at the box's top left, 64 pt, in the row's pixels.
    kit::CairoContext ctx(cell->frame().width(), cell->frame().height());
    cell->display(ctx);
    const kit::Rect box = cell->embeddedView()->frame();
    EXPECT_EQ(ctx.pixelAt(int(box.minX() + 5 + 32), int(box.minY() + 5 + 32)), 0xFF00AA44u);
}

// A quote without photos shows its author's avatar in the box as soon as the avatar has arrived,
// without the row being bound again; a box given another quote meanwhile keeps that quote's avatar.
TEST_F(RowMediaTest, QuotedAuthorsAvatarReplacesThePlaceholderWhenItArrives) {
    QMBRIconRepository::resetInstance();
    auto& d = kit::UserDefaults::standardUserDefaults();
    d.setInteger(1, "quotedTweets");
    QMBRConfiguration::instance().reload();
    server.route("GET", "/quoted-avatar.png", Reply::text(200, png(0xFF2266CC, 96), "image/png"));
    Reply slow = Reply::text(200, png(0xFF990099, 96), "image/png");
    slow.delaySeconds = 0.3;
    server.route("GET", "/former-avatar.png", slow);
    auto quoting = [&](const std::string& id, const std::string& avatar) {
        auto status = photoTweet(id, "");
        auto m = status->message();
        m->setMedia({});
        auto quoted = QMBRMessage::init();
        quoted->setStatusId(id + "0");
        quoted->setScreenName("quoted");
        quoted->setText("the quoted words");
        quoted->setTextDisplay("the quoted words");
        quoted->setProfile_image_url(server.url(avatar));
        m->setEmbeddedStatusId(quoted->statusId());
        m->setQt(quoted);
        return status;
    };
    auto cell = row(0, quoting("11", "/quoted-avatar.png"));
    ASSERT_TRUE(cell->embeddedView() && cell->embeddedView()->iconView());
    const auto icon = cell->embeddedView()->iconView();
    EXPECT_EQ(icon->image(), QMBRIconRepository::defaultIcon()) << "the placeholder until it arrives";
    auto container = QMBRIconRepository::instance().iconContainerForURL(server.url("/quoted-avatar.png"));
    ASSERT_TRUE(waitFor([&] { return container->iconImage() != nullptr; }));
    kit::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(icon->image());
    EXPECT_EQ(icon->image()->pixelAt(10, 10) & 0x00FFFFFFu, 0x2266CCu);

    // Rebound to a quote whose avatar is slow, then to the one already at hand: the slow one landing
    // later does not replace it.
    cell->updateCell(quoting("12", "/former-avatar.png"), true);
    cell->updateCell(quoting("13", "/quoted-avatar.png"), true);
    auto former = QMBRIconRepository::instance().iconContainerForURL(server.url("/former-avatar.png"));
    ASSERT_TRUE(waitFor([&] { return former->iconImage() != nullptr; }));
    kit::RunLoop::main().runUntilIdle();
    const auto shown = cell->embeddedView()->iconView();
    ASSERT_TRUE(shown && shown->image());
    EXPECT_EQ(shown->image()->pixelAt(10, 10) & 0x00FFFFFFu, 0x2266CCu);
    QMBRIconRepository::resetInstance();
}
