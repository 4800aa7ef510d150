/*
 * Runs the tweet composer from opening to sending. The shared QMBRTwitterPost state holds the
 * text, reply target, media ids and post delegate, and it is filled before the screen's view
 * loads, because viewDidLoad picks title, tools and limits from it. Send leads through length and
 * schedule checks to postTweet; queued media is uploaded first and attachmentsUploaded brings
 * control back there. For several accounts, split texts and numbered threads the screen is the
 * post's delegate, and a success answer starts the next step. One composer is recorded as open at
 * a time, and opening another dismisses it.
 */
#include "compose/QMBRTweetPostViewController.h"

#include <cstdio>
#include <functional>

#include "compose/QMBRDraftsViewController.h"
#include "compose/QMBRHashtagViewController.h"
#include "compose/QMBRMyScheduleViewController.h"
#include "compose/QMBRScheduleViewController.h"
#include "compose/QMBRTweetLength.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Font.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/KeyCommand.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressView.h"
#include "kit/system/DeviceInfo.h"
#include "kit/system/FileChooser.h"
#include "kit/ui/Transfer.h"
#include "kit/ui/View.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRFonts.h"
#include "model/QMBRMessage.h"
#include "net/QMBRToastSink.h"
#include "cells/QMBRMenu.h"
#include "cells/QMBRStatusAltCell.h"
#include "compose/QMBRComposeAttach.h"
#include "compose/QMBRComposeAttachments.h"
#include "compose/QMBRComposeAutocomplete.h"
#include "compose/QMBRComposeLocation.h"
#include "compose/QMBRMediaUploader.h"
#include "compose/QMBRTweetPostView.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/components/ImageTinting.h"
#include "services/CorvanaScreenFactory.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"
#include <cstring>
#include "kit/ui/ImageView.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRCurrentAccount.h"
#include "net/QMBRIconRepository.h"
#include "net/QMBRTwitterUserClient.h"
#include "model/QMBRAccountsTable.h"
#include "model/QMBRUser.h"

namespace {

constexpr double kToolbarHeight = 44;
// The bar shares the toolbar's top edge: it is added after the toolbar and laid out from the same
// origin, so it takes no height of its own.
constexpr double kProgressHeight = 5;

// The strong navigation pointer is what makes a composer count as open until dismiss() clears the
// record. The screen is held weakly, so current() yields null once the screen is gone.
struct OpenComposer {
    std::shared_ptr<kit::NavigationController> navigation;
    std::weak_ptr<QMBRTweetPostViewController> screen;
};

// A function-local static, so the record is built on first use and does not depend on the order in
// which other globals are set up.
OpenComposer& open() {
    static OpenComposer composer;
    return composer;
}

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// Both an absent setting and a stored value of zero or less give the fallback, so a stored 0 with
// fallback 22 counts as 22 and a link cannot count as nothing.
int32_t linkLengthDefault(const char* key, int32_t fallback) {
    if (defaults().objectForKey(key).isNull()) return fallback;
    const int64_t v = defaults().integerForKey(key);
    return v > 0 ? int32_t(v) : fallback;
}

kit::Color barBlue() { return kit::Color::rgb8(78, 171, 243); }

// The root view lays the screen out whenever its size changes.
class ComposeRootView final : public kit::View {
public:
    // Empty until viewDidLoad sets it after the subviews exist; a layout pass before that does no
    // more than the base class does.
    std::function<void()> onLayout;
    void layoutSubviews() override {
        kit::View::layoutSubviews();
        if (onLayout) onLayout();
    }
};

// Closes any open composer and keeps the new one as the open one.
std::shared_ptr<kit::NavigationController> adopt(const std::shared_ptr<QMBRTweetPostViewController>& screen) {
    // The order matters: dismiss() posts the resume notice and clears the record. Suspending or
    // recording the new composer before it would be undone at once.
    QMBRTweetPostViewController::dismiss();
    kit::NotificationCenter::defaultCenter().post(QMBRTweetPostViewController::kStreamSuspend);
    auto navigation = kit::NavigationController::initWithRootViewController(screen);
    // Recorded before anyone presents it, so active() is already true when the caller gets the
    // navigation controller.
    open() = {navigation, screen};
    return navigation;
}

}  // namespace

// Fills the shared state for the requested mode, then makes the screen, which reads that state
// when its view loads. The result is recorded as open but not yet presented; showing it is left to
// the caller.
std::shared_ptr<kit::ViewController> makeComposeScreen(const QMBRComposeRequest& request) {
    auto state = QMBRTwitterPost::shardInstance();
    switch (request.mode) {
    case QMBRComposeRequest::Mode::New:
        // A fresh tweet answers nothing, but an unsent text (kept across restarts) stays unless the
        // opener brings its own.
        state->resetDM();
        state->setReplyMessage(nullptr);
        state->setAttachmentUrl("");
        // An empty request text means that the opener brings none, so this path cannot be used to
        // blank a stored text.
        if (!request.text.empty()) state->updateText(request.text);
        break;
    case QMBRComposeRequest::Mode::Reply:
        state->createReplyPostWithReplyMessage(request.text, request.message);
        // Written just for openers that opt out, and after the reply has been set up; otherwise
        // whatever the call above left in the state stands.
        if (!request.autoPopulateReplyMetadata) state->setAutoPopulateReplyMetadata(false);
        break;
    case QMBRComposeRequest::Mode::Quote:
        // Without a message the id is passed as an empty string instead of reading through a null
        // pointer.
        state->createRetweetWithCommentPostWithMessage(request.message ? request.message->statusId() : std::string(),
                                                       request.message);
        break;
    case QMBRComposeRequest::Mode::Edit:
        state->editPost(request.message);
        // The opener's text wins. If it is empty the edited tweet's own text is used, and with
        // neither a text nor a message the composer starts empty.
        state->updateText(request.text.empty() && request.message ? request.message->text() : request.text);
        break;
    case QMBRComposeRequest::Mode::DM: state->createDMPostWithReplyMessage(request.screenName, request.message); break;
    }
    auto screen = std::make_shared<QMBRTweetPostViewController>();
    if (request.mode == QMBRComposeRequest::Mode::Quote) screen->setHiddenLink(request.quoteLink);
    // Makes this account the one the tweet goes out from. Left empty, the list is filled with the
    // current account's row id when the tweet is sent.
    if (!request.accountId.empty()) screen->setUserArray({request.accountId});
    return adopt(screen);
}

// ---- Class-wide ----

std::shared_ptr<QMBRTweetPostViewController> QMBRTweetPostViewController::present(
    const std::shared_ptr<kit::ViewController>& presenter, bool buffer, const std::string& link) {
    // Unlike makeComposeScreen, this leaves the compose state alone, so the screen shows what the
    // state already holds. Buffer mode and link are set before presenting, as the title depends on
    // the former. With a null presenter the screen is still recorded as open and returned, but not
    // shown.
    auto screen = std::make_shared<QMBRTweetPostViewController>();
    screen->setBufferMode(buffer);
    screen->setHiddenLink(link);
    auto navigation = adopt(screen);
    if (presenter) presenter->presentViewController(navigation, true);
    return screen;
}

void QMBRTweetPostViewController::dismiss() {
    kit::NotificationCenter::defaultCenter().post(kStreamResume);
    // Moved into a local before the record is cleared: active() is false by the time the dismissal
    // starts, while the local keeps the controller alive until the call is done. Called with
    // nothing open, the function still posts the resume notice and stops at the null test below.
    auto navigation = std::move(open().navigation);
    open() = {};
    // A composer that was made but not presented has nothing to be dismissed from; dropping the
    // local pointer is enough.
    if (navigation && navigation->presentingViewController()) navigation->dismissViewControllerAnimated(true);
}

bool QMBRTweetPostViewController::active() { return open().navigation != nullptr; }

std::shared_ptr<QMBRTweetPostViewController> QMBRTweetPostViewController::current() { return open().screen.lock(); }

QMBRTweetPostViewController::QMBRTweetPostViewController() = default;

double QMBRTweetPostViewController::textFontSize() {
    static constexpr double kSizes[] = {12, 13, 14, 15, 16, 18, 20, 22};
    // The setting is an index into the table, not a size: 3 gives 15 points, 5 gives 18, and an
    // index outside 0 to 7 gives 16.
    const int64_t choice = defaults().integerForKey("composeFontSize");
    return choice >= 0 && choice < 8 ? kSizes[choice] : 16;
}

kit::Font QMBRTweetPostViewController::textFont() {
    const double size = textFontSize();
    // The font collection may have no font for the size; the system font of the same size stands
    // in. The cast loses nothing, since the sizes in use are whole numbers.
    return QMBRFonts::sharedInstance().fontOfSize(int32_t(size)).value_or(kit::Font::systemFont(size));
}

std::shared_ptr<QMBRTweetPostViewController> QMBRTweetPostViewController::self() {
    // Needs a shared owner, so it cannot be used in the constructor or the destructor. The cast is
    // valid because the object asking is itself of this class.
    return std::static_pointer_cast<QMBRTweetPostViewController>(shared_from_this());
}

// The compose state holds its delegate weakly, so nothing points at a closed screen.
QMBRTweetPostViewController::~QMBRTweetPostViewController() {
    // A profile look-up still under way has no screen left to show its picture.
    if (auto client = m_profileClient.lock(); client && m_profileDelegate && client->delegate() == m_profileDelegate &&
                                              client->isRunning()) {
        // The client comes from a pool and may be working for someone else by now. Comparing its
        // delegate with this screen's own keeps the cancel from stopping a foreign request.
        client->cancel();
    }
}

// ---- Life cycle ----

void QMBRTweetPostViewController::loadView() {
    // The root must be a ComposeRootView: viewDidLoad casts the view to that type without a check
    // in order to hook up layout().
    auto root = std::make_shared<ComposeRootView>();
    // A starting size for the first pass; layout() fits the subviews again whenever the root's
    // size changes.
    root->setFrame(kit::Rect(0, 0, 540, 620));
    setView(root);
}

void QMBRTweetPostViewController::viewDidLoad() {
    auto state = QMBRTwitterPost::shardInstance();
    // What an earlier post left behind (a failed post keeps its uploaded media ids and its account)
    // must not ride along on this tweet: this screen sets them from its own attachments and accounts.
    state->setPostDelegate(nullptr);
    state->setUserIdentifier("");
    state->setMedia({});
    // Remembers that the screen was opened for a direct message, since the state may lose that
    // mark later. postTweet uses it to set the mark again, and clearButtonPushed ends it.
    m_isDM = state->isNewDirectMessage();
    m_linkLength = linkLengthDefault("tcoLength", 22);
    m_linkSLength = linkLengthDefault("tcoSLength", 23);
    const auto& colors = QMBRColors::instance();
    view()->setBackgroundColor(colors.scrollViewBackground());

    // The buttons, recognizers and observers made below are held by the screen or its views. They
    // capture this weak pointer, because a strong one would form a cycle and keep a closed
    // composer alive.
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    const kit::Rect b = view()->bounds();
    m_tweetPostView = QMBRTweetPostView::initWithFrame(kit::Rect(0, kToolbarHeight, b.width(), b.height() - kToolbarHeight));
    // The view keeps both of these as weak pointers, so it does not own the screen that owns it.
    m_tweetPostView->setPostViewController(self());
    m_tweetPostView->setTextViewDelegate(std::static_pointer_cast<kit::TextViewDelegate>(self()));
    m_tweetPostView->setOrientation("320");
    m_tweetPostView->setAutoresizesSubviews(true);
    view()->addSubview(m_tweetPostView);
    m_textView = m_tweetPostView->textView();
    m_textView->setFont(textFont());
    m_textView->setTextContainerInset({8, 8, 8, 8});

    // The posting account: its picture and name in the text area's top left corner.
    m_iconview = kit::ImageView::make(QMBRIconRepository::defaultIcon(), kit::Rect(5, 5, 48, 48));
    m_iconview->setBackgroundColor(kit::Color::clearColor());
    m_iconview->setClipsToBounds(true);
    if (QMBRConfiguration::instance().avatarStyle() == 1) {
        // Half of the picture's side of 48 points, which makes it a full circle.
        m_iconview->setCornerRadius(24);
        m_iconview->setBorderWidth(2);
        m_iconview->setBorderColor(colors.themeIsDark() ? colors.navBarBackgroundColor().value_or(kit::Color::blackColor())
                                                        : kit::Color::whiteColor());
    } else {
        m_iconview->setCornerRadius(5);
    }
    // Font choices from index 5 on mean 18 points and larger, so the label gets 25 points of
    // height instead of 18. layout() later changes the width but keeps this height.
    m_accountLabel = kit::Label::make(
        kit::Rect(60, 5, b.width() - 60, defaults().integerForKey("composeFontSize") >= 5 ? 25 : 18));
    m_accountLabel->setTag(12345);
    m_accountLabel->setBackgroundColor(kit::Color::clearColor());
    m_accountLabel->setFont(QMBRStatusAltCell::textFont());
    m_accountLabel->setTextColor(defaults().integerForKey(QMBRColors::kThemeUseKey) == QMBRColors::Custom
                                     ? colors.composeColor().value_or(colors.textForground())
                                     : colors.textForground());
    // In this mode no account name is shown and no profile look-up is started; the picture is the
    // "ninja" image or, failing that, the default icon. Otherwise the name is set at once and the
    // picture follows when the look-up answers.
    if (defaults().boolForKey("ninjaMode")) {
        if (auto ninja = kit::imageNamed("ninja")) m_iconview->setImage(ninja);
    } else {
        m_accountLabel->setText("@" + QMBRAccount::sharedInstance().screenName());
        getUserInfo(QMBRAccount::sharedInstance().screenName());
    }
    m_tweetPostView->addSubview(m_accountLabel);
    m_tweetPostView->addSubview(m_iconview);
    // The avatar opens the accounts the tweet goes out from.
    m_iconview->setUserInteractionEnabled(true);
    m_iconview->addGestureRecognizer(kit::TapGestureRecognizer::make([weak](kit::GestureRecognizer&) {
        if (auto self = weak.lock()) self->attach()->showAccountsChooser();
    }));

    m_toolbar = kit::Toolbar::make();
    m_toolbar->setBackgroundColor(colors.themeIsDark() ? colors.navBarBackgroundColor().value_or(kit::Color::gray(0.1))
                                                       : kit::Color::gray(0.96));
    view()->addSubview(m_toolbar);
    m_tweetPostView->autocomplete()->setToolbar(m_toolbar);
    m_tweetPostView->autocomplete()->setFindUser([weak] {
        if (auto self = weak.lock()) self->contactFindButtonPushed();
    });
    // The title line may also be there for an edit or a retweet with comment. The reply id tells
    // whether there is a reply with mentioned users to leave out, so the tap is added for that
    // case.
    if (auto title = m_tweetPostView->replyTitle(); title && !QMBRTwitterPost::shardInstance()->getReplyId().empty()) {
        title->setUserInteractionEnabled(true);
        title->setAccessibilityLabel("Exclude mentioned users in reply");
        title->addGestureRecognizer(kit::TapGestureRecognizer::make([weak](kit::GestureRecognizer&) {
            if (auto self = weak.lock()) self->showReplyUsers();
        }));
    }
    m_textLengthView = kit::Label::make(kit::Rect(4, 53, 48, 34));
    m_textLengthView->setFont(QMBRFonts::sharedInstance().fontOfSize(16).value_or(kit::Font::systemFont(16)));
    m_textLengthView->setTextAlignment(kit::TextAlignment::Center);
    // Stands until updateTextLengthView, near the end of this method, puts in the real count.
    m_textLengthView->setText("140");
    // Wrapped once and kept, because loadToolbar puts the same item back each time it builds the
    // bar anew.
    m_textLengthViewItem = kit::BarButtonItem::withCustomView(m_textLengthView);
    // Must come before loadToolbar, which looks the buttons up by name and would find none.
    makeToolbarItems();
    // Kept apart from the observers dropped in viewWillDisappear: this one stays while another
    // screen covers the composer, so a change of the tool order made there reaches the bar.
    m_toolbarObserver = kit::NotificationCenter::defaultCenter().addObserver(
        this, kComposeToolbarChanged, [weak](const kit::Notification&) {
            if (auto self = weak.lock()) self->loadToolbar();
        });
    loadToolbar();
    m_progressBar = kit::ProgressView::make();
    m_progressBar->setProgressTintColor(barBlue());
    m_progressBar->setUserInteractionEnabled(false);
    view()->addSubview(m_progressBar);
    if (m_isDM) {
        // Made transparent, not removed: the counter keeps its place in the bar and counting goes
        // on behind it.
        m_textLengthView->setAlpha(0);
        m_progressBar->setAlpha(0);
    }

    // The order of the tests matters. An edit keeps the tweet being edited as the reply message,
    // as attachEditedTweetMedia shows, so testing for a reply first would title an edit "Reply".
    std::string title = "Compose";
    if (state->isEdit()) {
        title = "Edit Tweet";
    } else if (state->isRetweetWithComment()) {
        title = "Retweet";
    } else if (state->replyMessage()) {
        title = "Reply";
    } else if (state->isDirectMessage()) {
        title = "Direct Message";
    } else if (m_bufferMode) {
        title = "Add to Buffer";
    }
    setTitle(title);
    navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Cancel, [weak](auto&) {
        if (auto self = weak.lock()) self->closeButtonPushed();
    }));
    m_sendButton = kit::BarButtonItem::withTitle("Tweet", kit::BarButtonItemStyle::Bordered, [weak](auto&) {
        if (auto self = weak.lock()) self->sendButtonPushed();
    });
    // Stays off until updateTextLengthView finds text, uploaded media or something queued.
    m_sendButton->setEnabled(false);
    navigationItem().setRightBarButtonItem(m_sendButton);

    // Added last so that it lies above the toolbar and the text area and catches touches meant for
    // them.
    m_overlay = std::make_shared<kit::View>();
    m_overlay->setBackgroundColor(kit::Color::gray(0, 0.55));
    m_overlay->setHidden(true);  // blocks touches while shown
    m_overlayLabel = kit::Label::make();
    m_overlayLabel->setTextColor(kit::Color::whiteColor());
    m_overlayLabel->setFont(kit::Font::boldSystemFont(17));
    m_overlayLabel->setTextAlignment(kit::TextAlignment::Center);
    m_overlay->addSubview(m_overlayLabel);
    view()->addSubview(m_overlay);

    // Set after the subviews are made, because layout() uses them without null checks. The cast
    // relies on loadView having made the root.
    static_cast<ComposeRootView&>(*view()).onLayout = [weak] {
        if (auto self = weak.lock()) self->layout();
    };
    layout();
    setMaxTextLength();
    updateTextLengthView();
    updateViewColors();
    // Comes last since it may create the attachment helper and start downloads whose callback
    // touches the finished screen.
    attachEditedTweetMedia();
}

void QMBRTweetPostViewController::attachEditedTweetMedia() {
    // For an edit the state's reply message is the tweet being replaced. Its photos are fetched
    // and attached as if newly picked; whatever cannot be brought along marks the old tweet to be
    // kept. For other kinds of post nothing happens.
    auto state = QMBRTwitterPost::shardInstance();
    const auto edited = state->isEdit() ? state->replyMessage() : nullptr;
    if (!edited) return;
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    if (!edited->video_url().empty()) {
        // A video or GIF cannot be fetched back in a form that uploads again: the new tweet goes
        // without it, so the old one must stay.
        state->setKeepEditedTweet(true);
        // This runs while the view is loading, before the screen is up, so the alert waits half a
        // second. The timer is stored in m_menuDelay, which the delayed menus share, so a later
        // one takes its place.
        m_menuDelay = kit::RunLoop::main().after(0.5, [weak] {
            if (auto s = weak.lock()) {
                s->alert("Edit Tweet", "The video of this Tweet cannot be attached again. The original Tweet will be "
                                       "kept when you send the new one.");
            }
        });
    }
    // Reached after the video branch too: a tweet with both a video address and media entries is
    // told about the video and still has its media fetched.
    if (edited->media().empty()) return;
    // Blocks Send while photos are on their way. It is set before the call because the callback
    // clears it; set afterwards, it would stick if the callback ran at once.
    m_fetchingTweetMedia = true;
    attach()->attachTweetPhotos(edited->media(), edited->mediaDescriptions(), [weak](bool complete) {
        auto s = weak.lock();
        if (!s) return;
        // Cleared on an incomplete fetch as well, otherwise Send would stay blocked after a failed
        // download.
        s->m_fetchingTweetMedia = false;
        if (complete) return;
        QMBRTwitterPost::shardInstance()->setKeepEditedTweet(true);
        s->alert("Edit Tweet", "A photo of this Tweet could not be downloaded. The original Tweet will be kept when "
                               "you send the new one.");
    });
}

void QMBRTweetPostViewController::layout() {
    const kit::Rect b = view()->bounds();
    m_toolbar->setFrame(kit::Rect(0, 0, b.size.width, kToolbarHeight));
    m_progressBar->setFrame(kit::Rect(0, 0, b.size.width, kProgressHeight));
    // Uses m_attach directly so that a layout pass does not create the helper. The strip's height
    // pushes the text area down: with a height of 620 and a strip of 80, the text area starts at
    // 124 and is 496 high.
    const double strip = m_attach ? m_attach->layoutStrip(b.size.width, kToolbarHeight) : 0;
    m_tweetPostView->setFrame(
        kit::Rect(0, kToolbarHeight + strip, b.size.width, b.size.height - kToolbarHeight - strip));
    // Starts at 60 to clear the account picture, which ends at 53. The height chosen in
    // viewDidLoad is kept.
    m_accountLabel->setFrame(kit::Rect(60, 5, b.size.width - 60, m_accountLabel->frame().height()));
    m_overlay->setFrame(b);
    m_overlayLabel->setFrame(kit::Rect(0, b.size.height / 2 - 20, b.size.width, 40));
}

void QMBRTweetPostViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    if (auto* navigation = navigationController()) {
        const auto& colors = QMBRColors::instance();
        if (auto bar = navigation->navigationBar()) colors.styleNavigationBar(*bar);
    }
    // The text lives in the compose state while the screen is covered.
    auto state = QMBRTwitterPost::shardInstance();
    // Runs on each appearance but adds one space at most: afterwards the text starts with " RT @"
    // and no longer matches, so coming back from a covering screen does not push it further.
    if (state->text().starts_with("RT @")) {
        // A retweet-style text gets room for a comment in front, with the cursor there.
        state->updateText(" " + state->text());
        m_textView->setText(state->text());
        m_textView->setSelectedRange({0, 0});
    } else {
        m_textView->setText(state->text());
    }
    updateTextLengthView();
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    // Registered when the screen appears and dropped in viewWillDisappear, so appearing again
    // replaces an emptied token and does not add a second observer.
    m_refreshFollowingObserver = kit::NotificationCenter::defaultCenter().addObserver(
        this, QMBRComposeAutocomplete::kRefreshFollowing, [weak](const kit::Notification&) {
            if (auto s = weak.lock()) s->refreshFollowing();
        });
}

void QMBRTweetPostViewController::viewDidAppear(bool) {
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    // A tweet reported as sent while this screen is up turns it into an empty new one, with the
    // keyboard ready for the next.
    m_tweetSentObserver = kit::NotificationCenter::defaultCenter().addObserver(
        this, QMBRTwitterPost::kTweetSentNotification, [weak](const kit::Notification&) {
            if (auto self = weak.lock()) self->clearButtonPushed();
        });
    m_textView->becomeFirstResponder();
    // With the setting on, locating starts again on each appearance, as the counterpart to
    // viewWillDisappear, which stops it.
    if (defaults().boolForKey("geoAll")) attach()->location()->geotag(defaults().boolForKey("preciseLocation"));
    openDMPickerOnce();
    // Nothing to offer after "@" yet: the following list is fetched into the account's contacts
    // archive while the user writes, and the autocomplete reads it once the loader is done.
    if (m_tweetPostView->autocomplete()->users().empty()) populateAutocompleteUnlessLoading();
    // Pictures and videos dropped on the window or pasted attach as if picked.
    m_dropToken = kit::transfer::acceptFiles([weak](const std::vector<std::string>& paths) {
        auto self = weak.lock();
        // attach(), not m_attach: a composer that has attached nothing yet has none made.
        if (!self || current() != self) return false;
        // The result tells whether at least one file was attached. Dropping a text file together
        // with a picture counts as taken, because the picture goes in and the text file is
        // skipped; the text file alone does not.
        bool took = false;
        for (const auto& path : paths) {
            const std::string mime = kit::FileChooser::mimeTypeOfFile(path);
            if (!mime.starts_with("image/") && !mime.starts_with("video/")) continue;
            self->attach()->pickedFile({path, mime});
            took = true;
        }
        return took;
    });
    m_pasteToken = kit::transfer::acceptImages([weak](const std::string& bytes, const std::string& mime) {
        auto self = weak.lock();
        // The same test as for dropped files: once another composer has become the current one,
        // this screen leaves the paste alone.
        return self && current() == self && self->attach()->attachPickedBytes(bytes, mime, {});
    });
}

void QMBRTweetPostViewController::viewWillDisappear(bool) {
    // Saved before the screen is covered, as viewWillAppear fills the text view from the state. It
    // also means that code closing the screen must empty the text view first if the text is to be
    // gone.
    QMBRTwitterPost::shardInstance()->updateText(m_textView->text());
    m_textView->resignFirstResponder();
    // The location service runs only while the screen is up; a fix already attached stays.
    if (m_attach && m_attach->madeLocation()) m_attach->madeLocation()->disableUpdating();
    // While covered, the screen should not clear itself for a sent tweet or take drops and pastes
    // meant for another screen. viewWillAppear and viewDidAppear register these again.
    m_tweetSentObserver = {};
    m_refreshFollowingObserver = {};
    m_dropToken = {};
    m_pasteToken = {};
}

std::vector<kit::KeyCommand> QMBRTweetPostViewController::keyCommands() {
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    return {kit::KeyCommand{"\r", kit::KeyModifierCommand, "Send Tweet", [weak] {
                                auto self = weak.lock();
                                // The shortcut does not pass through the button, so it has to ask
                                // for the button's state itself; otherwise an empty tweet could be
                                // sent from the keyboard.
                                if (self && self->m_sendButton->isEnabled()) self->sendButtonPushed();
                            }}};
}

void QMBRTweetPostViewController::textViewDidChange(kit::TextView& textView) {
    // The state follows every edit (its backup waits for a pause), so a text that turns into a direct
    // message changes the limit at once.
    QMBRTwitterPost::shardInstance()->updateText(textView.text());
    // This and the calls below read the compose state, directly or through setMaxTextLength, so
    // they have to follow updateText.
    updateTextLengthView();
    updateViewColors();
    m_tweetPostView->updateQuoteView();
}

// ---- Counting ----

void QMBRTweetPostViewController::setMaxTextLength() {
    m_maxTextLength = 140;
    const std::string footer = QMBRAccount::sharedInstance().footer().value_or("");
    if (!footer.empty() && !QMBRTwitterPost::shardInstance()->isDirectMessage()) {
        // The footer takes its own length plus one more place out of the 140, so a footer of 9
        // UTF-16 units leaves 130. Direct messages keep the full 140.
        m_maxTextLength = 139 - int32_t(kit::utf16::length(footer));
    }
}

void QMBRTweetPostViewController::updateTextLengthView() {
    // Worked out anew on each count, because the footer and whether the text is a direct message
    // may have changed since the last one.
    setMaxTextLength();
    const std::string& text = m_textView->text();
    // Text is not required: a media id already uploaded or an attachment still queued is enough to
    // send.
    m_sendButton->setEnabled(!text.empty() || !m_mediaArray.empty() ||
                             (m_attach && m_attach->attachments()->hasQueued()));
    const int32_t count = QMBRTweetLength::length(text, m_linkLength, m_linkSLength);
    // Goes below zero for a long text, and Send decides by that sign. A limit of 130 and a count
    // of 135 give -5, which leads to the offers for long texts.
    m_charactersLeft = m_maxTextLength - count;
    m_textLengthView->setText(std::to_string(m_charactersLeft));
    kit::Color counter = kit::Color::blackColor();
    kit::Color bar = barBlue();
    // Too long turns counter and bar red. Exactly full turns the bar green and the counter grey.
    // Below that the bar is blue and just the counter's colour follows the theme.
    if (count > m_maxTextLength) {
        counter = bar = kit::Color::rgb(1, 0, 0);
    } else if (count == m_maxTextLength) {
        counter = kit::Color::grayColor();
        bar = kit::Color::rgb(0, 1, 0);
    } else if (defaults().integerForKey(QMBRColors::kThemeUseKey) == QMBRColors::Custom) {
        counter = QMBRColors::instance().textAnnotateForground();
    } else if (QMBRColors::instance().themeIsDark()) {
        counter = QMBRColors::instance().textForground();  // black would vanish on a dark toolbar
    }
    m_textLengthView->setTextColor(counter);
    m_progressBar->setProgressTintColor(bar);
    // A long footer can bring the limit down to zero or less. The bar is then shown full instead
    // of dividing by it; otherwise 35 of 140 gives a quarter.
    m_progressBar->setProgress(m_maxTextLength > 0 ? float(count) / float(m_maxTextLength) : 1.0f);
    if (m_tweetPostView) m_tweetPostView->layout();
}

// ---- Overlay ----

void QMBRTweetPostViewController::showHud(const std::string& text) {
    // The text is remembered even before the view is loaded, when there is no overlay to show it
    // in. While shown, the overlay blocks the screen, so each flow that puts it up has to end in
    // dismissHud() or in closing the composer.
    m_hudText = text;
    if (!m_overlay) return;
    m_overlayLabel->setText(text);
    m_overlay->setHidden(false);
}

void QMBRTweetPostViewController::dismissHud() {
    if (m_overlay) m_overlay->setHidden(true);
}

bool QMBRTweetPostViewController::isHudShown() const { return m_overlay && !m_overlay->isHidden(); }

void QMBRTweetPostViewController::alert(const std::string& title, const std::string& message) {
    auto a = kit::AlertController::make(title, message, kit::AlertControllerStyle::Alert);
    a->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    presentViewController(a, true);
}

// ---- Sending ----

void QMBRTweetPostViewController::sendButtonPushed() {
    // An edit's photos are still on their way; sending now would leave them behind.
    if (m_fetchingTweetMedia) return;
    m_textView->resignFirstResponder();
    const int32_t left = m_charactersLeft;
    const bool newDM = QMBRTwitterPost::shardInstance()->isNewDirectMessage();
    // A schedule can be set yet empty. The place check still reacts to it, but for the text checks
    // and for postTweet it is no schedule, and the tweet goes out at once.
    const bool hasSchedule = m_schedule.has_value();
    const bool scheduleText = hasSchedule && !m_schedule->empty();
    // A new direct message is not held to the count, so it passes even when the counter is
    // negative.
    if (left >= 0 || newDM) {
        if (hasSchedule && !m_placeId.empty()) {
            alert("Places", "Scheduled Tweets cannot use geolocation places");
            return;
        }
        // Asked here, before any upload starts, so the user does not wait for media that cannot be
        // scheduled. postTweet asks again, as an upload may have added media ids by then.
        if (scheduleText && !scheduleRefusal().empty()) {
            alert("Schedule Error", scheduleRefusal());
            return;
        }
        postTweet();
        return;
    }
    // From here the text is too long. A retweet with comment and a scheduled tweet are turned
    // down; an ordinary tweet gets the choice of a long-post service or splitting.
    if (!m_hiddenLink.empty()) {
        alert("Error", "Retweets with comments must be 140 characters in length or less");
    } else if (scheduleText) {
        alert("Schedule Error", "Scheduled Tweets must be 140 characters in length or less");
    } else if (hasSchedule && !m_placeId.empty()) {
        alert("Places", "Scheduled Tweets cannot use geolocation places");
    } else {
        askTwitLonger();
    }
}

void QMBRTweetPostViewController::askTwitLonger() {
    auto sheet = kit::AlertController::make("", "", kit::AlertControllerStyle::ActionSheet);
    const std::string me = QMBRCurrentAccount::rowIdText();
    // A split text goes out from the current account alone, so that offer is made when no account
    // is chosen or the sole choice is the current one. It is also left out in the numbered thread
    // mode, which numbers tweets itself.
    const bool currentOnly = m_userArray.empty() || (m_userArray.size() == 1 && m_userArray[0] == me);
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    sheet->addAction({"Post with Twitlonger", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                          auto self = weak.lock();
                          if (!self) return;
                          if (self->uploadFirst()) {
                              // Set after uploadFirst(), which clears both choice flags.
                              // attachmentsUploaded reads this one to carry on with the chosen way
                              // once the media is there.
                              self->m_twitLongerPost = true;
                              return;
                          }
                          self->m_textView->resignFirstResponder();
                          self->m_menuDelay = kit::RunLoop::main().after(0.1, [weak] {
                              if (auto s = weak.lock()) s->updateToTwitLonger();
                          });
                      }});
    if (currentOnly && !m_rodozevAdezoMode) {
        sheet->addAction({"Split Tweets", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                              auto self = weak.lock();
                              if (!self) return;
                              if (self->uploadFirst()) {
                                  self->m_splitPost = true;
                                  return;
                              }
                              self->splitTweets();
                          }});
    }
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    sheet->setTitle("Message must be less than 140 characters\n\nNote: if your account is protected your tweet may be "
                    "publicly available");
    presentViewController(sheet, true);
}

std::string QMBRTweetPostViewController::numberedPart(int32_t number, const std::string& part) const {
    // Format 1 gives "2/text", any other value gives "text (part 2)". splitTweets reserves less
    // room for the short form, so a change in length here has to be matched by its budget.
    if (defaults().integerForKey("splitFormat") == 1) return std::to_string(number) + "/" + part;
    return part + " (part " + std::to_string(number) + ")";
}

void QMBRTweetPostViewController::splitTweets() {
    const std::string text = m_textView->text();
    std::vector<std::string> words;
    size_t start = 0;
    while (true) {
        const size_t space = text.find(' ', start);
        // Cuts at spaces only, so a line break stays inside its word. Two spaces in a row give an
        // empty word, and joining later puts the second space back.
        words.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    // Leading mentions are repeated at the start of every later part.
    std::string prefix;
    // "@ann @bob hi there" gives the prefix "@ann @bob"; a lone "@" ends the run. The mentions
    // stay in the word list, so the first part carries them by itself.
    for (size_t i = 0; i < words.size() && words[i].size() > 1 && words[i][0] == '@'; ++i) {
        prefix += (prefix.empty() ? "" : " ") + words[i];
    }
    if (!m_userArray.empty()) m_userArray = {QMBRCurrentAccount::rowIdText()};
    m_tweetParts.clear();
    // The room for words in one part, counted in UTF-16 units, with the mentions taken off. With
    // the short number format and the 9 units of "@ann @bob" it is 126.
    const int64_t budget = (defaults().integerForKey("splitFormat") == 1 ? 135 : 120) - int64_t(kit::utf16::length(prefix));
    // With the short number format a prefix of more than 136 units ends here, and with the long
    // one more than 121: no room is left for words beside it.
    if (budget < -1) {
        alert("Split Tweets", "There are too many mentions to split the Tweet");
        return;
    }
    std::string current;
    auto close = [&] {
        // The first part already begins with the mentions, so the prefix goes on from the second
        // part. Without it the people addressed would be named in the first tweet alone.
        m_tweetParts.push_back(!prefix.empty() && !m_tweetParts.empty() ? prefix + " " + current : current);
        current.clear();
    };
    for (const auto& word : words) {
        // One unit more than the budget is let in: with a budget of 126, a later part holds up to
        // 127 units, plus the 9 unit prefix, a space and "2/", which makes 139. The test for an
        // empty part lets a longer word start a part uncut.
        if (!current.empty() &&
            int64_t(kit::utf16::length(current) + 1 + kit::utf16::length(word)) > budget + 1) {
            close();
        }
        current = current.empty() ? word : current + " " + word;
    }
    if (!current.empty()) close();
    // A text made of spaces alone yields no part, and nothing is sent.
    if (m_tweetParts.empty()) return;

    auto state = QMBRTwitterPost::shardInstance();
    // clearButtonPushed sets the counter back to 0, so the first part after it is number 1.
    ++m_partCount;
    const std::string first = numberedPart(m_partCount, m_tweetParts.front());
    state->updateText(first);
    // The ids go out as one string, "11" and "22" as "11,22". They make sense for a reply alone,
    // so without a reply id they are not set.
    if (!state->getReplyId().empty() && !m_excludeReplyUserIds.empty()) {
        std::string joined;
        for (const auto& id : m_excludeReplyUserIds) joined += (joined.empty() ? "" : ",") + id;
        state->setExcludeReplyUserIds(joined);
    }
    m_textView->setText(first);
    // Uploaded media goes with the first part only.
    if (!m_mediaArray.empty()) state->setMedia(m_mediaArray);
    // The first part is in the state by now. What remains in m_tweetParts is what the success
    // answers still have to send.
    m_tweetParts.erase(m_tweetParts.begin());
    // The answer to this post is what sends the next part, so the screen has to be the delegate
    // before post() is called.
    state->setPostDelegate(std::shared_ptr<QMBRTwitterClientDelegate>(self()));
    showHud("Splitting tweets");
    state->post();
}

void QMBRTweetPostViewController::postTweet() {
    // dismiss() at the end can release the navigation controller that owns this screen. The extra
    // owner keeps the members valid until the method returns.
    auto keep = shared_from_this();
    auto state = QMBRTwitterPost::shardInstance();
    // The screen was opened for a direct message but the state no longer says so; the mark is set
    // again so that the text does not go out as a public tweet.
    if (m_isDM && !state->isNewDirectMessage()) state->setDM(true);
    m_textView->resignFirstResponder();
    // The list holds the accounts still to post from, with the one in turn at the front. Success
    // answers take the front off.
    if (m_userArray.empty()) m_userArray.push_back(QMBRCurrentAccount::rowIdText());
    const std::string account = m_userArray.front();
    state->updateText(m_textView->text());
    // A buffered tweet leaves here, before the media upload and the schedule below are looked at.
    if (m_bufferMode) {
        addToBuffer();
        return;
    }
    // Queued media goes first, scheduled or not; the uploads come back here once nothing is left.
    // Send pressed while attachments upload ahead of it: the tweet goes once they are done.
    m_uploadingInAdvance = false;
    if (m_attach && m_attach->postMedia()) return;

    if (m_schedule && !m_schedule->empty()) {
        // The scheduling service takes no media ids: a tweet that has some is refused, not sent
        // without them.
        if (const std::string refusal = scheduleRefusal(); !refusal.empty()) {
            dismissHud();
            alert("Schedule Error", refusal);
            return;
        }
        // Nothing here waits for the answer to a scheduled tweet. Without a delegate no further
        // step is started by it.
        state->setPostDelegate(nullptr);
        state->setUserIdentifier("");
        state->setMedia({});
        saveAnyHashTags();
        // When the location helper returns true the tweet has gone out through it; posting here as
        // well would schedule it twice. The immediate post below follows the same rule.
        if (!(m_attach && m_attach->location()->postWithSchedule(*state, *m_schedule))) {
            state->postWithSchedule(*m_schedule);
        }
    } else {
        saveAnyHashTags();
        // A thread and several accounts need the answer to go on, so the screen stays as delegate
        // with the overlay up. With one account left the delegate is dropped and the screen
        // closes. Three accounts show "Sending tweets 3", then 2, and the third takes the middle
        // branch.
        if (m_rodozevAdezoMode) {
            state->setPostDelegate(std::shared_ptr<QMBRTwitterClientDelegate>(self()));
            showHud("Sending tweet");
        } else if (m_userArray.size() < 2) {
            state->setPostDelegate(nullptr);
            dismissHud();
        } else {
            state->setPostDelegate(std::shared_ptr<QMBRTwitterClientDelegate>(self()));
            showHud("Sending tweets " + std::to_string(m_userArray.size()));
        }
        // Exactly what this screen uploaded, never ids an earlier post left in the state.
        state->setMedia(m_mediaArray);
        // The quoted link travels beside the text as an attachment address, so it takes no room in
        // the count.
        if (!m_hiddenLink.empty()) state->setAttachmentUrl(m_hiddenLink);
        if (!state->getReplyId().empty() && !m_excludeReplyUserIds.empty()) {
            std::string joined;
            for (const auto& id : m_excludeReplyUserIds) joined += (joined.empty() ? "" : ",") + id;
            state->setExcludeReplyUserIds(joined);
        }
        state->setUserIdentifier(account);
        if (m_attach) m_attach->location()->updateProfileLocation();
        if (!(m_attach && m_attach->location()->post(*state))) state->post();
    }
    // An immediate post with several accounts left keeps the screen to send the rest, and thread
    // mode keeps it for the next tweet. This comes last because it may drop the screen's owner.
    if (m_userArray.size() == 1 && !m_rodozevAdezoMode) dismiss();
}

std::string QMBRTweetPostViewController::scheduleRefusal() const {
    // Photos, GIFs and videos bound for Twitter come back as media ids, which a scheduled tweet
    // cannot carry; what goes to an outside host, and a recorded clip, becomes a link in the text
    // and may go.
    if (m_attach) {
        // Before uploading, the queue shows what is coming; once uploaded, the media ids tested
        // further down show it. Both are needed since this is asked at both points.
        const auto& queued = *m_attach->attachments();
        if (!queued.photos().empty() && QMBRMediaUploader::imageProvider() == QMBRMediaUploader::kTwitterPhotos) {
            return "Tweets containing a Twitter photo cannot be scheduled";
        }
        if (!queued.videoArray().empty() && QMBRMediaUploader::videoProvider() == QMBRMediaUploader::kTwitterVideos) {
            return "Tweets containing a Twitter video cannot be scheduled";
        }
    }
    if (!m_mediaArray.empty()) return "Tweets containing Twitter media cannot be scheduled";
    // A queued clip makes up for an empty text, because its link will have filled the text by the
    // time the tweet is scheduled.
    const bool audioQueued = m_attach && m_attach->attachments()->selectedAudio();
    if (m_textView && m_textView->text().empty() && !audioQueued) return "A scheduled Tweet needs some text";
    return {};
}

bool QMBRTweetPostViewController::uploadFirst() {
    // Returns true when uploads have begun and the caller must stop and wait for
    // attachmentsUploaded; false means that it can go on at once. Both choice flags are cleared
    // here, so the caller sets its own after the call.
    m_twitLongerPost = m_splitPost = false;
    m_uploadingInAdvance = false;
    if (!m_attach || !m_attach->attachments()->hasQueued()) return false;
    m_textView->resignFirstResponder();
    if (m_userArray.empty()) m_userArray.push_back(QMBRCurrentAccount::rowIdText());
    QMBRTwitterPost::shardInstance()->updateText(m_textView->text());
    return m_attach->postMedia();
}

void QMBRTweetPostViewController::uploadInAdvance() {
    if (!m_attach || !defaults().boolForKey("uploadAutomatically")) return;
    // An uploader already at work is left alone, so the same queue is not started a second time.
    if (!m_attach->attachments()->hasQueued() || m_attach->uploader()->hasWork()) return;
    // Set before the upload starts: it tells attachmentsUploaded to keep the results for later.
    // postTweet and uploadFirst clear it, which turns an upload under way into one that is waited
    // for.
    m_uploadingInAdvance = true;
    m_attach->postMedia();
}

void QMBRTweetPostViewController::attachmentsUploaded() {
    // The post made from here may close the composer, so the screen is kept alive until the method
    // ends.
    auto keep = shared_from_this();
    dismissHud();
    // Read and cleared in one step, so the mark covers a single round of uploads and the next one
    // is not mistaken for an early one.
    if (std::exchange(m_uploadingInAdvance, false)) {
        // Uploaded ahead of Send: the ids (or links) wait for it, and the strip has nothing left to show.
        m_sendButton->setEnabled(true);
        if (m_attach) {
            m_attach->removeAttachmentView();
            m_attach->updateAttachmentsButton();
        }
        updateTextLengthView();
        return;
    }
    // Looked at again after the upload, because media sent to an outside host comes back as a link
    // in the text and may push it over the limit.
    const int32_t left = m_charactersLeft;
    const bool newDM = QMBRTwitterPost::shardInstance()->isNewDirectMessage();
    // Taken out of the members even if the branch below does not use them, so a choice made for
    // this text cannot decide about a later one.
    const bool twitLonger = std::exchange(m_twitLongerPost, false);
    const bool split = std::exchange(m_splitPost, false);
    if (left >= 0 || newDM) {
        postTweet();
    } else if (!m_hiddenLink.empty()) {
        alert("Error", "Retweets with comments must be 140 characters in length or less");
    } else if (m_schedule && !m_schedule->empty()) {
        alert("Schedule Error", "Scheduled Tweets must be 140 characters in length or less");
    } else if (twitLonger) {
        showHud("Sending to Twitlonger...");
        std::weak_ptr<QMBRTweetPostViewController> weak = self();
        m_menuDelay = kit::RunLoop::main().after(0.1, [weak] {
            if (auto s = weak.lock()) s->updateToTwitLonger();
        });
    } else if (split) {
        splitTweets();
    } else {
        // Reached when the text was short enough at Send but an added link made it too long: the
        // user has not chosen yet and is asked now.
        askTwitLonger();
    }
}

void QMBRTweetPostViewController::saveAnyHashTags() {
    const std::string& text = QMBRTwitterPost::shardInstance()->text();
    auto store = QMBRHashtagViewController::initWithStyle(kit::TableViewStyle::Plain);
    // A tag runs from "#" to the next white space, so "#sun, #rain" stores "#sun," and "#rain",
    // and "#a#b" is one tag. A "#" with nothing behind it is skipped.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '#') continue;
        size_t e = i + 1;
        while (e < text.size() && !std::isspace(static_cast<unsigned char>(text[e]))) ++e;
        if (e > i + 1) store->addHashTag(text.substr(i, e - i));
        // The loop adds one, so the scan goes on at the character where the tag ended.
        i = e - 1;
    }
}

// ---- Chained results ----

void QMBRTweetPostViewController::twitterClientSucceededMessages(const Client& client,
                                                                 const std::optional<Messages>& messages) {
    auto keep = self();
    // Remembered so that twitterClientEnd, when called for the same client, sees that the answer
    // has been dealt with. The value is used for comparison.
    m_answeredClient = client.get();
    auto state = QMBRTwitterPost::shardInstance();
    if (m_rodozevAdezoMode) {
        // The screen stays open: the next tweet of the thread answers the one just sent.
        dismissHud();
        // Without exactly one message there is no tweet to answer, so text, number and reply
        // target stay as they were.
        if (!messages || messages->size() != 1) return;
        const auto& sent = messages->front();
        ++m_rodozevAdezoCount;
        m_rodozevAdezoIds.push_back(sent->statusId());
        m_rodozevAdezoLastId = sent->statusId();
        state->setReplyMessage(sent);
        // The count begins at 1 when the mode is switched on, so after the first tweet is sent the
        // text view starts with "2/".
        const std::string next = std::to_string(m_rodozevAdezoCount) + "/";
        state->updateText(next);
        m_textView->setText(next);
        state->setPostDelegate(std::shared_ptr<QMBRTwitterClientDelegate>(keep));
        updateTextLengthView();
        m_textView->becomeFirstResponder();
        return;
    }
    // The front account is done. With accounts A and B, the answer for A leaves B, and postTweet
    // at the end posts from there.
    if (!m_userArray.empty()) m_userArray.erase(m_userArray.begin());
    if (!m_tweetParts.empty()) {
        ++m_partCount;
        const std::string part = m_tweetParts.front();
        const std::string text = numberedPart(m_partCount, part);
        state->updateText(text);
        m_textView->setText(text);
        // Worked out before the part is erased below. The last part needs no further answer, so it
        // gets no delegate and goes through postTweet, which also closes the screen; the parts
        // before it are posted directly.
        const bool last = m_tweetParts.size() == 1;
        state->setPostDelegate(last ? nullptr : std::shared_ptr<QMBRTwitterClientDelegate>(keep));
        // Each part answers the one before it; the media went out with the first.
        state->setReplyMessage(messages && messages->size() == 1 ? messages->front() : nullptr);
        // Emptied along with the state's list, because postTweet hands m_mediaArray over again and
        // the last part would carry the media a second time.
        m_mediaArray.clear();
        state->setMedia({});
        showHud("Splitting tweets");
        m_tweetParts.erase(m_tweetParts.begin());
        if (!last) {
            if (!state->getReplyId().empty() && !m_excludeReplyUserIds.empty()) {
                std::string joined;
                for (const auto& id : m_excludeReplyUserIds) joined += (joined.empty() ? "" : ",") + id;
                state->setExcludeReplyUserIds(joined);
            }
            state->post();
        } else {
            postTweet();
            m_tweetParts.clear();
        }
        return;
    }
    postTweet();
}

void QMBRTweetPostViewController::chainFailed() {
    // The account that failed stays first, so Send retries from there.
    dismissHud();
    if (auto sink = QMBRToastSink::shared()) sink->showError("Error", "Tweet failed to send");
}

void QMBRTweetPostViewController::chainFailedUnclear(const Client& client) {
    // A cut reply or a failed transfer may come after the service stored the tweet: it is looked
    // for on the account's timeline first, so a retry does not post it twice.
    const auto& sent = QMBRTwitterPost::shardInstance()->lastSent();
    // The timeline can settle the matter just for a tweet this client sent. A direct message or a
    // scheduled tweet does not show up there, so these count as failed straight away.
    if (!sent || sent->client != client.get() || sent->newDM || sent->scheduled) return chainFailed();
    showHud("Checking your timeline...");
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    // The look-up may end after the composer has closed; the weak pointer then makes the result go
    // unused.
    QMBRTwitterPost::lookUpSentTweet(*sent, [weak](const std::shared_ptr<QMBRMessage>& found) {
        auto self = weak.lock();
        if (!self) return;
        if (found) {
            // A found tweet is treated like a normal success, so the next account, part or thread
            // tweet follows. There is no client to pass, and the success method copes with null.
            self->twitterClientSucceededMessages(nullptr, Messages{found});
        } else {
            self->chainFailed();
        }
    });
}

void QMBRTweetPostViewController::twitterClientFailed(const Client& client) {
    // Marked as answered before the look-up starts; otherwise the end of the request could start a
    // second one for the same tweet.
    m_answeredClient = client.get();
    chainFailedUnclear(client);
}

void QMBRTweetPostViewController::twitterClientFailedWithError(const Client& client, const std::string&) {
    m_answeredClient = client.get();
    chainFailedUnclear(client);
}

void QMBRTweetPostViewController::twitterClientEnd(const Client& client) {
    // An error status ends the request without an answer (the client has shown its own toast): the
    // overlay must not stay up over a screen that can no longer be used.
    if (m_answeredClient == client.get()) {
        m_answeredClient = nullptr;  // the pool may lend this client again for the next post
        return;
    }
    // A server-side error may come after the tweet was stored: it is looked for like a cut reply.
    if (const int32_t status = client->statusCode(); status == 0 || status >= 500) return chainFailedUnclear(client);
    // For the remaining codes, such as 403, the service did answer, so no timeline check is made.
    // The overlay goes and the text stays for another try.
    dismissHud();
}

// ---- Closing and sub-screens ----

void QMBRTweetPostViewController::closeButtonPushed() {
    auto state = QMBRTwitterPost::shardInstance();
    const bool newDM = state->isNewDirectMessage();
    // Takes the screen as an argument and captures nothing, so it can be copied into the sheet's
    // action, which runs after this method has returned.
    auto discard = [](QMBRTweetPostViewController& screen) {
        auto post = QMBRTwitterPost::shardInstance();
        if (post->isNewDirectMessage()) post->resetDM();
        // Has to be emptied before dismiss(): viewWillDisappear copies the text view into the
        // state and would bring the thrown-away text back as an unsent one.
        screen.m_textView->setText("");
        post->updateText("");
        post->reset();
        screen.m_textView->resignFirstResponder();
        dismiss();
    };
    // A new direct message asks before closing even with no text written.
    if (m_textView->text().empty() && !newDM) {
        discard(*this);
        return;
    }
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    auto sheet = kit::AlertController::make("Save Tweet", "", kit::AlertControllerStyle::ActionSheet);
    // Neither drafts nor clearing is offered for a new direct message; it can be closed or gone on
    // with.
    if (!newDM) {
        sheet->addAction({"Save Draft", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                              if (auto s = weak.lock()) s->saveDraftPushed();
                          }});
        sheet->addAction({"Clear Tweet", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                              if (auto s = weak.lock()) s->clearButtonPushed();
                          }});
    }
    sheet->addAction({newDM ? "Close & Don't Save" : "Don't Save", kit::AlertActionStyle::Destructive,
                      [weak, discard](const kit::AlertAction&) {
                          if (auto s = weak.lock()) discard(*s);
                      }});
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    presentViewController(sheet, true);
}

void QMBRTweetPostViewController::clearButtonPushed() {
    // Turns the open screen into an empty new tweet without closing it. The toolbar button, a sent
    // tweet and saving a draft all come through here, so anything kept between tweets has to be
    // let go here.
    auto state = QMBRTwitterPost::shardInstance();
    if (state->isNewDirectMessage() || m_isDM) {
        state->resetDM();
        m_isDM = false;
    }
    if (state->isRetweetWithComment()) {
        state->resetDM();
        m_hiddenLink.clear();
    }
    m_bufferMode = false;
    state->setImage(nullptr);
    // The view may not be loaded yet, hence this test and the one further down, before the parts
    // that need labels and buttons.
    if (m_textView) m_textView->setText("");
    state->updateText("");
    state->reset();
    m_schedule.reset();
    m_mediaArray.clear();
    if (m_attach) m_attach->clearAllAttachments();
    // Parts left over would be sent by the next success answer, and a count left standing would
    // number the next split on from the old one.
    m_tweetParts.clear();
    m_partCount = 0;
    if (!m_textView) return;
    setTitle("Compose");
    updateTextLengthView();
    m_textView->becomeFirstResponder();
}

void QMBRTweetPostViewController::saveDraftPushed() {
    // A draft holds the text and the quoted link only: attachments would be gone once the composer
    // closes, so the user says whether the text alone is worth keeping.
    const bool attached = !m_mediaArray.empty() || (m_attach && m_attach->attachments()->hasQueued());
    if (!attached) return saveDraftAndClose();
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    auto a = kit::AlertController::make("Save Draft",
                                        "A draft keeps only the text. The attached photos, videos and audio will "
                                        "not be saved with it.",
                                        kit::AlertControllerStyle::Alert);
    a->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    a->addAction({"Save Text Only", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                      if (auto s = weak.lock()) s->saveDraftAndClose();
                  }});
    presentViewController(a, true);
}

void QMBRTweetPostViewController::saveDraftAndClose() {
    // A direct message is not stored as a draft; the call then just clears the composer and closes
    // it.
    if (!QMBRTwitterPost::shardInstance()->isNewDirectMessage()) {
        auto store = QMBRDraftsViewController::initWithStyle(kit::TableViewStyle::Plain);
        if (!store->saveDraft(m_textView->text(),
                              m_hiddenLink.empty() ? std::nullopt : std::optional<std::string>(m_hiddenLink))) {
            // Clearing now would lose the text: the composer stays as it is.
            alert("Draft Not Saved", "The draft could not be saved. Your Tweet is still here.");
            return;
        }
    }
    // Clearing comes before closing for the same reason as in closeButtonPushed: the text view is
    // written back to the state on the way out, and the saved draft would show up again as an
    // unsent text.
    clearButtonPushed();
    dismiss();
}

void QMBRTweetPostViewController::draftButtonPushed() {
    auto list = QMBRDraftsViewController::initWithStyle(kit::TableViewStyle::Plain);
    list->setPostViewController(self());
    auto navigation = kit::NavigationController::initWithRootViewController(list);
    // The button belongs to a controller inside this navigation controller, so a strong capture
    // would be a cycle and the closed list would stay in memory.
    list->navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withTitle(
        "Cancel", kit::BarButtonItemStyle::Bordered, [weak = std::weak_ptr<kit::NavigationController>(navigation)](auto&) {
            if (auto n = weak.lock()) n->dismissViewControllerAnimated(true);
        }));
    presentViewController(navigation, true);
}

void QMBRTweetPostViewController::actionButtonPushed() {
    auto picker = QMBRHashtagViewController::initWithStyle(kit::TableViewStyle::Plain);
    picker->setPostViewController(self());
    presentViewController(picker, true);
}

void QMBRTweetPostViewController::scheduleMenuPushed() {
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    // This can be reached from the "more" menu, and the wait gives that sheet time to go before
    // the next one comes up. The schedule and buffer state are read when the timer fires, so the
    // entries match that moment.
    m_menuDelay = kit::RunLoop::main().after(0.5, [weak] {
        auto me = weak.lock();
        if (!me) return;
        auto sheet = kit::AlertController::make("Schedule Tweets", "", kit::AlertControllerStyle::ActionSheet);
        // A schedule that is set but empty counts as none, as it does when sending, so adding one
        // is offered.
        if (!me->m_schedule || me->m_schedule->empty()) {
            sheet->addAction({"Schedule with Corvana", kit::AlertActionStyle::Default, [weak](auto&) {
                                  if (auto s = weak.lock()) s->addScheduleButton();
                              }});
        } else {
            sheet->addAction({"Remove Schedule", kit::AlertActionStyle::Default, [weak](auto&) {
                                  if (auto s = weak.lock()) s->m_schedule.reset();
                              }});
        }
        if (me->bufferAvailable(true)) {
            // Captured with the entry, so the tap does what its title said even if the mode
            // changed while the sheet was up.
            const bool on = me->m_bufferMode;
            sheet->addAction({on ? "Remove from Buffer" : "Add to Buffer", kit::AlertActionStyle::Default, [weak, on](auto&) {
                                  if (auto s = weak.lock()) s->setBuffer(!on);
                              }});
        }
        sheet->addAction({"Scheduled Tweets", kit::AlertActionStyle::Default, [weak](auto&) {
                              if (auto s = weak.lock()) s->scheduleButtonPushed();
                          }});
        sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
        me->presentViewController(sheet, true);
    });
}

void QMBRTweetPostViewController::presentThemedSheet(const std::shared_ptr<kit::ViewController>& root) {
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    // The screen to show is captured strongly, since the caller's own pointer ends before the
    // timer fires and nothing else may own it. The composer is captured weakly and, if it is gone,
    // nothing is shown.
    m_menuDelay = kit::RunLoop::main().after(0.5, [weak, screen = root] {
        auto me = weak.lock();
        if (!me) return;
        auto navigation = kit::NavigationController::initWithRootViewController(screen);
        if (auto bar = navigation->navigationBar()) QMBRColors::instance().styleNavigationBar(*bar);
        navigation->setModalPresentationStyle(kit::ModalPresentationStyle::FormSheet);
        // Shown from the navigation controller that holds the compose screen.
        kit::ViewController* from = me->navigationController();
        (from ? *from : static_cast<kit::ViewController&>(*me)).presentViewController(navigation, true);
    });
}

void QMBRTweetPostViewController::addScheduleButton() {
    auto picker = QMBRScheduleViewController::make();
    picker->setPostViewController(self());
    presentThemedSheet(picker);
}

void QMBRTweetPostViewController::scheduleButtonPushed() {
    auto list = std::make_shared<QMBRMyScheduleViewController>();
    list->navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Done, [weak = std::weak_ptr<kit::ViewController>(list)](auto&) {
            if (auto l = weak.lock()) l->dismissViewControllerAnimated(true);
        }));
    presentThemedSheet(list);
}

void QMBRTweetPostViewController::hashtagViewControllerDidDisappear(const std::string& tag) {
    m_textView->insertText(tag);
    updateTextLengthView();
}

void QMBRTweetPostViewController::draftsViewControllerDidDisappearDraftIdHiddenLink(const std::string& body, int64_t,
                                                                                  const std::string& hiddenLink) {
    m_textView->setText(body);
    // Replaced even when the draft has no link; otherwise an earlier quote would be attached to a
    // text that has nothing to do with it.
    m_hiddenLink = hiddenLink;
    QMBRTwitterPost::shardInstance()->updateText(body);
    updateTextLengthView();
}

// ---- Toolbar ----

namespace {

struct FeatureItem {
    // Also the key under which featureItem, the action table and the "more" menu find the tool, so
    // a name changed here has to change there and would no longer match stored settings.
    const char* name;   // as the "composeToolbar" setting names it
    const char* image;  // from system version 11 on
    const char* olderImage;  // before it: the lighter set the older bars used
    const char* accessibility;
    // Null for tools without such a picture; these show the plain one, and the tint alone marks
    // them as in use.
    const char* olderSelected = nullptr;  // the older set's pressed-in look, for the tools that have one
};

// The order of this table does not decide the order in the bar; that comes from toolbarNames().
constexpr FeatureItem kFeatureItems[] = {
    {"Location", "1531-location-arrow", "723-location-arrow-toolbar", "Location", "723-location-arrow-toolbar-selected"},
    {"Attach Media", "1513-photos", "926-photos-toolbar", "Attach a photo or video", "926-photos-toolbar-selected"},
    {"Users & #ff", "1587-users", "779-users-toolbar", "Find user's to add to tweet"},
    {"Shorten Links", "1651-link", "843-link-toolbar", "Shrink any urls"},
    {"@ Button", "1049-at-sign-toolbar", "1049-at-sign-toolbar", "Insert @ character"},
    {"# Button", "1049-hash-sign-toolbar", "1049-hash-sign-toolbar", "Insert # character"},
    {"Drafts", "1616-documents", "808-documents-toolbar", "Draft Tweets"},
    {"Clear Tweet", "1519-trash", "711-trash-toolbar", "Clear Tweet"},
    {"Recent Hashtags", "1555-tag", "909-tags-toolbar", "Recent Hashtags"},
    {"Tweet #NowPlaying Music", "1649-music-playlist", "1042-album-toolbar", "Tweet #NowPlaying music"},
    {"Schedule & Buffer", "1536-clock", "728-clock-toolbar", "Schedule Tweets & Buffer"},
    {"Audio Tweet", "1581-sound-2", "773-sound-2-toolbar", "Audio Tweet"},
    {"RodozevAdezo", "1650-chat-bubbles", "842-chat-bubbles", "RodozevAdezo Mode"},
    {"Find Gifs", "999-gif", "999-gif", "Find Gifs"},
};

bool modernBars() { return kit::DeviceInfo::current().systemVersionNumber() >= 11; }

std::vector<std::string> splitComma(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t comma = s.find(',', start);
        // Empty pieces are kept: "a,,b" gives three names with an empty one between, and an empty
        // string gives one empty name. loadToolbar copes, since no button has an empty name.
        out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

std::shared_ptr<kit::BarButtonItem> flexibleSpace() {
    return kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::FlexibleSpace);
}

// Tools in dark grey read on the light bar only; the dark themes' bar takes them in white. A tool in
// use is blue on either.
std::shared_ptr<kit::Image> toolbarPicture(const char* image, bool selected = false) {
    const kit::Color idle = QMBRColors::instance().themeIsDark() ? kit::Color::whiteColor() : kit::Color::darkGrayColor();
    return kit::tintedImage(kit::imageNamed(image), selected ? barBlue() : idle);
}

std::shared_ptr<kit::BarButtonItem> toolbarItem(const char* image, const char* label, std::function<void()> action) {
    auto run = [action = std::move(action)](kit::BarButtonItem&) { action(); };
    auto item = kit::BarButtonItem::withImage(toolbarPicture(image), kit::BarButtonItemStyle::Plain, run);
    item->setAccessibilityLabel(label);
    return item;
}

// Hosts whose links are short already: shortening them again only adds a hop.
constexpr const char* kShortHosts[] = {"t.co/",     "bit.ly/",    "j.mp/",     "bitly.com/", "tinyurl.com/",
                                       "is.gd/",    "v.gd/",      "goo.gl/",   "ow.ly/",     "tr.im/",
                                       "tl.gd/",    "buff.ly/",   "pic.twitter.com/", "youtu.be/", "tiny.cc/",
                                       "su.pr/",    "twitpic.com/", "yfrog.com/"};

bool onShortHost(const std::string& link) {
    std::string lower = link;
    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t scheme = lower.find("://");
    const std::string rest = scheme == std::string::npos ? lower : lower.substr(scheme + 3);
    for (const char* host : kShortHosts) {
        if (rest.starts_with(host) || rest.starts_with(std::string("www.") + host)) return true;
    }
    return false;
}

// One http(s) URL and nothing else (surrounding white space aside), or empty.
std::string singleUrl(const std::string& body) {
    const size_t b = body.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const size_t e = body.find_last_not_of(" \t\r\n");
    std::string url = body.substr(b, e - b + 1);
    if (!url.starts_with("http://") && !url.starts_with("https://")) return {};
    const size_t hostStart = url.find("://") + 3;
    if (url.size() <= hostStart) return {};
    for (unsigned char c : url) {
        // White space, control characters, angle brackets and quotes rule the reply out, so a link
        // followed by a second word or by markup gives an empty result.
        if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '"') return {};
    }
    return url;
}

}  // namespace

std::vector<std::string> QMBRTweetPostViewController::toolbarNames() {
    // Reading can change the settings: a stored order lacking either of the two names tested below
    // is removed and the default order is returned.
    const std::string stored = defaults().stringForKey("composeToolbar").value_or("");
    if (!stored.empty()) {
        if (stored.find("RodozevAdezo") == std::string::npos || stored.find("Find Gifs") == std::string::npos) {
            // A setting from before those items existed would hide them for good: start again from
            // the default order until the user saves a new one.
            defaults().removeObjectForKey("composeToolbar");
            defaults().synchronize();
        } else {
            return splitComma(stored);
        }
    }
    return splitComma(kDefaultToolbar);
}

const std::shared_ptr<QMBRComposeAttach>& QMBRTweetPostViewController::attach() {
    // Made on first use, which is why code that just looks at attachments tests m_attach for null,
    // while code about to attach something calls this. It needs a shared owner for the screen, as
    // self() does.
    if (!m_attach) m_attach = QMBRComposeAttach::make(self());
    return m_attach;
}

void QMBRTweetPostViewController::openFeature(const char* kind) {
    m_textView->resignFirstResponder();
    // The opened screen is handed this composer under "composer". Settings screens, opened through
    // openSettings, get no such value and are pushed, not presented.
    CorvanaScreenFactory::present(*this, kind, kit::Value(kit::Value::Dictionary{{"composer", kit::Value::object(self())}}));
}

void QMBRTweetPostViewController::openSettings(const char* kind) {
    m_textView->resignFirstResponder();
    CorvanaScreenFactory::push(*this, kind);
}

void QMBRTweetPostViewController::makeToolbarItems() {
    // Makes one button for each entry of kFeatureItems and keeps them by name. loadToolbar then
    // picks from these, so a new order rearranges buttons and does not build them again.
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    auto on = [weak](void (QMBRTweetPostViewController::*fn)()) {
        return [weak, fn] {
            if (auto s = weak.lock()) ((*s).*fn)();
        };
    };
    // The kind is kept as a bare pointer for as long as the button lives, so it has to be a
    // constant and not a temporary string.
    auto feature = [weak](const char* kind) {
        return [weak, kind] {
            if (auto s = weak.lock()) s->openFeature(kind);
        };
    };
    auto actionFor = [&](const std::string& name) -> std::function<void()> {
        if (name == "Location") return feature(kLocationScreen);
        if (name == "Attach Media") return feature(kMediaScreen);
        if (name == "Users & #ff") return feature(kPeopleScreen);
        if (name == "Shorten Links") return on(&QMBRTweetPostViewController::linkButtonPushed);
        if (name == "@ Button") return on(&QMBRTweetPostViewController::addAt);
        if (name == "# Button") return on(&QMBRTweetPostViewController::addHash);
        if (name == "Drafts") return on(&QMBRTweetPostViewController::draftButtonPushed);
        if (name == "Clear Tweet") return on(&QMBRTweetPostViewController::clearButtonPushed);
        if (name == "Recent Hashtags") return on(&QMBRTweetPostViewController::actionButtonPushed);
        if (name == "Tweet #NowPlaying Music") return feature(kMusicScreen);
        if (name == "Schedule & Buffer") return on(&QMBRTweetPostViewController::scheduleMenuPushed);
        if (name == "Audio Tweet") return on(&QMBRTweetPostViewController::audioButtonPushed);
        if (name == "Find Gifs") return feature(kGifScreen);
        // Whatever is not named above switches the thread mode, which today fits just the
        // "RodozevAdezo" entry. A new tool in kFeatureItems needs a test of its own above this or
        // it will do the same.
        return on(&QMBRTweetPostViewController::rodozevAdezoPushed);
    };
    m_featureItems.clear();
    for (const auto& f : kFeatureItems) {
        m_featureItems.emplace_back(f.name, toolbarItem(modernBars() ? f.image : f.olderImage, f.accessibility, actionFor(f.name)));
    }
    // Holding the media or link button opens the settings that decide where media and links go.
    for (auto [name, kind] : {std::pair{"Attach Media", kMediaSettingsScreen}, std::pair{"Shorten Links", kLinkSettingsScreen}}) {
        auto hold = kit::LongPressGestureRecognizer::make([weak, kind](kit::GestureRecognizer& g) {
            // A long press reports several states while the finger is down; acting on the first
            // alone opens the settings once per hold.
            if (g.state() != kit::GestureState::Began) return;
            if (auto s = weak.lock()) s->openSettings(kind);
        });
        // The button is used without a null check because both names are in kFeatureItems and the
        // loop above has just made their buttons.
        featureItem(name)->view()->addGestureRecognizer(hold);
    }
    // Relies on viewDidLoad having set m_isDM before this is called. Attaching media stays
    // possible in a direct message if the image provider setting is 0.
    if (m_isDM) {
        for (const char* name : {"Users & #ff", "Audio Tweet", "Tweet #NowPlaying Music", "Drafts", "Schedule & Buffer",
                                 "RodozevAdezo", "Find Gifs", "Location"}) {
            featureItem(name)->setEnabled(false);
        }
        if (defaults().integerForKey("imageProvider") != 0) featureItem("Attach Media")->setEnabled(false);
    }
    m_moreBigButton = toolbarItem(modernBars() ? "1535-more" : "727-more-toolbar", "More compose options",
                                  on(&QMBRTweetPostViewController::moreButtonPushed));
}

namespace {

// A feature item's picture for its state.
void showFeatureSelected(const std::shared_ptr<kit::BarButtonItem>& item, const std::string& name, bool selected) {
    // featureItem returns null for an unknown name, and its result is passed in here unchecked.
    if (!item) return;
    for (const auto& f : kFeatureItems) {
        if (f.name != name) continue;
        // On older systems a selected Location button gets its "-selected" picture, while "Audio
        // Tweet" has none and keeps the plain one. In both cases the tint turns blue.
        const char* image = modernBars() ? f.image : selected && f.olderSelected ? f.olderSelected : f.olderImage;
        item->setImage(toolbarPicture(image, selected));
    }
}

}  // namespace

void QMBRTweetPostViewController::setLocationButton(bool selected) {
    showFeatureSelected(featureItem("Location"), "Location", selected);
}

void QMBRTweetPostViewController::setLibraryButton(bool selected) {
    showFeatureSelected(featureItem("Attach Media"), "Attach Media", selected);
}

std::shared_ptr<kit::BarButtonItem> QMBRTweetPostViewController::featureItem(const std::string& name) const {
    for (const auto& [n, item] : m_featureItems) {
        if (n == name) return item;
    }
    // loadToolbar counts on this for stored names that no tool has.
    return nullptr;
}

std::vector<std::shared_ptr<kit::BarButtonItem>> QMBRTweetPostViewController::toolbarItems() const {
    return std::static_pointer_cast<kit::Toolbar>(m_toolbar)->items();
}

void QMBRTweetPostViewController::loadToolbar() {
    std::vector<std::shared_ptr<kit::BarButtonItem>> items;
    if (QMBRTwitterPost::shardInstance()->isNewDirectMessage()) {
        // A new direct message shows the recipient in place of the tools. With another image
        // provider neither is shown, and the bar holds just the counter.
        if (defaults().integerForKey("imageProvider") == 0) {
            auto label = kit::Label::make(kit::Rect(0, 0, 200, 34));
            label->setFont(kit::Font::systemFont(16));
            label->setTextAlignment(kit::TextAlignment::Center);
            label->setTextColor(QMBRColors::instance().themeIsDark() ? kit::Color::whiteColor() : kit::Color::blackColor());
            label->setText("DM to " + QMBRTwitterPost::shardInstance()->messageTo());
            auto item = kit::BarButtonItem::withCustomView(label);
            item->setWidth(200);
            items.push_back(item);
            items.push_back(flexibleSpace());
        }
    } else {
        const auto names = toolbarNames();
        // The first four names go into the bar and moreButtonPushed lists the others from index 4
        // on. Both places must use the same number, or a tool would show twice or not at all.
        for (size_t i = 0; i < names.size() && i < 4; ++i) {
            if (i > 0) items.push_back(flexibleSpace());
            // An unknown name keeps its place empty.
            if (auto item = featureItem(names[i])) items.push_back(item);
        }
        items.push_back(flexibleSpace());
        items.push_back(m_moreBigButton);
    }
    // The counter comes last on both paths, pushed to the right edge by the space before it.
    items.push_back(flexibleSpace());
    items.push_back(m_textLengthViewItem);
    std::static_pointer_cast<kit::Toolbar>(m_toolbar)->setItems(std::move(items));
}

void QMBRTweetPostViewController::moreButtonPushed() {
    auto state = QMBRTwitterPost::shardInstance();
    // True outside a new direct message; the entries that test it are left out while one is being
    // written.
    const bool nd = !state->isNewDirectMessage();
    const auto names = toolbarNames();
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    // Whichever entry is tapped, the text takes the keyboard back first.
    auto run = [weak](std::function<void(QMBRTweetPostViewController&)> fn) -> std::function<void()> {
        return [weak, fn = std::move(fn)] {
            auto s = weak.lock();
            if (!s) return;
            s->m_textView->becomeFirstResponder();
            fn(*s);
        };
    };
    auto call = [&](void (QMBRTweetPostViewController::*fn)()) {
        return run([fn](QMBRTweetPostViewController& s) { (s.*fn)(); });
    };
    auto feature = [&](const char* kind) {
        return run([kind](QMBRTweetPostViewController& s) { s.openFeature(kind); });
    };
    // A new direct message may have begun while the menu was up: these screens cannot carry one.
    auto featureOutsideNewDM = [&](const char* kind) {
        return run([kind](QMBRTweetPostViewController& s) {
            if (!QMBRTwitterPost::shardInstance()->isNewDirectMessage()) s.openFeature(kind);
        });
    };
    // What is attached decides two entries: a GIF cannot join a photo, a video or another GIF, and
    // the audio entry takes a recorded clip off again.
    struct {
        bool media = false;
        bool audio = false;
    } queued;
    // Ids already uploaded count as well as media still queued, since either would end up in the
    // same tweet as the GIF.
    queued.media = !m_mediaArray.empty();
    if (m_attach) {
        const auto& a = *m_attach->attachments();
        queued.media = queued.media || !a.photos().empty() || !a.videoArray().empty() || !a.gifData().empty();
        queued.audio = a.selectedAudio();
    }
    QMBRMenu menu;
    // A name with no branch below, such as "@ Button", gets no entry in this menu.
    for (size_t i = 4; i < names.size(); ++i) {
        const std::string& n = names[i];
        if (n == "Location" && nd) menu.add("Location", featureOutsideNewDM(kLocationScreen));
        else if (n == "Attach Media") menu.add("Attach Media", feature(kMediaScreen));
        else if (n == "Users & #ff" && nd) menu.add("Users & #ff", featureOutsideNewDM(kPeopleScreen));
        else if (n == "RodozevAdezo" && nd)
            menu.add(m_rodozevAdezoMode ? "Disable RodozevAdezo" : "RodozevAdezo Mode",
                     call(&QMBRTweetPostViewController::rodozevAdezoPushed));
        else if (n == "Find Gifs" && nd && !queued.media) menu.add("Find Gifs", feature(kGifScreen));
        else if (n == "Shorten Links") menu.add("Shorten Links", call(&QMBRTweetPostViewController::linkButtonPushed));
        else if (n == "Clear Tweet") menu.add("Clear", call(&QMBRTweetPostViewController::clearButtonPushed));
        else if (n == "Drafts" && nd) menu.add("Drafts", call(&QMBRTweetPostViewController::draftButtonPushed));
        else if (n == "Recent Hashtags" && nd) menu.add("Hashtags", call(&QMBRTweetPostViewController::actionButtonPushed));
        else if (n == "Tweet #NowPlaying Music" && nd) menu.add("Tweet Music", feature(kMusicScreen));
        else if (n == "Schedule & Buffer" && nd) menu.add("Schedule", call(&QMBRTweetPostViewController::scheduleMenuPushed));
        else if (n == "Audio Tweet" && nd) menu.add(queued.audio ? "Remove Audio" : "Audio", call(&QMBRTweetPostViewController::audioButtonPushed));
    }
    menu.add("Configure...", feature(kToolbarConfigScreen), kit::AlertActionStyle::Destructive);
    menu.present(*this, "");
}

void QMBRTweetPostViewController::audioButtonPushed() {
    // The button works as a switch: with a clip recorded it takes the clip off, without one it
    // opens the audio screen.
    if (m_attach && m_attach->attachments()->selectedAudio()) {
        m_attach->audioViewControllerDidDisappear(false);
        return;
    }
    openFeature(kAudioScreen);
}

void QMBRTweetPostViewController::insertAtCursor(const std::string& text) {
    m_textView->insertText(text);
    // State and counter are brought up to date here, so the result does not depend on the text
    // view reporting a change made from code.
    QMBRTwitterPost::shardInstance()->updateText(m_textView->text());
    updateTextLengthView();
}

void QMBRTweetPostViewController::addAt() {
    insertAtCursor("@");
    // Called after the insertion so that the "@" is already in the text. The argument is false for
    // users and true for hashtags, as in addHash.
    m_tweetPostView->autocomplete()->beginAutocomplete(false);
}
void QMBRTweetPostViewController::addHash() {
    insertAtCursor("#");
    // The stored hashtags are loaded the first time they are needed, before the autocomplete
    // starts looking through them.
    if (m_tweetPostView->autocomplete()->hash().empty()) m_tweetPostView->autocomplete()->loadHashArchive();
    m_tweetPostView->autocomplete()->beginAutocomplete(true);
}

void QMBRTweetPostViewController::updateViewColors() {
    const auto& colors = QMBRColors::instance();
    const int64_t theme = defaults().integerForKey(QMBRColors::kThemeUseKey);
    // The text is tested as well as the state, so "d " at the start of the text view is enough to
    // count as a direct message here.
    const bool dm = QMBRTwitterPost::shardInstance()->isDirectMessage() || m_textView->text().starts_with("d ");
    kit::Color text = kit::Color::blackColor();
    kit::Color background = kit::Color::gray(252.0 / 255);
    // The first match wins. The direct message tint is used in the last two branches alone; the
    // themes tested before them keep one background for tweets and messages.
    if (theme == QMBRColors::Dark) {
        text = kit::Color::gray(135.0 / 255);
        background = kit::Color::gray(42.0 / 255);
    } else if (theme == QMBRColors::Dusk || theme == QMBRColors::PitchBlack) {
        text = kit::Color::whiteColor();
        background = colors.scrollViewBackground();
    } else if (theme == QMBRColors::Custom) {
        text = colors.composeColor().value_or(colors.textForground());
        background = kit::Color::gray(42.0 / 255);
    } else if (colors.themeIsDark()) {
        text = kit::Color::whiteColor();
        background = dm ? kit::Color::rgb(0.2, 0.2, 0.5) : kit::Color::gray(61.0 / 255);
    } else if (dm) {
        background = kit::Color::rgb(0.8, 0.8, 1.0);
    }
    view()->setBackgroundColor(background);
    m_tweetPostView->setBackgroundColor(background);
    m_tweetPostView->layout();
    // The text area's layout picks the text colour by theme; the screen's table has the last word.
    m_textView->setTextColor(text);
}

// ---- Links ----

std::vector<std::string> QMBRTweetPostViewController::longLinks(const std::string& text) {
    std::vector<std::string> out;
    for (const char* scheme : {"http://", "https://"}) {
        size_t at = 0;
        while ((at = text.find(scheme, at)) != std::string::npos) {
            size_t end = at;
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
            const std::string link = text.substr(at, end - at);
            // A bare scheme with nothing behind it is no link, and links on short hosts are left
            // as they are.
            if (link.size() > std::strlen(scheme) && !onShortHost(link)) out.push_back(link);
            at = end;
        }
    }
    return out;
}

void QMBRTweetPostViewController::linkButtonPushed() {
    const auto links = longLinks(m_textView->text());
    if (links.empty()) {
        alert("Shorten URLs", "No long URLs were found");
        return;
    }
    showHud("Shortening links...");
    m_failedShortens.clear();
    // Set to the full number before the first request: each outcome takes one off, and reaching
    // zero is what closes the overlay.
    m_pendingShortens = int32_t(links.size());
    for (const auto& link : links) {
        // Each link gets a client of its own. If the pool has no idle one, the link counts as
        // failed at once, as no answer will come for it.
        auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRShortenerClient>();
        if (!client) {
            --m_pendingShortens;
            m_failedShortens.push_back(link);
            continue;
        }
        client->setDelegate(std::shared_ptr<QMBRShortenerClientDelegate>(self()));
        client->shorten(link);
    }
    // If no client could be had for any link, no answer will arrive to close the overlay, so it is
    // done here.
    if (m_pendingShortens == 0) finishShortening();
}

void QMBRTweetPostViewController::finishShortening() {
    dismissHud();
    // With no failures the changed text speaks for itself and no alert is shown.
    if (m_failedShortens.empty()) return;
    std::string list;
    for (const auto& link : m_failedShortens) list += "\n" + link;
    m_failedShortens.clear();
    alert("Shorten URLs", "These links could not be shortened and were left as they are:" + list);
}

void QMBRTweetPostViewController::shortenerClientSucceededWithURLOriginalUrl(
    QMBRShortenerClient&, const std::string& reply, const std::optional<std::string>& originalUrl) {
    const std::string shortUrl = singleUrl(reply);
    if (shortUrl.empty()) {
        // Whatever else a service answers (an error page, a notice) must not land in the tweet.
        m_failedShortens.push_back(originalUrl.value_or(""));
    } else {
        // Starts from the text as it is now, so each answer builds on the replacements made by the
        // ones before it.
        std::string text = m_textView->text();
        if (originalUrl && !originalUrl->empty()) {
            size_t at = 0;
            // Replaces each occurrence. If the same link was sent twice, the second answer finds
            // nothing left to replace and the text stays as it is.
            while ((at = text.find(*originalUrl, at)) != std::string::npos) {
                text.replace(at, originalUrl->size(), shortUrl);
                // Goes on behind the short link just put in; searching it again could loop without
                // end if it contained the long one.
                at += shortUrl.size();
            }
        } else {
            // Without the long link there is nothing to look for, so the short one is added at the
            // end of the text.
            text += " " + shortUrl;
        }
        m_textView->setText(text);
        QMBRTwitterPost::shardInstance()->updateText(text);
        updateTextLengthView();
    }
    if (--m_pendingShortens <= 0) finishShortening();
}

void QMBRTweetPostViewController::shortenerClientFailedWithError(QMBRShortenerClient& client, const std::string&) {
    m_failedShortens.push_back(client.originalUrl());
    // A failure is an outcome too: without counting it, a last link that fails would leave the
    // overlay up.
    if (--m_pendingShortens <= 0) finishShortening();
}

// ---- Threads ----

void QMBRTweetPostViewController::rodozevAdezoPushed() {
    auto state = QMBRTwitterPost::shardInstance();
    auto button = featureItem("RodozevAdezo");
    if (!m_rodozevAdezoMode) {
        m_rodozevAdezoIds.clear();
        m_rodozevAdezoCount = 1;
        showFeatureSelected(button, "RodozevAdezo", true);
        m_rodozevAdezoMode = true;
        m_rodozevAdezoLastId.clear();
        // Text already written is kept as the first tweet of the thread: "hello" becomes
        // "1/hello".
        const std::string text = "1/" + m_textView->text();
        state->updateText(text);
        m_textView->setText(text);
        updateTextLengthView();
        return;
    }
    m_textView->resignFirstResponder();
    // A count above 1 means that at least one tweet of the thread was sent. It has to be asked
    // before the count is set back below; the collected ids stay until the mode is switched on
    // again.
    if (m_rodozevAdezoCount > 1) askForThreadLink();
    m_rodozevAdezoCount = 1;
    m_rodozevAdezoMode = false;
    m_rodozevAdezoLastId.clear();
    showFeatureSelected(button, "RodozevAdezo", false);
    // Switching off drops what is in the text view, such as an unsent "3/". The delegate is
    // dropped too, so a later post does not run on as a chain.
    state->updateText("");
    m_textView->setText("");
    state->reset();
    state->setPostDelegate(nullptr);
    updateTextLengthView();
}

// ---- The posting account's picture ----

class QMBRComposeProfileDelegate final : public QMBRTwitterUserClientDelegate {
public:
    // Weak, so that a look-up answered after the composer has closed does nothing.
    std::weak_ptr<QMBRTweetPostViewController> screen;
    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override {
        if (auto s = screen.lock()) s->twitterUserClientSucceededUsers(client.users());
    }
    // The composer keeps the placeholder picture; posting does not depend on it.
    void twitterUserClientFailed(QMBRTwitterUserClient&) override {}
};

void QMBRTweetPostViewController::getUserInfo(const std::string& screenName) {
    // Without a name or an idle client the look-up is quietly left out, and the default picture
    // stays.
    if (screenName.empty()) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    if (!client) return;
    if (!m_profileDelegate) {
        m_profileDelegate = std::make_shared<QMBRComposeProfileDelegate>();
        m_profileDelegate->screen = self();
    }
    client->setDelegate(m_profileDelegate);
    // Kept so that the destructor can find the client and cancel a look-up still running.
    m_profileClient = client;
    client->getUserInfoForScreenName(screenName);
}

void QMBRTweetPostViewController::twitterUserClientSucceededUsers(const std::vector<std::shared_ptr<QMBRUser>>& users) {
    if (users.empty() || !users.front()) return;
    m_selectedUser = users.front();
    const QMBRUser& user = *m_selectedUser;
    if (m_iconview) {
        // Ends the wait for an earlier picture, so one arriving late cannot replace the picture of
        // the user shown now.
        m_iconObserver = kit::Token();
        m_iconview->setImage(QMBRIconRepository::defaultIcon());
        const std::string url = user.profile_image_url();
        if (auto container = url.empty() ? nullptr : QMBRIconRepository::instance().iconContainerForURL(url)) {
            // A picture already loaded is shown at once; otherwise the default icon stays until
            // the repository announces the wanted one.
            if (auto image = container->iconImage()) {
                m_iconview->setImage(image);
            } else {
                std::weak_ptr<kit::ImageView> view = m_iconview;
                std::weak_ptr<QMBRIconContainer> wanted = container;
                m_iconObserver = QMBRIconRepository::addObserver(
                    this, [view, wanted](const std::shared_ptr<QMBRIconContainer>& c) {
                        auto v = view.lock();
                        // The observer is told about other pictures too, so the container is
                        // compared with the one asked for. If that one or the view is gone, the
                        // notice is ignored.
                        if (!v || c != wanted.lock() || !c->iconImage()) return;
                        v->setImage(c->iconImage());
                    });
            }
        }
    }
    // Saved whether or not a picture could be shown, so the stored account follows the latest
    // name, counts and image addresses.
    QMBRAccountsTable::Profile profile;
    profile.screenName = user.screen_name();
    profile.photoUrl = user.profile_image_url();
    profile.userId = user.user_id();
    profile.bannerUrl = user.banner_url();
    profile.followers = user.followers_count();
    profile.following = user.friends_count();
    profile.fullName = user.name();
    QMBRAccountsTable::updateProfile(profile);
}
