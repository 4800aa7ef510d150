// Building a tweet row's views and binding a status to them.
#include "cells/QMBRStatusAltCell.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <tuple>

#include "cells/HXTwitterCoreTextView.h"
#include "cells/PreviewImageView.h"
#include "cells/QMBRStatusAltCellEmbeddedView.h"
#include "cells/QMBRStatusAltCellRoot.h"
#include "cells/QMBRStatusAltCellView.h"
#include "kit/components/ImageTinting.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/net/Reachability.h"
#include "kit/ui/Button.h"
#include "kit/ui/DrawingCache.h"
#include "kit/ui/GestureRecognizer.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRExtended.h"
#include "model/QMBRFonts.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRImages.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRHttpClientPool.h"
#include "net/TwitLongerClient.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/Text.h"

namespace {

// True only when both the original's id and the original itself are there. Callers such as
// updateCell rely on this and dereference m.rt() without a test of their own.
bool isRetweetOf(const QMBRMessage& m) { return !m.rtStatusId().empty() && m.rt(); }

// Needs the id and the name together. placeQuickButtons and placeEmbeddedView both add height for
// this line, so they must agree on when it is there.
bool hasReplyLine(const QMBRMessage& m) {
    return !m.in_reply_to_status_id().empty() && !m.in_reply_to_screen_name().empty();
}

// The full text as spoken: without link schemes, and "#" read out when asked.
std::string spoken(std::string text, bool hashtag) {
    for (const std::string scheme : {"https://", "http://"}) {
        for (size_t p = text.find(scheme); p != std::string::npos; p = text.find(scheme, p)) text.erase(p, scheme.size());
    }
    if (hashtag) {
        // "hashtag " is 8 characters long, so p + 8 goes on right after the inserted word: "#a #b"
        // becomes "hashtag a hashtag b".
        for (size_t p = text.find('#'); p != std::string::npos; p = text.find('#', p + 8)) text.replace(p, 1, "hashtag ");
    }
    return text;
}

// One test for both the quoted box and the spoken label, so VoiceOver announces a quote under the
// same conditions that place its box. A quoted tweet whose text is empty or the literal "(null)"
// counts as having no quote.
bool showsQuotedBox(const QMBRMessage& m) {
    if (!QMBRConfiguration::instance().quotedTweets() || !m.embeddedStatusId()) return false;
    const auto quoted = m.qt();
    if (!quoted) return false;
    const std::string text = quoted->text();
    return !text.empty() && text != "(null)";
}

}  // namespace

QMBRStatusAltCell::QMBRStatusAltCell(kit::Passkey<QMBRStatusAltCell>, bool isEven, bool quickActions)
    : QMBRStatusAltCell(kReuseIdentifier, isEven, quickActions) {}

QMBRStatusAltCell::QMBRStatusAltCell(std::string reuseIdentifier, bool isEven, bool quickActions)
    : TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)), m_isEven(isEven),
      m_showQuickActions(quickActions) {
    setContentMode(kit::ContentMode::Center);
}

std::shared_ptr<QMBRStatusAltCell> QMBRStatusAltCell::initWithIsEvenQuickActions(bool isEven, bool quickActions) {
    auto cell = std::make_shared<QMBRStatusAltCell>(kit::Passkey<QMBRStatusAltCell>(), isEven, quickActions);
    // Runs after make_shared and not from the constructor: createCell calls shared_from_this,
    // which works only once a shared_ptr owns the cell.
    cell->createCell();
    // A row is drawn once and copied while it scrolls; it draws again only when it changes.
    kit::drawing_cache::setEnabled(*cell, true);
    return cell;
}

std::shared_ptr<QMBRStatusAltCell> QMBRStatusAltCell::initWithIsEven(bool isEven) {
    return initWithIsEvenQuickActions(isEven, QMBRConfiguration::instance().quickActionButtons());
}

// Builds the parts that outlast a single tweet and copies the settings into members. updateCell
// reads text size, theme and auto-link again on every fill; inline photos, autoplay and avatar
// style are not re-read there, so a cell keeps the values it was built with.
void QMBRStatusAltCell::createCell() {
    const auto& config = QMBRConfiguration::instance();
    const auto& colors = QMBRColors::instance();
    const kit::Rect f = frame();
    // The width comes from the layout width and not from the cell's frame; updateCell later
    // replaces this frame with one that matches the cell's bounds.
    m_contentView = QMBRStatusAltCellView::make(kit::Rect(f.origin.x, f.origin.y, getScreenWidth(), f.height()));
    m_contentView->setClipsToBounds(true);
    m_contentView->setAutoresizingMask(kit::AutoresizingFlexibleRightMargin | kit::AutoresizingFlexibleBottomMargin);
    m_contentView->setAutoresizesSubviews(true);
    m_contentView->setCell(std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this()));
    // Inside the table cell's own content view, so that touches and the cell's layout reach it.
    contentView()->addSubview(m_contentView);
    setBackgroundColor(colors.evenBackground());
    m_contentView->setBackgroundColor(colors.evenBackground());
    setOpaque(false);
    m_contentView->setOpaque(false);

    m_drawnImageCount = 0;
    m_index = -1;
    m_wifi = kit::Reachability::instance().isReachableViaWiFi();

    m_fontSize = float(textPointSize(config.textSize()));
    m_autoExpand = config.autoExpand();
    m_inlinePhotos = config.inlineImages();
    m_autoPlayVideo = config.autoPlayVideos();
    m_autoPlayGifs = config.autoPlayGifs();
    m_autoPlayWifiOnly = config.autoPlayWifiOnly();
    m_autoPlayMute = config.autoPlayMute();
    m_avatarStyle = config.avatarStyle();
    m_accessibilityAltText = config.accessibilityAltText();
    m_accessibilityHashtag = config.accessibilityHashtag();
    // Must follow the reading of m_avatarStyle above, since shapeAvatar takes the corner radius
    // and the border from it.
    buildAvatar();

    setAccessoryType(kit::TableViewCellAccessoryType::None);
    if (config.autoLink()) buildTextView();

    if (!m_noGestures) {
        // The gesture is reached through m_contentView, which this cell holds. A strong pointer in
        // its callback would close a cycle and keep the cell alive, hence the weak one.
        std::weak_ptr<QMBRStatusAltCell> weak = std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this());
        m_shareGesture = kit::LongPressGestureRecognizer::make([weak](kit::GestureRecognizer& g) {
            // A long press reports several states during one hold; acting on Began alone opens the
            // share menu once.
            if (g.state() != kit::GestureState::Began) return;
            if (auto self = weak.lock()) self->menuShare();
        });
        m_shareGesture->setMinimumPressDuration(kLongPressDuration);
        m_contentView->addGestureRecognizer(m_shareGesture);
    }
    if (m_showQuickActions && m_replacementStatus.empty()) {
        buildQuickButtons();
    } else {
        removeQuickButtons();
    }
}

// Called from createCell, and again from updateCell when didReceiveMemoryWarning has dropped the
// avatar. It therefore sets up everything the view needs, gestures included.
void QMBRStatusAltCell::buildAvatar() {
    m_iconView = kit::ImageView::make(QMBRIconRepository::defaultIcon(), kit::Rect(4, 6, 48, 48));
    m_iconView->setBackgroundColor(kit::Color::clearColor());
    m_iconView->setUserInteractionEnabled(true);
    m_iconView->setMultipleTouchEnabled(true);
    std::weak_ptr<QMBRStatusAltCell> weak = std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this());
    // Unlike the share gesture, this one hands on every state of the hold, so iconButtonMenu is
    // called more than once per press.
    auto hold = kit::LongPressGestureRecognizer::make([weak](kit::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->iconButtonMenu(g);
    });
    hold->setMinimumPressDuration(kLongPressDuration);
    m_iconView->addGestureRecognizer(hold);
    m_iconView->addGestureRecognizer(kit::TapGestureRecognizer::make([weak](kit::GestureRecognizer&) {
        if (auto self = weak.lock()) self->menuUser();
    }));
    m_contentView->addSubview(m_iconView);
    shapeAvatar();
}

void QMBRStatusAltCell::shapeAvatar() {
    // Circular avatars get a ring that sets them off the row; rounded squares stand alone.
    const bool circular = m_avatarStyle == 1;
    // 24 is half of the 48-point side set in buildAvatar, which makes a full circle. Changing the
    // avatar's size means changing this too.
    m_iconView->setCornerRadius(circular ? 24 : 5);
    m_iconView->setClipsToBounds(true);
    m_iconView->setBorderWidth(circular ? 2 : 0);
    m_iconView->setBorderColor(avatarRingColor());
}

// The navigation bar colour is optional, so a dark theme without one falls back to white like the
// light themes.
kit::Color QMBRStatusAltCell::avatarRingColor() {
    const auto& colors = QMBRColors::instance();
    if (colors.themeIsDark() && colors.navBarBackgroundColor()) return *colors.navBarBackgroundColor();
    return kit::Color::whiteColor();
}

void QMBRStatusAltCell::buildTextView() {
    const double S = spacingForFontSize();
    // The 76 points taken off the width are the left inset of 60 plus a right margin of 16: a
    // 320-point row leaves 244. The height starts at 0 because it depends on the text;
    // updateTweetText sets it on each fill.
    m_textView = HXTwitterCoreTextView::initWithFrame(
        kit::Rect(60, 21 + S, m_contentView->bounds().width() - 76, 0));
    m_textView->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_textView->setDelegate(std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this()));
    m_textView->setText({});
    m_textView->setFontName(QMBRFonts::sharedInstance().fontName());
    m_textView->setFontSize(m_fontSize);
    m_textView->setTextColor(kit::Color::blackColor());
    m_textView->setHighlightColor(kit::Color::rgb8(204, 204, 204));
    m_textView->setBackgroundColor(kit::Color::clearColor());
    m_textView->setPaddingTop(1);
    m_textView->setPaddingLeft(0);
    m_contentView->addSubview(m_textView);
}

void QMBRStatusAltCell::buildQuickButtons() {
    // The three buttons are made and removed together, so testing one stands for all. This lets
    // placeQuickButtons call here on every fill without adding a second set or wiring the taps
    // twice.
    if (m_smallReplyButton) return;
    auto make = [this](const char* label) {
        // The origin is provisional; placeQuickButtons moves each button once the height of the
        // text is known.
        auto b = kit::Button::make(kit::ButtonType::Custom, kit::Rect(0, 0, 20, 20));
        b->setAccessibilityLabel(label);
        m_contentView->addSubview(b);
        return b;
    };
    m_smallReplyButton = make("Reply");
    m_smallRetweetButton = make("Retweet");
    m_smallLikeButton = make("Like");
    // Template glyphs, tinted to stand out from the theme's background and fitted to the buttons.
    const bool dark = QMBRColors::instance().themeIsDark();
    const kit::Color ink = dark ? kit::Color::whiteColor() : kit::Color::darkGrayColor();
    const std::tuple<kit::Button*, const char*> glyphs[] = {
        {m_smallReplyButton.get(), kReplyImageName},
        {m_smallRetweetButton.get(), kRetweetImageName},
        {m_smallLikeButton.get(), kLikeImageName},
    };
    for (const auto& [button, name] : glyphs) {
        button->setContentMode(kit::ContentMode::ScaleAspectFit);
        button->setImage(kit::tintedImage(kit::imageNamed(name), ink));
    }
    // The like button shows the same heart, in the like colour once the tweet is liked.
    m_smallLikeButton->setImage(kit::tintedImage(kit::imageNamed(kLikeImageName), likedColor()),
                                kit::ControlState::Selected);
    // A tap acts; a hold offers more (reply choice, or acting as another account).
    std::weak_ptr<QMBRStatusAltCell> weak = std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this());
    using Tap = void (QMBRStatusAltCell::*)();
    using Hold = void (QMBRStatusAltCell::*)(kit::GestureRecognizer&);
    // Pairs each button with its tap and hold methods as member pointers, so the loop below wires
    // all three alike. A new button needs a row here, one among the glyphs, and a place in
    // removeQuickButtons.
    const std::tuple<kit::Button*, Tap, Hold> wiring[] = {
        {m_smallReplyButton.get(), &QMBRStatusAltCell::menuReply, &QMBRStatusAltCell::menuReplyLong},
        {m_smallRetweetButton.get(), &QMBRStatusAltCell::menuRt, &QMBRStatusAltCell::menuRtLong},
        {m_smallLikeButton.get(), &QMBRStatusAltCell::menuFav, &QMBRStatusAltCell::menuFavLong},
    };
    for (const auto& [button, tap, hold] : wiring) {
        button->addTarget(
            [weak, tap](kit::Control&) {
                if (auto self = weak.lock()) ((*self).*tap)();
            },
            kit::ControlEventTouchUpInside);
        auto press = kit::LongPressGestureRecognizer::make([weak, hold](kit::GestureRecognizer& g) {
            // The hold method gets the recognizer in every state, not just when the press begins.
            if (auto self = weak.lock()) ((*self).*hold)(g);
        });
        press->setMinimumPressDuration(kLongPressDuration);
        button->addGestureRecognizer(press);
    }
}

void QMBRStatusAltCell::removeQuickButtons() {
    // Walks over the addresses of the members so that reset clears the members themselves.
    // buildQuickButtons takes a null reply button as the sign to build again.
    for (auto* b : {&m_smallReplyButton, &m_smallRetweetButton, &m_smallLikeButton}) {
        if (*b) (*b)->removeFromSuperview();
        b->reset();
    }
}

// The flag is stored even before the views exist, and createCell then skips the share gesture. On
// a built cell the existing gesture is taken off; passing false only stores the flag, as the
// gesture is made in createCell alone.
void QMBRStatusAltCell::setNoGestures(bool v) {
    m_noGestures = v;
    if (v && m_shareGesture && m_contentView) {
        m_contentView->removeGestureRecognizer(*m_shareGesture);
        m_shareGesture.reset();
    }
}

void QMBRStatusAltCell::setMarker(bool v) {
    m_marker = v;
    // The content view has to be told to redraw, since changing the member alone leaves the
    // earlier drawing on screen.
    if (m_contentView) m_contentView->setNeedsDisplay();
}

void QMBRStatusAltCell::updateColorGroup(std::optional<kit::Color> color) {
    m_contentView->updateColorGroup(std::move(color));
}

void QMBRStatusAltCell::updateBackgroundColor() {
    const kit::Color c = colorForBackground();
    setBackgroundColor(c);
    if (auto bg = backgroundView()) bg->setBackgroundColor(c);
    if (m_iconView) m_iconView->setBackgroundColor(kit::Color::clearColor());
}

// Drops the avatar and the first preview. The member must become null as well as leave the view
// tree, because updateCell rebuilds the avatar only when m_iconView is null.
void QMBRStatusAltCell::didReceiveMemoryWarning() {
    if (m_iconView) m_iconView->removeFromSuperview();
    m_iconView.reset();
    if (m_previews[0]) m_previews[0]->removeFromSuperview();
    m_previews[0].reset();
}

void QMBRStatusAltCell::menuShare() {
    if (auto r = root()) r->statusCellMenuShare(*this);
}

void QMBRStatusAltCell::menuShare(kit::GestureRecognizer&) { menuShare(); }

// Keeps one small overlay in step with the tweet. The view is a reference to the cell's member, so
// null means "no badge": one that no longer applies is removed, one that does is created or
// reused, and image and frame are set again each time because the row may now show another tweet
// or width.
void QMBRStatusAltCell::placeBadge(std::shared_ptr<kit::ImageView>& view, bool applies,
                                   const std::shared_ptr<kit::Image>& image, kit::Rect frame) {
    if (!applies) {
        if (view) view->removeFromSuperview();
        view.reset();
        return;
    }
    if (!view) {
        view = kit::ImageView::make(image, frame);
        m_contentView->addSubview(view);
    }
    view->setImage(image);
    view->setFrame(frame);
    // Lets touches on the badge go through to the row beneath.
    view->setUserInteractionEnabled(false);
}

// Shows the buttons under the text, or removes them for direct messages, for rows with a
// replacement text and where quick actions are off. placeEmbeddedView reserves room under the same
// conditions, so the two must change together.
void QMBRStatusAltCell::placeQuickButtons(const QMBRMessage& m, bool isRetweet) {
    const bool shown = m_showQuickActions && m_replacementStatus.empty() &&
                       m.replyType() != QMBRMessage::ReplyTypeDirectMessage;
    if (!shown) {
        removeQuickButtons();
        return;
    }
    buildQuickButtons();
    // For a retweet the height is that of the original's text, while the media flags and the liked
    // state come from the row's own message.
    const auto source = isRetweet ? m.rt() : nullptr;
    const QMBRMessage& textOf = source ? *source : m;
    const double S = spacingForFontSize();
    const double T = getTextboxHeightWithoutImages(shownText(textOf), m_inlinePhotos, int32_t(m_fontSize),
                                                   m.containsImage(), !m.media().empty());
    // With T = 40 and S = 5 the buttons sit at 40 + 23 + 10 = 73. A retweet or a reply has one
    // more line, which adds 16 + 5 and puts them at 94.
    double y = T + 23 + 2 * S;
    if (isRetweet || hasReplyLine(m)) y += 16 + S;
    m_smallReplyButton->setFrame(kit::Rect(60, y, 20, 20));
    m_smallRetweetButton->setFrame(kit::Rect(128, y, 20, 20));
    m_smallLikeButton->setFrame(kit::Rect(196, y, 20, 20));
    // Set on every fill, since a reused button still carries the state of the former tweet.
    // Selected switches to the heart in the like colour.
    m_smallLikeButton->setSelected(m.favorited());
}

// Builds the one sentence VoiceOver reads for the row. There are three forms (retweet, quote,
// plain tweet), each worded by the displayName setting: 1 gives the name, 2 the name and @screen
// name, any other value the @screen name alone.
std::string QMBRStatusAltCell::accessibilityLabelFor(const QMBRMessage& m) const {
    // Built by appending: GCC 12 misreads chains of literal + temporary string (-Wrestrict).
    const auto join = [](std::initializer_list<std::string_view> parts) {
        std::string out;
        for (auto p : parts) out.append(p);
        return out;
    };
    const int32_t displayName = QMBRConfiguration::instance().displayName();
    const auto ts = m.timestamp();
    // A tweet without a timestamp is read without a time; the joined text then just ends in a
    // space.
    const std::string t = ts ? QMBRExtended::descriptionWithQMBRStyleShort2(*ts) : std::string();
    if (isRetweetOf(m) && !m_hideRT) {
        const auto rt = m.rt();
        const std::string text = spoken(rt->text(), m_accessibilityHashtag);
        const std::string rtName = rt->name(), rtScreen = rt->screenName(), name = m.name(), screen = m.screenName();
        if (displayName == 1) return join({rtName, ": ", text, " ", t, " retweeted by @", name});
        if (displayName == 2) return join({rtName, " @", rtScreen, ": ", text, " ", t, " retweeted by @", screen});
        return join({"@", rtScreen, ": ", text, " ", t, " retweeted by @", screen});
    }
    const std::string text = spoken(m.text(), m_accessibilityHashtag);
    const std::string name = m.name(), screen = m.screenName();
    // A retweet gets this far when m_hideRT is set. It is tested again here so that such a row is
    // read as a plain tweet and not as a quote.
    if (!isRetweetOf(m) && showsQuotedBox(m)) {
        const auto q = m.qt();
        const std::string qtext = shownText(*q), qName = q->name(), qScreen = q->screenName();
        if (displayName == 1) return join({name, " quoted ", qName, ": ", qtext, ". ", name, " added: ", text, " ", t});
        if (displayName == 2)
            return join({name, " @", screen, " quoted ", qName, " @", qScreen, ": ", qtext, ". ", name, " @", screen,
                         " added: ", text, " ", t});
        return join({"@", screen, " quoted @", qScreen, ": ", qtext, ". @", screen, " added: ", text, " ", t});
    }
    if (displayName == 1) return join({name, ": ", text, " ", t});
    if (displayName == 2) return join({name, " @", screen, ": ", text, " ", t});
    return join({"@", screen, ": ", text, " ", t});
}

void QMBRStatusAltCell::layoutSubviews() {
    kit::TableViewCell::layoutSubviews();
    // The row's parts were placed for the layout width of their fill. When the window has changed
    // width since (a table re-frames the rows on screen without filling them again), they are
    // placed again for the width the row now has, or they stay where the old width put them.
    if (m_status && getScreenWidth() != m_filledForWidth) {
        // updateCell records the new width before it lays anything out, so the next layout pass
        // does not come back here. It also sets the content view's frame, which is why the line
        // below is skipped.
        updateCell(m_status, m_isEven);
        return;
    }
    if (m_contentView) m_contentView->setFrame(kit::Rect(0, 0, bounds().width(), bounds().height()));
}

// Binds a tweet to the row. Rows are reused, so each part is either set for this tweet or removed;
// whatever is skipped would show the former tweet's state. The content view gets its frame first
// because updateTweetText takes its width from those bounds.
void QMBRStatusAltCell::updateCell(const std::shared_ptr<QMBRStatus>& status, bool isEven) {
    // Without a message the row is left as it was, still bound to its former tweet.
    if (!status || !status->message()) return;
    const auto& config = QMBRConfiguration::instance();
    const auto& images = QMBRImages::sharedInstance();
    const QMBRMessage& m = *status->message();
    const bool isRetweet = isRetweetOf(m);
    const double W = getScreenWidth();
    // layoutSubviews compares this with the current layout width to decide whether the row must be
    // filled again.
    m_filledForWidth = float(W);

    // A row's content is as wide as its cell; its origin stays at the cell's own top left.
    m_contentView->setFrame(kit::Rect(0, 0, bounds().width(), bounds().height()));
    m_theme = config.theme();
    m_currentWidthPosition = 60;
    // Assigned before the helpers run: updateTweetText stores links through it, and the long-tweet
    // observer compares against it to see whether a reply still belongs to this row.
    m_status = status;
    m_contentView->setBackgroundColor(colorForBackground());

    // The avatar is missing after a memory warning, and the code below uses m_iconView without
    // testing it.
    if (!m_iconView) buildAvatar();

    // Follows the auto-link setting on each fill, so a cell built under the other value gains or
    // loses its text view here.
    if (!config.autoLink()) {
        if (m_textView) m_textView->removeFromSuperview();
        m_textView.reset();
    } else if (!m_textView) {
        buildTextView();
    }
    if (m_textView) m_textView->setBackgroundHighlightColor(bgColor(status, m_disableColorize));
    m_fontSize = float(textPointSize(config.textSize()));
    if (m_textView && m_textView->fontSize() != m_fontSize) m_textView->setFontSize(m_fontSize);

    const bool hasMedia = !m.media().empty();
    // The photo mark stands in for pictures the row does not show inline, hence the test for 0. It
    // has the same corner frame as the star badge below.
    placeBadge(m_photoView, (m.containsImage() || hasMedia) && m_inlinePhotos == 0, images.photoCutout(),
               kit::Rect(W - 15, 0, 15, 19));
    placeQuickButtons(m, isRetweet);
    placeEmbeddedView(m);
    placeBadge(m_starView, m.favorited(), images.starHighlightedCutout(), kit::Rect(W - 15, 0, 15, 19));
    // m.rt() can be dereferenced because isRetweet already includes the test that it exists.
    const bool verified = isRetweet ? m.rt()->verified() : m.verified();
    placeBadge(m_verifiedView, verified, images.verifiedCutout(), kit::Rect(35, 35, 20, 20));
    const bool located = !m.geo().empty() || !m.geoCoord().empty() || !m.placeId().empty();
    placeBadge(m_geoLocationView, located, images.geoLocationCutout(),
               kit::Rect(W - 14, config.textSize() > 2 ? 32 : 27, 12, 12));
    m_isEven = isEven;

    const std::string avatarUrl = (isRetweet && !m_hideRT) ? m.rt()->profile_image_url() : m.profile_image_url();
    // The default icon goes in first so that a reused row does not keep the former tweet's face
    // while the new one is loading, or when no container is found for the URL.
    m_iconView->setImage(QMBRIconRepository::defaultIcon());
    // The avatar awaited for the row's former tweet must not land on this one.
    m_iconObserver = {};
    if (auto container = QMBRIconRepository::instance().iconContainerForURL(avatarUrl)) {
        if (auto image = container->iconImage()) {
            m_iconView->setImage(image);
        } else {
            // Shown when it arrives, unless the row has been given another tweet meanwhile; the row
            // stops listening then (rows wait in the reuse pool, and each listener costs every post).
            std::weak_ptr<kit::ImageView> icon = m_iconView;
            // Compared by identity when an icon arrives. If the awaited container is gone, lock
            // gives null, which matches no arriving container, and the avatar is left alone.
            const std::weak_ptr<QMBRIconContainer> awaited = container;
            auto self = weak_from_this();
            m_iconObserver = QMBRIconRepository::addObserver(this, [icon, awaited, self](const auto& arrived) {
                auto view = icon.lock();
                if (!view || arrived != awaited.lock()) return;
                view->setImage(arrived->iconImage());
                if (auto cell = std::static_pointer_cast<QMBRStatusAltCell>(self.lock())) cell->m_iconObserver = {};
            });
        }
    }

    // Computed from the message alone and set on the cell as a single element, so the whole row is
    // read as one sentence.
    setAccessibilityLabel(accessibilityLabelFor(m));
    setIsAccessibilityElement(true);
    updateMedia(m);
    updateTweetText(m, isRetweet);
    m_iconView->setAccessibilityLabel("Action Menu");
    if (m_autoExpand) expandLongTweets();

    m_reDisplay = false;
    updateBackgroundColor();
    // The cell draws through a cache, so both it and its content view are marked for redraw;
    // otherwise the copy made for the former tweet could stay on screen. Layout is then run at
    // once and not left for the next pass.
    setNeedsDisplay();
    m_contentView->setNeedsDisplay();
    m_contentView->setNeedsLayout();
    m_contentView->layoutIfNeeded();
}

// Sizes the text view to its text and fills it. Only size, padding and content change; the origin
// set in buildTextView is kept.
void QMBRStatusAltCell::updateTweetText(const QMBRMessage& m, bool isRetweet) {
    if (!m_textView) return;
    const kit::Rect old = m_textView->frame();
    // A small picture drawn beside the text takes a further 85 points: a 320-point row gives 244
    // without it and 159 with it.
    const double width = m_contentView->bounds().width() - 76 - (m_smallImageDrawn ? 85 : 0);
    const std::string fontName = QMBRFonts::sharedInstance().fontName();
    // Measures with the same font, size, width and top padding the view is then given. If they
    // differed, the last line could be cut off or leave a gap.
    auto measure = [&](const std::string& text, double paddingTop) {
        return HXCoreTextView::measureFrameHeightForText(text, fontName, m_textView->fontSize(), width, paddingTop,
                                                         0);
    };
    // A replacement text stands in for the tweet's own. It returns before the link handling, so
    // links found in it are not stored on the message.
    if (!m_replacementStatus.empty()) {
        m_textView->setFrame(kit::Rect(old.origin.x, old.origin.y, width, measure(m_replacementStatus, 2)));
        m_textView->setPaddingTop(2);
        m_textView->setText(m_replacementStatus);
        return;
    }
    const auto source = (isRetweet && !m_hideRT) ? m.rt() : nullptr;
    const QMBRMessage& shown = source ? *source : m;
    const double paddingTop = source ? 1 : 2;
    const std::string text = shownText(shown);
    m_textView->setFrame(kit::Rect(old.origin.x, old.origin.y, width, measure(text, paddingTop)));
    m_textView->setPaddingTop(paddingTop);
    // Links are kept on the message: the first fill lets the text view find them and stores the
    // result, and later fills pass them back with the text. A tweet with no links stores an empty
    // list and so takes the setText branch on each fill.
    auto links = m.links();
    if (!links.empty()) {
        m_textView->setTextLinks(text, std::move(links));
    } else {
        m_textView->setText(text);
        m_status->message()->setLinks(m_textView->getLinks().value_or(std::vector<kit::MarkedLink>{}));
    }
}

// Works out where the row's own content ends, adding up text, media, extra lines and buttons, and
// puts the quoted box below it. Any change to the height of those parts must be made here as well,
// or the box overlaps them or leaves a gap.
void QMBRStatusAltCell::placeEmbeddedView(const QMBRMessage& m) {
    if (!showsQuotedBox(m)) {
        if (m_embeddedView) m_embeddedView->removeFromSuperview();
        m_embeddedView.reset();
        return;
    }
    const auto& config = QMBRConfiguration::instance();
    const auto quoted = m.qt();
    const double W = getScreenWidth();
    const double S = spacingForFontSize();
    const bool hasMedia = m.containsImage() || !m.media().empty();
    const bool isDM = m.replyType() == QMBRMessage::ReplyTypeDirectMessage;

    // With auto-link on, T = 40, S = 5 and no media, Q is 40 + 5 + 26 = 71. A reply line adds 18 +
    // 5 for 94, quick buttons add 30 for 124, and the box then starts at y = 134, 10 points below.
    double Q = 0;
    if (config.autoLink()) {
        double T = HXCoreTextView::measureFrameHeightForText(
            shownText(m), QMBRFonts::sharedInstance().fontName(), m_fontSize, W - 76, 1, 0);
        double k = S;
        if (hasMedia && m_inlinePhotos == 1) {
            T += 90;
            k = 2 * S;
        } else if (hasMedia && m_inlinePhotos >= 2) {
            T = std::max(T + 225, 100.0);
            k = 2 * S;
        }
        Q = T + k + 26;
        if (isPopular(m)) Q += 20;
        if (hasReplyLine(m)) Q += 18 + S;
    } else {
        // Without a text view the height comes from the text box helper, which is told about the
        // media itself, and at least 60 points are kept.
        Q = std::max(getTextboxHeight(shownText(m), m.containsImage(), !m.media().empty()) + 5 + 26, 60.0);
        if (hasReplyLine(m)) Q += 18 + S;
        if (isPopular(m)) Q += 20;
    }
    // The same conditions as in placeQuickButtons, so that room is left exactly when the buttons
    // are there.
    if (m_showQuickActions && m_replacementStatus.empty() && !isDM) Q += 20 + 5 + S;

    const bool quotedMedia = !quoted->media().empty();
    // Width kept free beside the quoted text when measuring it. On a 320-point row the text is
    // measured at 320 - 100 - 50 = 170 points, or at 138 when the quoted tweet has media.
    const double a = quotedMedia ? 82 : 50;
    double x = 0, width = 0, H = 0;
    if (config.showHiddenMetadata() && !isDM) {
        x = 75;
        width = W - 100;
        H = getTextboxHeightWithWidth(quoted->text(), float(W - 100 - a)) + 4 + 4 + 4 + 12 + S;
    } else {
        // Lines the box up with the tweet's text. Without a text view it starts at the row's left
        // edge.
        x = m_textView ? m_textView->frame().origin.x : 0;
        width = W - x - 10;
        H = getTextboxHeightWithWidth(quoted->textDisplay(), float(W - 100 - a)) + 4 + 4 + 4 + 12 + S;
    }
    // Short quotes still get a minimum height, larger when the quoted tweet has media.
    H = std::max(H, quotedMedia ? 74.0 : 42.0);
    const kit::Rect frame(x, Q + 10, width, H);

    // The view and its tap gesture are made once and reused; adding the gesture on each fill would
    // open the quoted tweet several times per tap.
    if (!m_embeddedView) {
        m_embeddedView = QMBRStatusAltCellEmbeddedView::initWithFrame(frame);
        m_embeddedView->setCell(std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this()));
        m_contentView->addSubview(m_embeddedView);
        std::weak_ptr<QMBRStatusAltCell> weak = std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this());
        m_embeddedView->addGestureRecognizer(kit::TapGestureRecognizer::make([weak](kit::GestureRecognizer&) {
            if (auto self = weak.lock()) self->goToEmbeddedView();
        }));
    }
    m_embeddedView->setFrame(frame);
    if (m_theme == QMBRColors::Dusk) {
        if (const auto& c = QMBRColors::instance().navBarBackgroundColor()) m_embeddedView->setBackgroundColor(*c);
    }
    m_embeddedView->updateImages();
    m_embeddedView->setNeedsDisplay();
}

void QMBRStatusAltCell::goToEmbeddedView() {
    if (!m_status || !m_status->message()) return;
    const auto& m = *m_status->message();
    const auto quoted = m.qt();
    // Checked again at the time of the tap, against the message the row holds now, which need not
    // be the one the box was made for.
    if (!m.embeddedStatusId() || !quoted || quoted->text().empty() || quoted->text() == "(null)") return;
    if (auto r = root()) r->goToStatus(quoted);
}

std::vector<kit::KeyCommand> QMBRStatusAltCell::keyCommands() {
    std::weak_ptr<QMBRStatusAltCell> weak = std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this());
    auto command = [weak](const char* key, const char* title, void (QMBRStatusAltCell::*action)()) {
        // The key command can outlive the cell, so its action holds it weakly and does nothing
        // once the cell is gone.
        return kit::KeyCommand{key, kit::KeyModifierCommand, title, [weak, action] {
                                   if (auto self = weak.lock()) ((*self).*action)();
                               }};
    };
    return {command("r", "Reply", &QMBRStatusAltCell::menuReply), command("t", "Retweet", &QMBRStatusAltCell::menuRt),
            command("l", "Like", &QMBRStatusAltCell::menuFav)};
}

// Finds shortened links to longer texts in the tweet and requests each full text. The answer comes
// through the observer set up at the end, which fills the row again.
void QMBRStatusAltCell::expandLongTweets() {
    if (!m_status || !m_status->message()) return;
    const auto message = m_status->message();
    const std::string prefix = "http://" + kit::text::lowercase(kit::deployment::value("twitlonger.shortHost", "tl.gd")) + "/";
    const auto tmPrefixes = TwitLongerClient::tmShortLinkPrefixes();
    const std::string text = message->text();
    for (size_t p = text.find("http://"); p != std::string::npos; p = text.find("http://", p + 1)) {
        size_t end = p;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        const std::string link = text.substr(p, end - p);
        // Lowercase serves the comparison only. The link is stored and requested as written, since
        // the part after the host may depend on case.
        const std::string lowered = kit::text::lowercase(link);
        const bool first = lowered.find(prefix) != std::string::npos;
        const bool second = !first && std::any_of(tmPrefixes.begin(), tmPrefixes.end(), [&](const std::string& tm) {
            return lowered.find(tm) != std::string::npos;
        });
        if (!first && !second) continue;
        // Rows are bound again on every scroll and reload: one expansion per link and tweet.
        if ((first ? message->tl() : message->tm()) == link) continue;
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<TwitLongerClient>();
        // Leaves before the link is noted on the message, so a later fill can try it again.
        if (!client) return;
        if (first) message->setTl(link);
        else message->setTm(link);
        // Set before the request starts: the observer uses the client's status to tell which row
        // an answer is for.
        client->setStatus(m_status);
        client->setStatusId(message->statusId());
        if (first) client->getFullTweet(link, true);
        else client->getFullTMTweet(link, true);
    }
    // One observer serves the cell for all the tweets it shows, because it compares with the
    // m_status of the moment and not with the one held when it was added.
    if (m_longTweetObserver) return;
    std::weak_ptr<QMBRStatusAltCell> weak = std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this());
    m_longTweetObserver = TwitLongerClient::addObserver(this, [weak](const std::shared_ptr<TwitLongerClient>& client) {
        auto self = weak.lock();
        if (!self || !client || !client->status() || client->status() != self->m_status) return;
        // This fill calls expandLongTweets again, but the link is already noted on the message, so
        // it is skipped and no second request goes out.
        self->updateCell(self->m_status, self->m_isEven);
    });
}
