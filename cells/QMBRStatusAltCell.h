#pragma once
// The tweet row of every tweet list: name, time, reply or retweet line and counters drawn by its
// content view, the tweet text with links, the avatar and badges, media tiles and the quoted-tweet
// box. Its class methods are the measures and colours every list also uses to size rows ahead.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cells/HXCoreTextView.h"
#include "cells/QMBRMenu.h"
#include "cells/QMBRStatusActions.h"
#include "kit/foundation/Token.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/KeyCommand.h"
#include "kit/ui/Passkey.h"
#include "kit/ui/TableViewCell.h"

class QMBRMessage;
class QMBRStatus;
class QMBRStatusAltCellRoot;
struct QMBRStatusAltCellCompose;
class QMBRStatusAltCellView;
class HXTwitterCoreTextView;
class PreviewImageView;
class QMBRStatusAltCellEmbeddedView;
class QMBRVideoPlayerViewController;
namespace kit {
class Button;
class GestureRecognizer;
class LongPressGestureRecognizer;
class ViewController;
}  // namespace kit

// The row is its text view's delegate: taps and holds on links, and holds outside them, come back
// here and leave as notifications (see fireVisitLink) or as the row's share menu. Its menus act
// through the shared tweet actions, whose results come back to it as their delegate.
class QMBRStatusAltCell : public kit::TableViewCell, public HXCoreTextViewDelegate, public QMBRStatusActionsDelegate {
public:
    static constexpr const char* kReuseIdentifier = "QMBRSTATUSALTCELL_REUSE_ID";
    static constexpr double kLongPressDuration = 0.8;
    // The quick buttons' glyphs, and the colour of the heart of a liked tweet.
    static constexpr const char* kReplyImageName = "712-reply";
    static constexpr const char* kRetweetImageName = "1050-retweet";
    static constexpr const char* kLikeImageName = "748-heart";
    static kit::Color likedColor() { return kit::Color::rgb8(224, 36, 94); }

    QMBRStatusAltCell(kit::Passkey<QMBRStatusAltCell>, bool isEven, bool quickActions);
    // initWithIsEven:quickActions: and initWithIsEven: (quick buttons by the setting).
    static std::shared_ptr<QMBRStatusAltCell> initWithIsEvenQuickActions(bool isEven, bool quickActions);
    static std::shared_ptr<QMBRStatusAltCell> initWithIsEven(bool isEven);
    std::string className() const override { return "QMBRStatusAltCell"; }

    // ---- Measures and colours (no state; settings read at each call) ----
    static kit::Font textFont();
    static kit::Font nameFont();
    static kit::Font metaFont();
    static kit::Font metaFontNotBold();
    static kit::Font metaFont2();
    static kit::Font metaFontFixed(int32_t size);
    static int32_t spacingForFontSize();
    // The point size of the text font for a text size (the cell's fontSize).
    static int32_t textPointSize(int32_t textSize);
    static float getScreenWidth();
    static double getTextboxHeightWithWidth(const std::string& text, float width);
    // The same in a font given rather than read from the settings: callable on any thread.
    static double getTextboxHeightWithWidth(const std::string& text, const kit::Font& font, float width);
    static double getTextboxHeight(const std::string& text, bool containsPhoto, bool media);
    static double getTextboxHeight(const std::string& text, bool containsPhoto, bool media, int32_t inlinePhotos,
                                   int32_t font);
    static double getTextboxHeightWithoutImages(const std::string& text, int32_t inlinePhotos, int32_t font,
                                                bool containsPhoto, bool media);
    static bool isImage(const std::string& link);
    static bool isCutout(const std::shared_ptr<QMBRStatus>& status);
    static kit::Color bgColor(const std::shared_ptr<QMBRStatus>& status, bool disableColor);
    static kit::Color linkColor(const std::shared_ptr<QMBRStatus>& status, bool disableColor, int32_t theme);
    static kit::Color foregroundColor(const std::shared_ptr<QMBRStatus>& status, bool disableColor, int32_t theme);
    // The ring around circular avatars (the row's and the quoted box's): the navigation bar's colour
    // in dark themes, white otherwise.
    static kit::Color avatarRingColor();
    kit::Color colorForBackground() const;
    // Row kinds: own (own tweet, or a direct message the current account sent); reply or mention.
    static bool isOwnRow(const QMBRMessage& message);
    static bool isReplyOrMentionRow(const QMBRMessage& message);
    // A popular or promoted tweet, which takes a line more: a popular count other than zero. The
    // stream marks every tweet it sends with a zero count, and those rows are laid out as plain ones.
    static bool isPopular(const QMBRMessage& message);
    // The text a row shows of a message: the full text with showHiddenMetadata, else the display text.
    static std::string shownText(const QMBRMessage& message);

    // ---- Binding ----
    // Rows that add parts of their own (the statistics row) extend this; the row calls it again
    // when its width changes.
    virtual void updateCell(const std::shared_ptr<QMBRStatus>& status, bool isEven);
    void updateColorGroup(std::optional<kit::Color> color);
    void updateBackgroundColor();
    void setDisableColorize() { m_disableColorize = true; }
    // The media of the bound message (part of updateCell; public for the lists' scroll offsets).
    void updateOffsets(double offset);
    void didReceiveMemoryWarning();
    // A row out of the window (waiting in the reuse pool, its list hidden) stops its player; back in
    // a window it plays again what leaving stopped.
    void didMoveToWindow() override;

    // Gestures and navigation.
    void menuShare();
    void menuShare(kit::GestureRecognizer& gesture) override;
    void goToEmbeddedView();
    void goToImage(kit::View* view);

    // ---- Keyboard ----
    bool canBecomeFirstResponder() const override { return true; }
    // The row's content follows the cell's size: a table fills a cell before it gives the cell the
    // row's frame, so a content view sized at fill time would clip a taller row (its pictures).
    void layoutSubviews() override;
    // Command-R reply, Command-T retweet, Command-L like: the quick buttons' actions.
    std::vector<kit::KeyCommand> keyCommands();

    // ---- Long tweets ----
    // With autoExpand, every long-tweet short link of the bound message's text (of either long-tweet
    // service) that has not been asked for yet is expanded by a pooled client. The full text comes back as
    // TwitLongerClient::kNotification to the list, which replaces the row; the row itself, still
    // showing that status, shows the new text at once.
    void expandLongTweets();

    // ---- Links leaving the row ----
    // A tapped link posts HXCoreTextView::kURLNotification, a held link or a held avatar
    // kURLLongPressNotification, each with a dictionary as the notification's object (see
    // HXCoreTextView::tapNotificationObject and holdNotificationObject). Links of the shown tweet are
    // mapped back to the tweet's unexpanded text or its media first.
    bool answersTextViewLinkTapped() const override { return true; }
    bool answersTextViewLinkHeld() const override { return true; }
    void textViewLinkTapped(HXCoreTextView& view, const kit::MarkedLink& link) override;
    void textViewLinkHeldRectInView(HXCoreTextView& view, const kit::MarkedLink& link, kit::Rect rect,
                                    kit::View& inView) override;
    void fireVisitLink(const std::string& link);
    void fireLinkRectInView(const std::string& link, kit::Rect rect, kit::View& view);
    // The avatar's long press: acts when the gesture begins.
    void iconButtonMenu(kit::GestureRecognizer& gesture);

    // The link lookups the row's menus and link firing share. The URLs of a text are its
    // "https?://" runs up to white space or a double quote, in text order.
    static std::vector<std::string> urlsOfText(const std::string& text);
    static bool isPhotoLink(const std::string& link);
    static bool isYouTubeLink(const std::string& link);
    // The URL at the same position in the unexpanded text as the link holds in the text; nullopt
    // when there is none (or no unexpanded text). A text's URL matches the link also as the text
    // view cuts it (before an ellipsis or closing punctuation), and the URL found is cut the same way.
    static std::optional<std::string> shortLinkLookup(const std::string& link, const QMBRMessage& m);
    // The medium behind a photo short link: the media entry at the link's position among the photo
    // links of m's text (the last one when none is equal); the link itself otherwise.
    static std::string photoLinkLookup(const std::string& link, const QMBRMessage& m,
                                       const std::vector<std::string>& media);
    // The tweet a row shows: the retweeted one for a retweet, else the message.
    std::shared_ptr<QMBRMessage> shownTweet() const;

    // ---- Menus and quick actions (QMBRStatusAltCellMenus.cpp) ----
    // Each sheet is an action sheet from the row's content view with "Cancel" last; a chosen entry
    // acts at once or, when it shows something new, kMenuFollowUpDelay later so the sheet is gone.
    static constexpr double kMenuFollowUpDelay = 0.5;
    void menuMore();
    void menuLink();
    void menuFav();
    void menuRt();
    void menuReply();
    void menuQuote();
    void menuUser();
    // The quick buttons' holds; they act when the gesture begins.
    void menuFavLong(kit::GestureRecognizer& gesture);
    void menuRtLong(kit::GestureRecognizer& gesture);
    void menuReplyLong(kit::GestureRecognizer& gesture);
    void menuFavLong() { showAccountChooser(false); }
    void menuRtLong() { showAccountChooser(true); }
    void menuReplyLong();
    // Actions on selectedLink.
    void openLink();
    void postLink();
    void shareLink();
    void readLater();
    const std::string& selectedLink() const { return m_selectedLink; }
    void setSelectedLink(std::string link) { m_selectedLink = std::move(link); }
    // What sharing the tweet offers: the shown tweet's text, and its first URL (escapes removed)
    // unless that is a photo short link.
    struct ShareItems {
        std::string text;
        std::optional<std::string> url;
    };
    ShareItems shareItems() const;
    // The entries of the More sheet for the bound row, in order, without "Cancel".
    std::vector<std::string> moreMenuTitles() const;
    // The quote text by rtFormat (1: "RT @name: text", else "text /via @name").
    std::string quoteText(int64_t rtFormat) const;
    // "@author" followed by every other user the tweet mentions (not the current account).
    std::string replyAllText() const;
    // The actions the menus run, made on first use.
    const std::shared_ptr<QMBRStatusActions>& actions();
    void statusActionsLikeFinished(const std::shared_ptr<QMBRMessage>& message) override;
    void statusActionsShowErrorBar(const std::string& text) override;

    // ---- Fields ----
    const std::shared_ptr<QMBRStatus>& status() const { return m_status; }
    std::shared_ptr<QMBRStatusAltCellRoot> root() const { return m_root.lock(); }
    void setRoot(std::weak_ptr<QMBRStatusAltCellRoot> root) { m_root = std::move(root); }
    int32_t index() const { return m_index; }
    void setIndex(int32_t i) { m_index = i; }
    bool isEven() const { return m_isEven; }
    bool disableColorize() const { return m_disableColorize; }
    void setDisableColorize(bool v) { m_disableColorize = v; }
    const std::string& replacementTitle() const { return m_replacementTitle; }
    void setReplacementTitle(std::string t) { m_replacementTitle = std::move(t); }
    const std::string& replacementStatus() const { return m_replacementStatus; }
    void setReplacementStatus(std::string t) { m_replacementStatus = std::move(t); }
    bool hideRT() const { return m_hideRT; }
    void setHideRT(bool v) { m_hideRT = v; }
    bool marker() const { return m_marker; }
    void setMarker(bool v);
    bool noGestures() const { return m_noGestures; }
    void setNoGestures(bool v);
    bool showQuickActions() const { return m_showQuickActions; }
    void setShowQuickActions(bool v) { m_showQuickActions = v; }
    bool reDisplay() const { return m_reDisplay; }
    void setReDisplay(bool v) { m_reDisplay = v; }
    int32_t theme() const { return m_theme; }
    void setTheme(int32_t t) { m_theme = t; }
    float fontSize() const { return m_fontSize; }
    void setFontSize(float s) { m_fontSize = s; }
    int32_t inlinePhotos() const { return m_inlinePhotos; }
    void setInlinePhotos(int32_t m) { m_inlinePhotos = m; }
    int32_t avatarStyle() const { return m_avatarStyle; }
    void setAvatarStyle(int32_t s) { m_avatarStyle = s; }
    bool autoExpand() const { return m_autoExpand; }
    void setAutoExpand(bool v) { m_autoExpand = v; }
    bool wifi() const { return m_wifi; }
    int32_t currentWidthPosition() const { return m_currentWidthPosition; }
    int32_t drawnImageCount() const { return m_drawnImageCount; }
    bool smallImageDrawn() const { return m_smallImageDrawn; }

    // Views.
    const std::shared_ptr<QMBRStatusAltCellView>& statusContentView() const { return m_contentView; }
    const std::shared_ptr<HXTwitterCoreTextView>& textView() const { return m_textView; }
    const std::shared_ptr<kit::ImageView>& iconView() const { return m_iconView; }
    const std::shared_ptr<kit::ImageView>& photoView() const { return m_photoView; }
    const std::shared_ptr<kit::ImageView>& starView() const { return m_starView; }
    const std::shared_ptr<kit::ImageView>& verifiedView() const { return m_verifiedView; }
    const std::shared_ptr<kit::ImageView>& geoLocationView() const { return m_geoLocationView; }
    const std::shared_ptr<PreviewImageView>& previewView(int i) const { return m_previews[i]; }
    const std::shared_ptr<QMBRStatusAltCellEmbeddedView>& embeddedView() const { return m_embeddedView; }
    // The looping player a GIF or a video gets in place of its still when auto-play allows.
    const std::shared_ptr<QMBRVideoPlayerViewController>& moviePlayer() const { return m_moviePlayer; }
    // Places the player (made once, muted by the creation's setting) at rect in the row's content.
    void createMoviePlayer(kit::Rect rect);
    const std::shared_ptr<kit::Button>& smallReplyButton() const { return m_smallReplyButton; }
    const std::shared_ptr<kit::Button>& smallRetweetButton() const { return m_smallRetweetButton; }
    const std::shared_ptr<kit::Button>& smallLikeButton() const { return m_smallLikeButton; }
    // Redraws the row from its tweet as it now is (a confirmed like or new counts).
    void refreshRow();

protected:
    // For rows built on this one: their own reuse identifier; the factory then runs createCell().
    QMBRStatusAltCell(std::string reuseIdentifier, bool isEven, bool quickActions);
    void createCell();
    // Rows that only show the text leave out the media tiles and the inline player.
    virtual bool showsMediaPreviews() const { return true; }

private:
    std::shared_ptr<kit::ViewController> sheetPresenter();
    std::weak_ptr<QMBRStatusAltCell> weakRow();
    // Shows the menu as an action sheet pointing from `anchor` (the row's content when null).
    void presentMenu(const std::string& title, const QMBRMenu& menu, kit::View* anchor = nullptr);
    // A menu entry's action on the row: at once, or once the sheet is gone (rowFollowUp); either
    // runs only while the row still shows a tweet.
    static std::function<void()> rowAction(std::weak_ptr<QMBRStatusAltCell> weak,
                                           std::function<void(QMBRStatusAltCell&)> fn);
    static std::function<void()> rowFollowUp(std::weak_ptr<QMBRStatusAltCell> weak,
                                             std::function<void(QMBRStatusAltCell&)> fn);
    // The More sheet's entries for the bound row, acting on `weak`.
    QMBRMenu moreMenu(std::weak_ptr<QMBRStatusAltCell> weak) const;
    void showSingleLinkSheet();
    void later(std::function<void()> fn);
    void normalScreen();
    void compose(QMBRStatusAltCellCompose request);
    void quoteInto(std::string text, bool withBuffer);
    void retweetWithComment();
    void retweet(const std::string& asAccount = {});
    void like(const std::string& asAccount = {});
    void translate();
    void showAccountChooser(bool retweet);
    bool mentionsOthers() const;
    void buildAvatar();
    void shapeAvatar();
    void buildTextView();
    void buildQuickButtons();
    void removeQuickButtons();
    void placeQuickButtons(const QMBRMessage& m, bool isRetweet);
    void placeBadge(std::shared_ptr<kit::ImageView>& view, bool applies, const std::shared_ptr<kit::Image>& image,
                    kit::Rect frame);
    void placeEmbeddedView(const QMBRMessage& m);
    std::string accessibilityLabelFor(const QMBRMessage& m) const;
    void updateTweetText(const QMBRMessage& m, bool isRetweet);
    // Media (tiles and the small thumbnail).
    void updateMedia(const QMBRMessage& m);
    double mediaTop(const QMBRMessage& m) const;
    void drawImage(const std::string& link, bool isEntity, int32_t imageCount, const std::string& description,
                   bool isVideo, bool isGif);
    void drawSingleImage(const std::string& link, bool isEntity, const std::string& description, bool isVideo,
                         bool isGif);
    std::shared_ptr<PreviewImageView> createPreview(kit::Rect rect, double radius = 0);
    std::shared_ptr<PreviewImageView> makeTile(kit::Rect rect);
    void applyParallax(PreviewImageView& tile) const;
    void removeTilesFrom(int first);
    void removeMoviePlayer();
    void handleSingleTap(kit::GestureRecognizer& recognizer);

    std::shared_ptr<QMBRStatus> m_status;
    std::weak_ptr<QMBRStatusAltCellRoot> m_root;
    int32_t m_index = -1;
    bool m_isEven = false;
    float m_filledForWidth = 0;  // the layout width the last fill placed the row's parts for
    bool m_disableColorize = false;
    std::string m_replacementTitle;
    std::string m_replacementStatus;
    bool m_hideRT = false;
    bool m_marker = false;
    bool m_noGestures = false;
    bool m_showQuickActions = false;
    bool m_reDisplay = false;
    int32_t m_theme = 0;
    float m_fontSize = 14;
    int32_t m_inlinePhotos = 0;
    int32_t m_avatarStyle = 0;
    bool m_autoExpand = false, m_autoPlayVideo = false, m_autoPlayGifs = false, m_autoPlayWifiOnly = false,
         m_autoPlayMute = false, m_accessibilityAltText = false, m_accessibilityHashtag = false;
    bool m_wifi = false;
    int32_t m_currentWidthPosition = 60;
    int32_t m_drawnImageCount = 0;
    bool m_smallImageDrawn = false;
    // The message whose media the tiles show during an update.
    std::shared_ptr<QMBRMessage> m_mediaMessage;

    std::shared_ptr<QMBRStatusAltCellView> m_contentView;
    std::shared_ptr<HXTwitterCoreTextView> m_textView;
    std::shared_ptr<kit::ImageView> m_iconView;
    std::shared_ptr<kit::ImageView> m_photoView, m_starView, m_verifiedView, m_geoLocationView;
    std::shared_ptr<PreviewImageView> m_previews[4];
    std::shared_ptr<QMBRStatusAltCellEmbeddedView> m_embeddedView;
    std::shared_ptr<QMBRVideoPlayerViewController> m_moviePlayer;
    bool m_playerStoppedOffWindow = false;
    std::shared_ptr<kit::Button> m_smallReplyButton, m_smallRetweetButton, m_smallLikeButton;
    std::shared_ptr<kit::LongPressGestureRecognizer> m_shareGesture;
    kit::Token m_iconObserver;
    kit::Token m_longTweetObserver;
    std::string m_selectedLink;
    struct PendingAction {
        std::shared_ptr<bool> done;
        kit::Token token;
    };
    std::vector<PendingAction> m_pendingActions;
    std::shared_ptr<QMBRStatusActions> m_actions;
};
