#include "compose/QMBRTweetPostViewController.h"

#include <cstdio>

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
#include "kit/ui/KeyCommand.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/View.h"
#include "model/QMBRAccount.h"
#include "model/QMBRColors.h"
#include "model/QMBRFonts.h"
#include "model/QMBRMessage.h"
#include "net/QMBRToastSink.h"

namespace {

constexpr double kToolbarHeight = 44;
constexpr double kProgressHeight = 5;

struct OpenComposer {
    std::shared_ptr<kit::NavigationController> navigation;
    std::weak_ptr<QMBRTweetPostViewController> screen;
};

OpenComposer& open() {
    static OpenComposer composer;
    return composer;
}

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

std::string currentAccountId() { return std::to_string(defaults().integerForKey("accountId")); }

int32_t linkLengthDefault(const char* key, int32_t fallback) {
    if (defaults().objectForKey(key).isNull()) return fallback;
    const int64_t v = defaults().integerForKey(key);
    return v > 0 ? int32_t(v) : fallback;
}

kit::Color barBlue() { return kit::Color::rgb8(78, 171, 243); }

// The root view lays the screen out whenever its size changes.
class ComposeRootView final : public kit::View {
public:
    std::function<void()> onLayout;
    void layoutSubviews() override {
        kit::View::layoutSubviews();
        if (onLayout) onLayout();
    }
};

// Closes any open composer and keeps the new one as the open one.
std::shared_ptr<kit::NavigationController> adopt(const std::shared_ptr<QMBRTweetPostViewController>& screen) {
    QMBRTweetPostViewController::dismiss();
    kit::NotificationCenter::defaultCenter().post(QMBRTweetPostViewController::kStreamSuspend);
    auto navigation = kit::NavigationController::initWithRootViewController(screen);
    open() = {navigation, screen};
    return navigation;
}

}  // namespace

std::shared_ptr<kit::ViewController> makeComposeScreen(const QMBRComposeRequest& request) {
    auto state = QMBRTwitterPost::shardInstance();
    switch (request.mode) {
    case QMBRComposeRequest::Mode::New:
        // A fresh tweet answers nothing, but an unsent text (kept across restarts) stays unless the
        // opener brings its own.
        state->resetDM();
        state->setReplyMessage(nullptr);
        state->setAttachmentUrl("");
        if (!request.text.empty()) state->updateText(request.text);
        break;
    case QMBRComposeRequest::Mode::Reply:
        state->createReplyPostWithReplyMessage(request.text, request.message);
        break;
    case QMBRComposeRequest::Mode::Quote:
        state->createRetweetWithCommentPostWithMessage(request.message ? request.message->statusId() : std::string(),
                                                       request.message);
        break;
    case QMBRComposeRequest::Mode::Edit:
        state->editPost(request.message);
        state->updateText(request.text.empty() && request.message ? request.message->text() : request.text);
        break;
    case QMBRComposeRequest::Mode::DM: state->createDMPostWithReplyMessage(request.screenName, request.message); break;
    }
    auto screen = std::make_shared<QMBRTweetPostViewController>();
    if (request.mode == QMBRComposeRequest::Mode::Quote) screen->setHiddenLink(request.quoteLink);
    if (!request.accountId.empty()) screen->setUserArray({request.accountId});
    return adopt(screen);
}

// ---- Class-wide ----

std::shared_ptr<QMBRTweetPostViewController> QMBRTweetPostViewController::present(
    const std::shared_ptr<kit::ViewController>& presenter, bool buffer, const std::string& link) {
    auto screen = std::make_shared<QMBRTweetPostViewController>();
    screen->setBufferMode(buffer);
    screen->setHiddenLink(link);
    auto navigation = adopt(screen);
    if (presenter) presenter->presentViewController(navigation, true);
    return screen;
}

void QMBRTweetPostViewController::dismiss() {
    kit::NotificationCenter::defaultCenter().post(kStreamResume);
    auto navigation = std::move(open().navigation);
    open() = {};
    if (navigation && navigation->presentingViewController()) navigation->dismissViewControllerAnimated(true);
}

bool QMBRTweetPostViewController::active() { return open().navigation != nullptr; }

std::shared_ptr<QMBRTweetPostViewController> QMBRTweetPostViewController::current() { return open().screen.lock(); }

QMBRTweetPostViewController::QMBRTweetPostViewController() = default;

double QMBRTweetPostViewController::textFontSize() {
    static constexpr double kSizes[] = {12, 13, 14, 15, 16, 18, 20, 22};
    const int64_t choice = defaults().integerForKey("composeFontSize");
    return choice >= 0 && choice < 8 ? kSizes[choice] : 16;
}

kit::Font QMBRTweetPostViewController::textFont() {
    const double size = textFontSize();
    return QMBRFonts::sharedInstance().fontOfSize(int32_t(size)).value_or(kit::Font::systemFont(size));
}

std::shared_ptr<QMBRTweetPostViewController> QMBRTweetPostViewController::self() {
    return std::static_pointer_cast<QMBRTweetPostViewController>(shared_from_this());
}

// The compose state holds its delegate weakly, so nothing points at a closed screen.
QMBRTweetPostViewController::~QMBRTweetPostViewController() = default;

// ---- Life cycle ----

void QMBRTweetPostViewController::loadView() {
    auto root = std::make_shared<ComposeRootView>();
    root->setFrame(kit::Rect(0, 0, 540, 620));
    setView(root);
}

void QMBRTweetPostViewController::viewDidLoad() {
    auto state = QMBRTwitterPost::shardInstance();
    m_isDM = state->isNewDirectMessage();
    m_linkLength = linkLengthDefault("tcoLength", 22);
    m_linkSLength = linkLengthDefault("tcoSLength", 23);
    const auto& colors = QMBRColors::instance();
    view()->setBackgroundColor(colors.scrollViewBackground());

    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    m_textView = kit::TextView::make();
    m_textView->setFont(textFont());
    m_textView->setTextColor(colors.textForground());
    m_textView->setBackgroundColor(colors.oddBackground());
    m_textView->setDelegate(std::static_pointer_cast<kit::TextViewDelegate>(self()));
    view()->addSubview(m_textView);

    m_textView->setTextContainerInset({8, 8, 8, 8});
    m_toolbar = kit::Toolbar::make();
    m_toolbar->setBackgroundColor(colors.themeIsDark() ? colors.navBarBackgroundColor().value_or(kit::Color::gray(0.1))
                                                       : kit::Color::gray(0.96));
    view()->addSubview(m_toolbar);
    m_textLengthView = kit::Label::make(kit::Rect(0, 0, 60, kToolbarHeight));
    m_textLengthView->setFont(kit::Font::boldSystemFont(15));
    m_textLengthView->setTextAlignment(kit::TextAlignment::Right);
    auto drafts = kit::BarButtonItem::withTitle("Drafts", kit::BarButtonItemStyle::Plain, [weak](auto&) {
        if (auto self = weak.lock()) self->draftButtonPushed();
    });
    auto hashtags = kit::BarButtonItem::withTitle("#", kit::BarButtonItemStyle::Plain, [weak](auto&) {
        if (auto self = weak.lock()) self->actionButtonPushed();
    });
    std::static_pointer_cast<kit::Toolbar>(m_toolbar)->setItems(
        {drafts, hashtags, kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::FlexibleSpace),
         kit::BarButtonItem::withCustomView(m_textLengthView)});
    m_progressBar = kit::ProgressView::make();
    m_progressBar->setProgressTintColor(barBlue());
    m_progressBar->setUserInteractionEnabled(false);
    view()->addSubview(m_progressBar);
    if (m_isDM) {
        m_textLengthView->setAlpha(0);
        m_progressBar->setAlpha(0);
    }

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
    m_sendButton->setEnabled(false);
    navigationItem().setRightBarButtonItem(m_sendButton);

    m_overlay = std::make_shared<kit::View>();
    m_overlay->setBackgroundColor(kit::Color::gray(0, 0.55));
    m_overlay->setHidden(true);  // blocks touches while shown
    m_overlayLabel = kit::Label::make();
    m_overlayLabel->setTextColor(kit::Color::whiteColor());
    m_overlayLabel->setFont(kit::Font::boldSystemFont(17));
    m_overlayLabel->setTextAlignment(kit::TextAlignment::Center);
    m_overlay->addSubview(m_overlayLabel);
    view()->addSubview(m_overlay);

    static_cast<ComposeRootView&>(*view()).onLayout = [weak] {
        if (auto self = weak.lock()) self->layout();
    };
    layout();
    setMaxTextLength();
    updateTextLengthView();
}

void QMBRTweetPostViewController::layout() {
    const kit::Rect b = view()->bounds();
    m_toolbar->setFrame(kit::Rect(0, 0, b.size.width, kToolbarHeight));
    m_progressBar->setFrame(kit::Rect(0, 0, b.size.width, kProgressHeight));
    m_textView->setFrame(kit::Rect(0, kToolbarHeight, b.size.width, b.size.height - kToolbarHeight));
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
    if (state->text().starts_with("RT @")) {
        // A retweet-style text gets room for a comment in front, with the cursor there.
        state->updateText(" " + state->text());
        m_textView->setText(state->text());
        m_textView->setSelectedRange({0, 0});
    } else {
        m_textView->setText(state->text());
    }
    updateTextLengthView();
}

void QMBRTweetPostViewController::viewDidAppear(bool) {
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    m_tweetSentObserver = kit::NotificationCenter::defaultCenter().addObserver(
        this, QMBRTwitterPost::kTweetSentNotification, [weak](const kit::Notification&) {
            if (auto self = weak.lock()) self->clearButtonPushed();
        });
    m_textView->becomeFirstResponder();
}

void QMBRTweetPostViewController::viewWillDisappear(bool) {
    QMBRTwitterPost::shardInstance()->updateText(m_textView->text());
    m_textView->resignFirstResponder();
    m_tweetSentObserver = {};
}

std::vector<kit::KeyCommand> QMBRTweetPostViewController::keyCommands() {
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    return {kit::KeyCommand{"\r", kit::KeyModifierCommand, "Send Tweet", [weak] {
                                auto self = weak.lock();
                                if (self && self->m_sendButton->isEnabled()) self->sendButtonPushed();
                            }}};
}

void QMBRTweetPostViewController::textViewDidChange(kit::TextView& textView) {
    // The state follows every edit (its backup waits for a pause), so a text that turns into a direct
    // message changes the limit at once.
    QMBRTwitterPost::shardInstance()->updateText(textView.text());
    updateTextLengthView();
}

// ---- Counting ----

void QMBRTweetPostViewController::setMaxTextLength() {
    m_maxTextLength = 140;
    const std::string footer = QMBRAccount::sharedInstance().footer().value_or("");
    if (!footer.empty() && !QMBRTwitterPost::shardInstance()->isDirectMessage()) {
        m_maxTextLength = 139 - int32_t(kit::utf16::length(footer));
    }
}

void QMBRTweetPostViewController::updateTextLengthView() {
    setMaxTextLength();
    const std::string& text = m_textView->text();
    m_sendButton->setEnabled(!text.empty() || !m_mediaArray.empty());
    const int32_t count = QMBRTweetLength::length(text, m_linkLength, m_linkSLength);
    m_textLengthView->setText(std::to_string(m_maxTextLength - count));
    kit::Color counter = kit::Color::blackColor();
    kit::Color bar = barBlue();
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
    m_progressBar->setProgress(m_maxTextLength > 0 ? float(count) / float(m_maxTextLength) : 1.0f);
}

// ---- Overlay ----

void QMBRTweetPostViewController::showHud(const std::string& text) {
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
    m_textView->resignFirstResponder();
    const int32_t left = std::stoi(m_textLengthView->text());
    const bool newDM = QMBRTwitterPost::shardInstance()->isNewDirectMessage();
    const bool hasSchedule = m_schedule.has_value();
    const bool scheduleText = hasSchedule && !m_schedule->empty();
    if (left >= 0 || newDM) {
        if (hasSchedule && !m_placeId.empty()) {
            alert("Places", "Scheduled Tweets cannot use geolocation places");
            return;
        }
        postTweet();
        return;
    }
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
    const std::string me = currentAccountId();
    const bool currentOnly = m_userArray.empty() || (m_userArray.size() == 1 && m_userArray[0] == me);
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    if (currentOnly) {
        sheet->addAction({"Split Tweets", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                              if (auto self = weak.lock()) self->splitTweets();
                          }});
    }
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    sheet->setTitle("Message must be less than 140 characters\n\nNote: if your account is protected your tweet may be "
                    "publicly available");
    presentViewController(sheet, true);
}

std::string QMBRTweetPostViewController::numberedPart(int32_t number, const std::string& part) const {
    if (defaults().integerForKey("splitFormat") == 1) return std::to_string(number) + "/" + part;
    return part + " (part " + std::to_string(number) + ")";
}

void QMBRTweetPostViewController::splitTweets() {
    const std::string text = m_textView->text();
    std::vector<std::string> words;
    size_t start = 0;
    while (true) {
        const size_t space = text.find(' ', start);
        words.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    // Leading mentions are repeated at the start of every later part.
    std::string prefix;
    for (size_t i = 0; i < words.size() && words[i].size() > 1 && words[i][0] == '@'; ++i) {
        prefix += (prefix.empty() ? "" : " ") + words[i];
    }
    if (!m_userArray.empty()) m_userArray = {currentAccountId()};
    m_tweetParts.clear();
    const int64_t budget = (defaults().integerForKey("splitFormat") == 1 ? 135 : 120) - int64_t(kit::utf16::length(prefix));
    if (budget < -1) {
        alert("Split Tweets", "There are too many mentions to split the Tweet");
        return;
    }
    std::string current;
    auto close = [&] {
        m_tweetParts.push_back(!prefix.empty() && !m_tweetParts.empty() ? prefix + " " + current : current);
        current.clear();
    };
    for (const auto& word : words) {
        if (!current.empty() &&
            int64_t(kit::utf16::length(current) + 1 + kit::utf16::length(word)) > budget + 1) {
            close();
        }
        current = current.empty() ? word : current + " " + word;
    }
    if (!current.empty()) close();
    if (m_tweetParts.empty()) return;

    auto state = QMBRTwitterPost::shardInstance();
    ++m_partCount;
    const std::string first = numberedPart(m_partCount, m_tweetParts.front());
    state->updateText(first);
    if (!state->getReplyId().empty() && !m_excludeReplyUserIds.empty()) {
        std::string joined;
        for (const auto& id : m_excludeReplyUserIds) joined += (joined.empty() ? "" : ",") + id;
        state->setExcludeReplyUserIds(joined);
    }
    m_textView->setText(first);
    m_tweetParts.erase(m_tweetParts.begin());
    state->setPostDelegate(std::shared_ptr<QMBRTwitterClientDelegate>(self()));
    showHud("Splitting tweets");
    state->post();
}

void QMBRTweetPostViewController::postTweet() {
    auto keep = shared_from_this();
    auto state = QMBRTwitterPost::shardInstance();
    if (m_isDM && !state->isNewDirectMessage()) state->setDM(true);
    m_textView->resignFirstResponder();
    if (m_userArray.empty()) m_userArray.push_back(currentAccountId());
    const std::string account = m_userArray.front();
    state->updateText(m_textView->text());

    if (m_schedule && !m_schedule->empty()) {
        state->setPostDelegate(nullptr);
        state->setUserIdentifier("");
        saveAnyHashTags();
        state->postWithSchedule(*m_schedule);
    } else {
        saveAnyHashTags();
        if (m_userArray.size() < 2) {
            state->setPostDelegate(nullptr);
            dismissHud();
        } else {
            state->setPostDelegate(std::shared_ptr<QMBRTwitterClientDelegate>(self()));
            showHud("Sending tweets " + std::to_string(m_userArray.size()));
        }
        if (!m_mediaArray.empty()) state->setMedia(m_mediaArray);
        if (!m_hiddenLink.empty()) state->setAttachmentUrl(m_hiddenLink);
        if (!state->getReplyId().empty() && !m_excludeReplyUserIds.empty()) {
            std::string joined;
            for (const auto& id : m_excludeReplyUserIds) joined += (joined.empty() ? "" : ",") + id;
            state->setExcludeReplyUserIds(joined);
        }
        state->setUserIdentifier(account);
        state->post();
    }
    if (m_userArray.size() == 1) dismiss();
}

void QMBRTweetPostViewController::saveAnyHashTags() {
    const std::string& text = QMBRTwitterPost::shardInstance()->text();
    auto store = QMBRHashtagViewController::initWithStyle(kit::TableViewStyle::Plain);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '#') continue;
        size_t e = i + 1;
        while (e < text.size() && !std::isspace(static_cast<unsigned char>(text[e]))) ++e;
        if (e > i + 1) store->addHashTag(text.substr(i, e - i));
        i = e - 1;
    }
}

// ---- Chained results ----

void QMBRTweetPostViewController::twitterClientSucceededMessages(const Client& client,
                                                                 const std::optional<Messages>& messages) {
    auto keep = self();
    m_answeredClient = client.get();
    if (!m_userArray.empty()) m_userArray.erase(m_userArray.begin());
    auto state = QMBRTwitterPost::shardInstance();
    if (!m_tweetParts.empty()) {
        ++m_partCount;
        const std::string part = m_tweetParts.front();
        const std::string text = numberedPart(m_partCount, part);
        state->updateText(text);
        m_textView->setText(text);
        const bool last = m_tweetParts.size() == 1;
        state->setPostDelegate(last ? nullptr : std::shared_ptr<QMBRTwitterClientDelegate>(keep));
        // Each part answers the one before it.
        state->setReplyMessage(messages && messages->size() == 1 ? messages->front() : nullptr);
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

void QMBRTweetPostViewController::twitterClientFailed(const Client& client) {
    m_answeredClient = client.get();
    chainFailed();
}

void QMBRTweetPostViewController::twitterClientFailedWithError(const Client& client, const std::string&) {
    m_answeredClient = client.get();
    chainFailed();
}

void QMBRTweetPostViewController::twitterClientEnd(const Client& client) {
    // An error status ends the request without an answer (the client has shown its own toast): the
    // overlay must not stay up over a screen that can no longer be used.
    if (m_answeredClient == client.get()) {
        m_answeredClient = nullptr;  // the pool may lend this client again for the next post
        return;
    }
    dismissHud();
}

// ---- Closing and sub-screens ----

void QMBRTweetPostViewController::closeButtonPushed() {
    auto state = QMBRTwitterPost::shardInstance();
    const bool newDM = state->isNewDirectMessage();
    auto discard = [](QMBRTweetPostViewController& screen) {
        auto post = QMBRTwitterPost::shardInstance();
        if (post->isNewDirectMessage()) post->resetDM();
        screen.m_textView->setText("");
        post->updateText("");
        post->reset();
        screen.m_textView->resignFirstResponder();
        dismiss();
    };
    if (m_textView->text().empty() && !newDM) {
        discard(*this);
        return;
    }
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    auto sheet = kit::AlertController::make("Save Tweet", "", kit::AlertControllerStyle::ActionSheet);
    if (!newDM) {
        sheet->addAction({"Save Draft", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                              if (auto s = weak.lock()) s->saveDraftAndClose();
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
    if (m_textView) m_textView->setText("");
    state->updateText("");
    state->reset();
    m_schedule.reset();
    m_mediaArray.clear();
    m_tweetParts.clear();
    m_partCount = 0;
    if (!m_textView) return;
    setTitle("Compose");
    updateTextLengthView();
    m_textView->becomeFirstResponder();
}

void QMBRTweetPostViewController::saveDraftAndClose() {
    if (!QMBRTwitterPost::shardInstance()->isNewDirectMessage()) {
        auto store = QMBRDraftsViewController::initWithStyle(kit::TableViewStyle::Plain);
        store->saveDraft(m_textView->text(),
                         m_hiddenLink.empty() ? std::nullopt : std::optional<std::string>(m_hiddenLink));
    }
    clearButtonPushed();
    dismiss();
}

void QMBRTweetPostViewController::draftButtonPushed() {
    auto list = QMBRDraftsViewController::initWithStyle(kit::TableViewStyle::Plain);
    list->setPostViewController(self());
    auto navigation = kit::NavigationController::initWithRootViewController(list);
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
    m_menuDelay = kit::RunLoop::main().after(0.5, [weak] {
        auto me = weak.lock();
        if (!me) return;
        auto sheet = kit::AlertController::make("Schedule Tweets", "", kit::AlertControllerStyle::ActionSheet);
        if (!me->m_schedule || me->m_schedule->empty()) {
            sheet->addAction({"Schedule with Corvana", kit::AlertActionStyle::Default, [weak](auto&) {
                                  if (auto s = weak.lock()) s->addScheduleButton();
                              }});
        } else {
            sheet->addAction({"Remove Schedule", kit::AlertActionStyle::Default, [weak](auto&) {
                                  if (auto s = weak.lock()) s->m_schedule.reset();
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
    m_hiddenLink = hiddenLink;
    QMBRTwitterPost::shardInstance()->updateText(body);
    updateTextLengthView();
}
