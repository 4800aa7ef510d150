// The profile's header (banner, avatar, names, badge, join line, relationship label, Follow
// button), the banner's parallax and the bottom button bar.
#include <cmath>

#include "cells/PreviewImageCache.h"
#include "cells/PreviewImageView.h"
#include "kit/foundation/DateFormat.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/components/ImageTinting.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/system/DeviceInfo.h"
#include "kit/ui/GestureRecognizer.h"
#include "model/QMBRNumberUtils.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRExtended.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRMessage.h"
#include "model/QMBRAccount.h"
#include "model/QMBRUser.h"
#include "people/QMBRPeopleRows.h"
#include "people/QMBRUserViewController.h"

namespace {

// Read from the defaults on each call, so a theme change is picked up the next time colours are
// computed. Views that are already coloured keep theirs until they are set again.
int32_t themeUse() { return int32_t(kit::UserDefaults::standardUserDefaults().integerForKey("uiThemeUse")); }

// The order of the fields matters: headerColors fills them by position, so a new field or a swap
// has to be repeated in each of its return statements. The strip is the band under the banner,
// line is its one-point top edge, and label is the background of the relationship label.
struct HeaderColors {
    kit::Color banner, strip, line, avatarBorder, label;
};

HeaderColors headerColors() {
    auto& palette = QMBRColors::instance();
    // The light palette is settled first and ignores the theme number. The cases further down
    // therefore apply to dark themes alone.
    if (!palette.themeIsDark())
        return {kit::Color::rgb8(45, 45, 45), kit::Color::rgb8(239, 239, 244), kit::Color::rgb8(200, 199, 204),
                kit::Color::rgb8(239, 239, 244), kit::Color::rgb8(221, 221, 225)};
    const kit::Color odd = palette.oddBackground();
    const kit::Color darkGray = kit::Color::gray(1.0 / 3);
    switch (themeUse()) {
    case 10: return {odd, odd, odd, odd, palette.scrollViewBackground()};
    case 11: return {kit::Color::blackColor(), odd, odd, odd, darkGray};
    // Every dark theme other than 10 and 11 uses the same fixed grey. It matches the fallback
    // screen background in setupTableView, so strip and screen look like one surface.
    default: {
        const kit::Color g42 = kit::Color::rgb8(42, 42, 42);
        return {darkGray, g42, g42, g42, darkGray};
    }
    }
}

kit::Color headerTextColor(bool secondary) {
    // Dark themes draw both kinds of text in white. The secondary shade exists in light themes
    // only.
    if (QMBRColors::instance().themeIsDark()) return kit::Color::whiteColor();
    return secondary ? kit::Color::gray(1.0 / 3) : kit::Color::blackColor();
}

// The search resumes behind the inserted text, so a replacement that contains the pattern itself
// is not replaced over and over.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

}  // namespace

// Has to run before setupUserView, which uses m_tv and slides the banner in beneath it.
void QMBRUserViewController::setupTableView() {
    const kit::Rect b = view()->bounds();
    // The 44 points left free at the bottom are the height of the bar made by
    // addNavigationButtons; the two numbers must change together. On a view 667 points high, the
    // table takes 623.
    m_tv = kit::TableView::make(kit::Rect(0, 0, b.size.width, b.size.height - 44), kit::TableViewStyle::Grouped);
    m_tv->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_tv->setDataSource(self<kit::TableViewDataSource>());
    m_tv->setDelegate(self<kit::TableViewDelegate>());
    auto& palette = QMBRColors::instance();
    if (kit::UserDefaults::standardUserDefaults().boolForKey("separator"))
        m_tv->setSeparatorColor(palette.separatorColor().value_or(kit::Color::gray(0.8)));
    else
        m_tv->setSeparatorColor(std::nullopt);
    view()->addSubview(m_tv);
    // The screen's background by theme.
    std::optional<kit::Color> background;
    // The order of the tests counts: theme 9 takes its gradient colour even if the palette is not
    // dark, and themes 10 and 11 are looked at only once the palette is known to be dark.
    if (themeUse() == 9) background = palette.otherGradientTop();
    else if (!palette.themeIsDark()) background = palette.scrollViewBackground();
    else if (themeUse() == 10 || themeUse() == 11) background = palette.oddBackground();
    else background = kit::Color::rgb8(42, 42, 42);
    view()->setBackgroundColor(background);
}

// Builds two layers. The banner lies in the screen's own view, behind the table, while avatar,
// names and button sit in a transparent header that scrolls with the rows. That separation is what
// lets updateBannerForOffset move the banner at its own speed. The views are created empty here,
// and updateUserView fills them once a user is known.
void QMBRUserViewController::setupUserView() {
    const double W = view()->bounds().size.width;
    const HeaderColors colors = headerColors();
    std::weak_ptr<QMBRUserViewController> weak = self<QMBRUserViewController>();

    m_userView = std::make_shared<kit::View>(kit::Rect(0, 0, W, 285));
    // The header and the table must both stay see-through, or they would cover the banner behind
    // them.
    m_userView->setOpaque(false);
    m_userView->setAutoresizesSubviews(true);
    m_userView->setAutoresizingMask(kit::AutoresizingFlexibleWidth);

    m_backgroundView = std::make_shared<kit::ImageView>(kit::Rect(0, 0, W, 285));
    m_backgroundView->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_backgroundView->setClipsToBounds(true);
    m_backgroundView->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_backgroundView->setUserInteractionEnabled(true);
    // The banner itself lies under the table and its header, so taps are caught by this view,
    // which spans the whole header. The closure is weak because the controller owns the view that
    // owns the recognizer, and a strong reference would close a cycle.
    m_backgroundView->addGestureRecognizer(kit::TapGestureRecognizer::make([weak](kit::GestureRecognizer&) {
        if (auto s = weak.lock()) s->bannerButtonAction();
    }));
    m_userView->addSubview(m_backgroundView);

    m_bannerview = PreviewImageView::initWithFrame(kit::Rect(0, 0, W, 160));
    m_bannerview->setTag(5430);
    m_bannerview->setClipsToBounds(true);
    m_bannerview->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_bannerview->setBackgroundColor(colors.banner);
    m_bannerview->createView();
    if (auto iv = m_bannerview->imageView()) {
        // The picture starts fully transparent, so the plain banner colour is what shows until its
        // alpha is raised.
        iv->setAlpha(0);
        iv->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
        iv->setContentMode(kit::ContentMode::ScaleAspectFill);
    }
    // Index 0 puts the banner at the very back, behind the table that setupTableView has already
    // added.
    view()->insertSubviewAtIndex(m_bannerview, 0);

    // The strip begins at 145 and the banner is first laid out down to 160, so the two overlap and
    // no gap shows between them. The relationship label is later placed inside this strip, in the
    // strip's own coordinates.
    m_errorView = std::make_shared<kit::View>(kit::Rect(0, 145, W, 100));
    m_errorView->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_errorView->setAutoresizesSubviews(true);
    m_errorView->setTag(5430);
    m_errorView->setBackgroundColor(colors.strip);
    auto line = std::make_shared<kit::View>(kit::Rect(0, 0, W, 1));
    line->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    line->setBackgroundColor(colors.line);
    m_errorView->addSubview(line);
    m_backgroundView->addSubview(m_errorView);

    // Centred both ways on the edge of the strip: half the width of 100 is taken off the middle,
    // and a top of 95 plus half the height gives 145, where the strip starts. The two flexible
    // margins keep it in the middle when the width changes.
    m_iconview = std::make_shared<kit::ImageView>(kit::Rect(W / 2 - 50, 95, 100, 100));
    // Radius 50 is half the side of the 100-point square and makes a circle; the other styles get
    // slightly rounded corners. A new avatar size needs a new radius as well.
    m_iconview->setCornerRadius(QMBRConfiguration::instance().avatarStyle() == 1 ? 50 : 10);
    m_iconview->setClipsToBounds(true);
    m_iconview->setBorderWidth(4);
    m_iconview->setBorderColor(colors.avatarBorder);
    m_iconview->setImage(QMBRIconRepository::defaultIcon());
    m_iconview->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin | kit::AutoresizingFlexibleRightMargin);
    m_iconview->setBackgroundColor(kit::Color::clearColor());
    m_iconview->setAccessibilityLabel("View User's Avatar");
    m_iconview->setUserInteractionEnabled(true);
    m_iconview->addGestureRecognizer(kit::TapGestureRecognizer::make([weak](kit::GestureRecognizer&) {
        if (auto s = weak.lock()) s->iconButtonAction();
    }));
    m_userView->addSubview(m_iconview);

    // Makes one centred label and adds it to the header straight away, so the order of the calls
    // is also the stacking order. It captures by reference and is used only inside this method,
    // while the captured locals are alive.
    auto label = [&](kit::Rect frame, kit::Font font, bool secondary) {
        auto l = std::make_shared<kit::Label>(frame);
        l->setTextAlignment(kit::TextAlignment::Center);
        l->setFont(std::move(font));
        l->setTextColor(headerTextColor(secondary));
        l->setBackgroundColor(kit::Color::clearColor());
        l->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
        m_userView->addSubview(l);
        return l;
    };
    m_textName = label(kit::Rect(10, 195, W - 20, 30), people::boldFont(18), false);
    m_textScreenName = label(kit::Rect(10, 220, W - 20, 25), people::regularFont(16), true);
    m_userNumber = label(kit::Rect(10, 235, W - 20, 50), people::regularFont(11), true);
    // Three lines are needed for an account younger than a day, where joinLine breaks after
    // "Joined" and again before the user number. The frame ends at 235 + 50 = 285, exactly the
    // header's height.
    m_userNumber->setNumberOfLines(3);
    m_userNumber->setClipsToBounds(true);

    // Ten points remain on the right: the button starts at W - 110 and is 100 wide. The flexible
    // left margin keeps that distance when the screen gets wider.
    m_followMain = kit::Button::make(kit::ButtonType::Custom, kit::Rect(W - 110, 155, 100, 24));
    m_followMain->setCornerRadius(4);
    m_followMain->setTitleColor(kit::Color::whiteColor());
    m_followMain->setTitleFont(people::boldFont(13));
    m_followMain->addTarget(
        [weak](kit::Control&) {
            if (auto s = weak.lock()) s->friendshipButtonAction();
        },
        kit::ControlEventTouchUpInside);
    auto press = kit::LongPressGestureRecognizer::make([weak](kit::GestureRecognizer& r) {
        if (auto s = weak.lock()) s->friendshipButtonActionLong(r);
    });
    press->setMinimumPressDuration(0.8);
    m_followMain->addGestureRecognizer(press);
    m_followLongPress = press;
    m_followMain->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin | kit::AutoresizingFlexibleTopMargin);
    // Until the relationship is known the title reads "Loading...". Since
    // friendshipButtonActionLong insists on "Follow", the account menu stays closed during that
    // time.
    setFollowButton("Loading...", "Follow Status Loading", 10, false);
    // In a peek the button is built like the rest but left invisible, so code that uses it later
    // needs no special case.
    if (m_peek) m_followMain->setAlpha(0);
    m_userView->addSubview(m_followMain);

    m_tv->setBackgroundColor(kit::Color::clearColor());
    m_tv->setOpaque(false);
    m_tv->setTableHeaderView(m_userView);
}

// Works out the average number of tweets per whole day. An account 10.5 days old gives 907200
// seconds, which divide down to 10 days; with 1005 tweets the line reads 100 tweets/day. Both
// divisions drop the remainder, so 5 tweets in 10 days show as 0.
std::string QMBRUserViewController::joinLine(const QMBRUser& user, kit::Date now) {
    auto joined = kit::dateformat::parsePosix(user.created_at(), "%a %b %d %H:%M:%S %z %Y");
    // A date that cannot be parsed counts as now, which leads to zero days and the short form of
    // the text.
    const kit::Date when = joined.value_or(now);
    const int64_t seconds = int64_t(std::llround(now.timeIntervalSince1970() - when.timeIntervalSince1970()));
    const int64_t days = seconds / 86400;
    const std::string date = QMBRExtended::descriptionWithDateOnlyStyle(when);
    const std::string number = QMBRNumberUtils::commaSeparatedNumberFormatter(user.user_id().empty() ? "0" : user.user_id());
    // This return also guards the division below: zero days would divide by zero. A join date
    // ahead of the device's clock gives zero or negative days and ends here too.
    if (days < 1) return "Joined \n" + date + "\nUser number " + number;
    const int64_t rate = int64_t(user.statuses_count()) / days;
    return "Joined " + date + " (" + std::to_string(rate) + " tweets/day)\nUser number " + number;
}

// Can be called again for every reload. Texts are overwritten, the badge is rebuilt, and a new
// avatar load replaces the one before. The views from setupUserView must exist by then.
void QMBRUserViewController::updateUserView() {
    if (!m_userInfo) return;
    const auto& user = *m_userInfo;
    const double W = view()->bounds().size.width;

    std::string avatar = user.profile_image_url();
    // Asks for a larger picture than the address names: "me_bigger.jpg" becomes "me_400x400.jpg".
    // An address without "_bigger" is loaded as it is.
    replaceAll(avatar, "_bigger", "_400x400");
    // Each update takes a new number, even when there is no avatar to load. A slow answer from an
    // earlier update then finds a different number and is dropped, so it cannot replace the newer
    // picture.
    const int generation = ++*m_iconGeneration;
    if (!avatar.empty()) {
        // The load can outlast the screen. The image view and the counter are both held weakly,
        // and the callback does nothing when either is gone.
        std::weak_ptr<kit::ImageView> weakIcon = m_iconview;
        std::weak_ptr<int> current = m_iconGeneration;
        PreviewImageCache::sharedInstance()->loadImage(avatar, [weakIcon, current, generation](std::shared_ptr<kit::Image> image, bool) {
            auto icon = weakIcon.lock();
            auto gen = current.lock();
            // A failed load keeps the default avatar.
            if (icon && gen && *gen == generation && image) icon->setImage(std::move(image));
        });
    }
    // The address is passed on even when empty, so the banner view does not hold on to that of an
    // earlier user. The load itself is started only for a real address.
    m_bannerview->setPassedString(user.banner_url());
    if (!user.banner_url().empty()) m_bannerview->setUrlBlur(user.banner_url(), false);

    // The old badge is taken out before a new one may be added. Otherwise each reload would stack
    // another one, and a user who lost the badge would keep it.
    if (m_badgeView) m_badgeView->removeFromSuperview();
    m_badgeView.reset();
    const auto makers = makerAccounts();
    const bool maker = std::find(makers.begin(), makers.end(), user.screen_name()) != makers.end();
    if (user.verified() || maker) {
        m_badgeView = std::make_shared<kit::ImageView>(kit::Rect(10, 155, 23, 23));
        // A user who is both verified and in the maker list gets the verified picture, and the
        // accessibility label makes the same choice.
        m_badgeView->setImage(kit::imageNamed(user.verified() ? "verified.png" : "verified_corvana.png"));
        m_badgeView->setAccessibilityLabel(user.verified() ? "Verified Account" : "Verified Corvana Account");
        m_badgeView->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin);
        m_userView->addSubview(m_badgeView);
    }
    m_textName->setText(user.name());
    m_textScreenName->setText("@" + user.screen_name());
    m_userNumber->setText(joinLine(user, kit::Date::now()));
    setTitle("@" + user.screen_name());
    (void)W;
}

// Creates the label on the first call and only updates it afterwards. It lives in m_errorView, so
// setupUserView must have run. Colours are set on every call, which also brings an existing label
// in line with a changed theme.
void QMBRUserViewController::showRelationshipLabel() {
    if (!m_userInfo) return;
    const double W = view()->bounds().size.width;
    const auto makers = makerAccounts();
    // Must use the same rule as the badge in updateUserView, because the result decides how far
    // the label is pushed to the right.
    const bool badge = m_userInfo->verified() ||
                       std::find(makers.begin(), makers.end(), m_userInfo->screen_name()) != makers.end();
    if (!m_relationshipLabel) {
        m_relationshipLabel = std::make_shared<kit::Label>();
        m_relationshipLabel->setTextAlignment(kit::TextAlignment::Left);
        m_relationshipLabel->setAutoresizingMask(kit::AutoresizingFlexibleRightMargin);
        m_relationshipLabel->setLineBreakMode(kit::LineBreakMode::TruncateTail);
        m_relationshipLabel->setCornerRadius(3);
        m_relationshipLabel->setClipsToBounds(true);
        // Small enough that " Not following" fits the label's 93 points.
        m_relationshipLabel->setFont(people::regularFont(12));
        m_relationshipLabel->setOpaque(false);
        m_errorView->addSubview(m_relationshipLabel);
    }
    m_relationshipLabel->setTextColor(headerTextColor(true));
    m_relationshipLabel->setBackgroundColor(headerColors().label);
    std::string text;
    double width = 55;
    // One's own profile is tested first, so a relationship message is not shown there even if one
    // has arrived.
    if (isOwnProfile()) {
        text = " It's you";
    } else if (m_followsMessage) {
        text = *m_followsMessage;
        // The widths belong to exact texts, leading space included. A message worded differently
        // falls back to 55 points and may be cut off at the end, so new texts need their own width
        // here.
        width = text == " Follows you" ? 85 : text == " Not following" ? 93 : 55;
    }
    m_relationshipLabel->setText(text);
    // The badge covers 10 to 33 horizontally, so the label starts at 40 beside it and at 10
    // without it. The y of 12 counts from the strip's top at 145, which puts the label at 157 in
    // the header, level with the badge at 155.
    m_relationshipLabel->setFrame(kit::Rect(badge ? 40 : 10, 12, width, 20));
    (void)W;
}

void QMBRUserViewController::scrollViewDidScroll(kit::ScrollView& scrollView) {
    // The controller could receive scroll events from other scroll views too; only the profile's
    // table may move the banner.
    if (&scrollView != m_tv.get()) return;
    updateBannerForOffset(scrollView.contentOffset().y);
}

// Places the banner for a scroll offset. Pulled down by 30 (y = -30), it stays at the top and
// grows to 180 points. Scrolled up by 100, it keeps its 150 points and moves up by 50, half as
// fast as the content. At y = 0 both branches give the same frame, so nothing jumps when the
// direction changes.
void QMBRUserViewController::updateBannerForOffset(double y) {
    if (!m_bannerview) return;
    kit::Rect frame = m_bannerview->frame();
    // Width and x come from the current frame, so a resize done by the autoresizing mask survives
    // the next scroll event.
    const double width = frame.size.width;
    auto imageView = m_bannerview->imageView();
    // Beyond this offset the banner is hidden instead of being moved further. Scrolling back makes
    // it visible again before a frame is set.
    if (y > 160) {
        m_bannerview->setHidden(true);
        return;
    }
    m_bannerview->setHidden(false);
    if (y < 0) {
        m_bannerview->setFrame(kit::Rect(frame.origin.x, 0, width, 150 - y));
        // The picture is 20 points larger than the banner on each side, hence 40 more in width and
        // height. The overhang is cut off by the banner's clipping.
        if (imageView) imageView->setFrame(kit::Rect(-20, -20, width + 40, 150 - y + 40));
    } else {
        m_bannerview->setFrame(kit::Rect(frame.origin.x, -0.5 * y, width, 150));
        if (imageView) imageView->setFrame(kit::Rect(-20, -20, width + 40, 190));
    }
}

void QMBRUserViewController::addNavigationButtons() {
    const kit::Rect b = view()->bounds();
    const double W = b.size.width, H = b.size.height;
    auto& palette = QMBRColors::instance();
    m_buttons = std::make_shared<kit::View>(kit::Rect(0, H - 44, W, 44));
    m_buttons->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleTopMargin);
    m_buttons->setBackgroundColor(themeUse() == 9 && palette.themeIsDark() ? palette.otherGradientTop()
                                                                          : palette.otherGradientBottom());
    // The line sits at -2, just above the bar and outside its bounds, so the bar must not clip its
    // subviews.
    auto line = std::make_shared<kit::ImageView>(kit::Rect(0, -2, W, 2));
    line->setImage(kit::imageNamed(palette.themeIsDark() ? "horiz-line-dark.png" : "horiz-line.png"));
    line->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_buttons->addSubview(line);

    const bool modern = kit::DeviceInfo::current().systemVersionNumber() >= 11;
    // Ownership is judged by the message the profile was opened from. Without one, own is false
    // and all five buttons are enabled.
    const bool own = m_message && m_message->screenName() == QMBRAccount::sharedInstance().screenName();
    std::weak_ptr<QMBRUserViewController> weak = self<QMBRUserViewController>();
    // One row for each button, read from left to right. The action receives the controller as an
    // argument instead of capturing it, so the table holds no reference to the screen.
    struct Entry {
        const char *image, *legacy, *label;
        std::function<void(QMBRUserViewController&, kit::View*)> action;
        bool enabled;
    };
    const Entry entries[] = {
        {"1520-reply", "712-reply", "Public Reply", [](auto& s, kit::View*) { s.replyButtonAction(); }, !own},
        {"1538-envelope", "730-envelope", "Direct Message", [](auto& s, kit::View*) { s.dmButtonAction(); }, !own},
        {"1645-palette", "837-palette", "Color Group", [](auto& s, kit::View* v) { s.colorButtonAction(v); }, true},
        {"1552-locked", "744-locked", "Block, unblock & Report spam", [](auto& s, kit::View* v) { s.showBlockMenu(v); }, !own},
        {"1535-more", "727-more", "Services", [](auto& s, kit::View* v) { s.showServicesMenu(v); }, true},
    };
    // A fifth of the width, rounded to whole points so the icons do not land on fractions. At a
    // width of 375 the step is 75 and the buttons start at 30, 105, 180, 255 and 330, the last one
    // ending at 362.
    const double step = std::round(W / 5);
    const kit::Color tint = palette.themeIsDark() ? kit::Color::whiteColor() : kit::Color::gray(1.0 / 3);
    m_barButtons.clear();
    for (size_t i = 0; i < 5; ++i) {
        const auto& e = entries[i];
        auto button = kit::Button::make(kit::ButtonType::Custom, kit::Rect(30 + double(i) * step, 4, 32, 32));
        auto image = kit::imageNamed(modern ? e.image : e.legacy);
        // If the older picture name is not in the resources, the newer one is tried, so a missing
        // legacy icon does not leave the button blank.
        if (!image) image = kit::imageNamed(e.image);
        button->setImage(kit::tintedImage(image, tint));
        button->setContentMode(kit::ContentMode::ScaleAspectFit);
        button->setAccessibilityLabel(e.label);
        button->setAutoresizingMask(kit::AutoresizingFlexibleLeftMargin | kit::AutoresizingFlexibleRightMargin);
        button->setEnabled(e.enabled);
        // The button owns its action, so capturing the button strongly in there would keep both
        // alive for good. The action is copied out of the table, which is gone once this method
        // returns.
        std::weak_ptr<kit::Button> weakButton = button;
        button->addTarget(
            [weak, weakButton, action = e.action](kit::Control&) {
                auto s = weak.lock();
                auto b = weakButton.lock();
                // The button is passed along as the anchor for the menus and the colour popover.
                // It may be null, which the receiving methods have to accept.
                if (s) action(*s, b.get());
            },
            kit::ControlEventTouchUpInside);
        m_buttons->addSubview(button);
        m_barButtons.push_back(button);
    }
    view()->addSubview(m_buttons);
}
