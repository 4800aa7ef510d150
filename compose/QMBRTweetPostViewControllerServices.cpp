// The compose screen's helpers that reach other services: the people pickers and the direct-message
// recipient check, the song line with its store link, the long-tweet service, the posting queue, and
// the collection and link tweet that can close a thread.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cells/QMBRMenu.h"
#include "services/CorvanaScreenFactory.h"
#include "compose/QMBRComposeAutocomplete.h"
#include "compose/QMBRTweetPostView.h"
#include "compose/QMBRTweetPostViewController.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/system/NowPlaying.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Singletons.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/TextField.h"
#include "net/DMOAuthHttpClient.h"
#include "model/QMBRAccount.h"
#include "model/QMBRMessage.h"
#include "net/BufferClient.h"
#include "people/QMBRContactsViewController.h"
#include "people/QMBRUserLookupViewController.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRServiceHosts.h"
#include "net/QMBRShortenerClient.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"
#include "net/TwitLongerClient.h"

namespace {

using Composer = QMBRTweetPostViewController;

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// One http(s) URL and nothing else (surrounding white space aside), or empty: whatever else a
// shortener answers must not land in the tweet.
std::string oneLink(const std::string& body) {
    const size_t b = body.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const std::string url = body.substr(b, body.find_last_not_of(" \t\r\n") - b + 1);
    if (!url.starts_with("http://") && !url.starts_with("https://")) return {};
    if (url.size() <= url.find("://") + 3) return {};
    // The characters are read as unsigned, so bytes of 0x80 and above, as in UTF-8 text, are not
    // negative and pass the <= 0x20 test. A space or line break inside the answer fails it, which
    // rules out a sentence that merely begins with a link.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f || c == '<' || c == '>' || c == '"') return {};
    }
    return url;
}

// The clients hold their delegates; these hold the screen weakly and hand each answer on.
struct SongLink final : QMBRShortenerClientDelegate {
    std::weak_ptr<Composer> screen;
    // All three are filled in before the request starts, because the answer carries neither the
    // song nor the artist, and longLink is what goes into the tweet when no short link comes.
    std::string title, artist, longLink;
    // Both outcomes end here. An empty link, from a failure or from a reply that oneLink turned
    // down, falls back to the long one, so the song line is still added and appendSongLine takes
    // the overlay down. With the screen gone, nothing happens.
    void finish(const std::string& link) {
        if (auto s = screen.lock()) s->appendSongLine(title, artist, link.empty() ? longLink : link);
    }
    void shortenerClientSucceededWithURLOriginalUrl(QMBRShortenerClient&, const std::string& reply,
                                                    const std::optional<std::string>&) override {
        finish(oneLink(reply));
    }
    void shortenerClientFailedWithError(QMBRShortenerClient&, const std::string&) override { finish({}); }
};

struct LongTweet final : TwitLongerClientDelegate {
    std::weak_ptr<Composer> screen;
    void twitLongerClientDidPostReturnText(TwitLongerClient&, const std::string& text) override {
        if (auto s = screen.lock()) s->twitLongerDidPost(text);
    }
    void twitLongerClientDidFailErrorDetail(TwitLongerClient&, const std::string& title,
                                            const std::string& detail) override {
        if (auto s = screen.lock()) s->twitLongerDidFail(title, detail);
    }
};

struct QueueAnswer final : BufferClientDelegate {
    std::weak_ptr<Composer> screen;
    void bufferClientSucceeded(BufferClient&) override {
        if (auto s = screen.lock()) s->bufferSucceeded();
    }
    void bufferClientFailed(BufferClient&) override {
        if (auto s = screen.lock()) s->bufferFailed();
    }
};

}  // namespace

// ---- People ----

namespace {

// The composer opened to ask for a recipient first; it asks on its first appearance only. The
// request is pending while the new screen is being presented (it may appear at once) and then
// belongs to that screen.
struct DMPickerRequest {
    // True only between the start of presentWithDMPicker and either the first appearance or the
    // return of present. While it is set, whichever composer appears first takes the request, as
    // its address is not known yet.
    bool pending = false;
    std::weak_ptr<QMBRTweetPostViewController> screen;
};

// There is one request for the whole process, so a newer one replaces one that no screen has taken
// yet.
DMPickerRequest& dmPickerRequest() {
    static DMPickerRequest request;
    return request;
}

}  // namespace

std::shared_ptr<QMBRTweetPostViewController> QMBRTweetPostViewController::presentWithDMPicker(
    const std::shared_ptr<kit::ViewController>& presenter) {
    // Set before present, since the screen may appear inside that call and openDMPickerOnce must
    // already find the request.
    dmPickerRequest() = {true, {}};
    auto screen = present(presenter, false, "");
    // Still pending means the screen has not appeared yet, so the request is tied to it. If it did
    // appear during present, openDMPickerOnce has cleared the request, and setting it again would
    // ask a second time.
    if (dmPickerRequest().pending) dmPickerRequest() = {false, screen};
    return screen;
}

// For a screen the caller has already built: the request names it from the start and pending stays
// false, so another composer that appears first does not take it.
void QMBRTweetPostViewController::pickRecipientOnAppearance(const std::shared_ptr<QMBRTweetPostViewController>& screen) {
    dmPickerRequest() = {false, screen};
}

void QMBRTweetPostViewController::openDMPickerOnce() {
    auto& request = dmPickerRequest();
    // Without a pending request the screen must be the very one named. An expired or empty weak
    // pointer gives null, which never equals this, so an ordinary composer returns here.
    if (!request.pending && request.screen.lock().get() != this) return;
    // Cleared before the picker opens: the composer can appear again when the picker closes, and a
    // request still standing would open it once more.
    request = {};
    contactDMButtonPushed();
}

void QMBRTweetPostViewController::contactDMButtonPushed() {
    m_textView->resignFirstResponder();
    CorvanaScreenFactory::present(*this, kPeopleScreen,
                                  kit::Value(kit::Value::Dictionary{{"composer", kit::Value::object(self())},
                                                                    {"dm", kit::Value(true)}}));
}

// Opens the same people screen as the direct-message button, but half a second later. The token is
// kept in m_menuDelay, which other delayed steps such as askForThreadLink also write to, so only
// the latest one is held there.
void QMBRTweetPostViewController::contactFindButtonPushed() {
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    m_menuDelay = kit::RunLoop::main().after(0.5, [weak] {
        if (auto s = weak.lock()) s->openFeature(kPeopleScreen);
    });
}

// The end of a picker and the end of the background loader both arrive here, told apart by the
// text: "" reloads the candidates, a name with isDM turns the tweet into a direct message, and
// other text is inserted. Each case ends with the keyboard focus back in the text.
void QMBRTweetPostViewController::contactViewControllerDidDisappearIsDM(const std::string& text, bool isDM) {
    auto state = QMBRTwitterPost::shardInstance();
    if (text.empty()) {
        // Nothing picked, or the contacts loader has written the archive: the candidates are read
        // again.
        m_tweetPostView->autocomplete()->reloadAutocomplete();
    } else if (isDM) {
        // The text typed so far stays; it becomes the message to the new recipient.
        state->createDMPostReset(text, false);
        // The shared state has been switched to the direct message by now. The steps below depend
        // on that: the toolbar and counter are rebuilt for the new kind of post, and
        // checkRecipient reads the recipient from the state, not from an argument.
        m_isDM = true;
        setTitle("Direct Message");
        loadToolbar();
        // The counter and progress bar are made transparent, not removed, so
        // publicReplyToRecipient can bring them back by setting the alpha to 1.
        m_textLengthView->setAlpha(0);
        m_progressBar->setAlpha(0);
        updateTextLengthView();
        updateViewColors();
        checkRecipient();
    } else {
        // The added space separates the mention from whatever is typed next: "@ann" goes in as
        // "@ann ".
        insertAtCursor(text + " ");
    }
    m_textView->becomeFirstResponder();
}

namespace {

// The background contacts loader answers whoever it was given, held weakly; this hands its end to
// the composer.
struct ContactsLoaderAnswer final : QMBRContactsViewControllerDelegate {
    std::weak_ptr<QMBRTweetPostViewController> composer;
    void contactViewControllerDidDisappearIsDM(const std::string& text, bool isDM) override {
        if (auto c = composer.lock()) c->contactViewControllerDidDisappearIsDM(text, isDM);
    }
};

}  // namespace

void QMBRTweetPostViewController::refreshFollowing() {
    auto sheet = kit::AlertController::make("Contact Autocomplete", "", kit::AlertControllerStyle::ActionSheet);
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    sheet->addAction({"Refresh Following", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                          if (auto s = weak.lock()) s->populateAutocompleteInBackground();
                      }});
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    // The sheet is anchored to the toolbar when there is one; before the toolbar is built it is
    // presented without an anchor.
    if (m_toolbar) {
        sheet->popoverPresentation().sourceView = m_toolbar;
        sheet->popoverPresentation().sourceRect = m_toolbar->bounds();
    }
    presentViewController(sheet, true);
}

namespace {

// The one background contacts loader. It is kept here rather than by the screen that started it:
// it goes on paging after that screen closes, so the next one finds the archive complete. A new
// home ends it (its pages would land in the new home's archive).
struct BackgroundContactsLoader {
    // Held weakly, so the slot does not prolong the loader's life. A finished loader that has been
    // released simply reads as null, and no one has to clear the slot.
    std::weak_ptr<QMBRContactsViewController> loader;
    std::shared_ptr<ContactsLoaderAnswer> answer;  // the loader holds it weakly
};

BackgroundContactsLoader& backgroundContactsSlot() {
    static BackgroundContactsLoader slot;
    // Registered once, on the first use of the slot. The handler calls this function again, which
    // is fine because it runs at a later reset and not while this static is being set up.
    static const bool registered = (kit::singletons::registerReset("compose background contacts loader", [] {
                                        // The slot is emptied before the loader is cancelled, so
                                        // code that runs during the cancelling already finds no
                                        // loader and no answer in it.
                                        auto ended = std::exchange(backgroundContactsSlot(), {});
                                        if (auto loader = ended.loader.lock()) loader->cancelLoading();
                                    }),
                                    true);
    (void)registered;
    return slot;
}

}  // namespace

void QMBRTweetPostViewController::populateAutocompleteInBackground() {
    // Without a signed-in name there is no following list to ask for.
    if (QMBRAccount::sharedInstance().screenName().empty()) return;
    auto& slot = backgroundContactsSlot();
    // The old loader is stopped before its answer object is replaced, so two loaders do not write
    // the contacts archive side by side.
    if (auto running = slot.loader.lock()) running->cancelLoading();
    // The slot has to own this object: the loader refers to it weakly, and without an owner it
    // would be gone when this method returns. It in turn holds the composer weakly, so a long load
    // does not keep a closed screen alive.
    slot.answer = std::make_shared<ContactsLoaderAnswer>();
    slot.answer->composer = self();
    // A picker that is never shown: it pages through the following list into the archive, then
    // reports an empty pick.
    auto loader = QMBRContactsViewController::init();
    loader->setIsModal(true);
    loader->setDisplayType(QMBRContactsViewController::Following);
    loader->setIsFF(false);
    loader->setPostViewController(slot.answer);
    slot.loader = loader;
    // Comes last, after the list type and the receiver of the answer are set, since loading starts
    // here.
    loader->beginCaching();
}

std::shared_ptr<QMBRContactsViewController> QMBRTweetPostViewController::backgroundContactsLoader() {
    auto loader = backgroundContactsSlot().loader.lock();
    // A loader that still exists but has stopped paging counts as none, so a caller that gets null
    // is free to start a new one.
    return loader && loader->isLoading() ? loader : nullptr;
}

void QMBRTweetPostViewController::populateAutocompleteUnlessLoading() {
    if (!backgroundContactsLoader()) {
        populateAutocompleteInBackground();
        return;
    }
    // Only the receiver is changed; the paging goes on untouched. The answer is there whenever a
    // loader is, because populateAutocompleteInBackground sets both and the reset handler clears
    // both.
    backgroundContactsSlot().answer->composer = self();
}

void QMBRTweetPostViewController::showReplyUsers() {
    auto state = QMBRTwitterPost::shardInstance();
    // The list is built from the tweet being answered, so for a new tweet or a direct message
    // without one there is nothing to choose from.
    const auto replied = state->replyMessage();
    if (!replied) return;
    std::vector<std::string> names = QMBRUserLookupViewController::mentionedScreenNames(replied->text());
    // The author is added after the people mentioned. A reply to ann's "hi @bob" offers bob and
    // ann. Duplicates are not removed here.
    names.push_back(replied->screenName());
    // For a retweet this is the author of the original tweet, while the name added above is that
    // of the replied message itself. Both the id and the retweeted message must be present, else
    // the message's own author is taken.
    const std::string ignoreReply =
        !replied->rtStatusId().empty() && replied->rt() ? replied->rt()->screenName() : replied->screenName();
    kit::Value::Array list;
    for (const auto& n : names) list.emplace_back(n);
    CorvanaScreenFactory::push(*this, kReplyUsersScreen,
                               kit::Value(kit::Value::Dictionary{{"composer", kit::Value::object(self())},
                                                                 {"screen_names", kit::Value(std::move(list))},
                                                                 {"ignore_reply", kit::Value(ignoreReply)},
                                                                 {"ignore_own", kit::Value(QMBRAccount::sharedInstance().screenName())}}));
}

void QMBRTweetPostViewController::updateExcludeUserIds(std::vector<std::string> ids) {
    // The new list replaces the old one as a whole, so ticking someone again in the chooser works
    // by their id being absent. The count passed on is the number of people left out, not of those
    // addressed.
    m_excludeReplyUserIds = std::move(ids);
    m_tweetPostView->updateReplyCount(int64_t(m_excludeReplyUserIds.size()));
}

// The answer arrives later through a weak reference: if the screen has closed by then, or the
// answer holds no values, no question is asked and the message stays as it is.
void QMBRTweetPostViewController::checkRecipient() {
    auto state = QMBRTwitterPost::shardInstance();
    if (state->messageTo().empty()) return;
    const auto encode = [](const std::string& v) { return kit::url::percentEncode(v, kit::url::CharacterSet::Unreserved); };
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    QMBRClientRequest::send<QMBRTwitterClient>(
        weak,
        [&](QMBRTwitterClient& client) {
            client.friendshipShow(encode(QMBRAccount::sharedInstance().screenName()), encode(state->messageTo()));
        },
        {.values = [weak](const std::vector<kit::Value>& answer) {
            if (auto s = weak.lock(); s && !answer.empty()) s->recipientCheckAnswered(answer.front());
        }});
}

// Accepts true, the integer 1 and the string "1", as the reply may carry the flag in any of these
// forms. Everything else, such as null, 0 or the string "true", leads to the alert.
void QMBRTweetPostViewController::recipientCheckAnswered(const kit::Value& canDm) {
    // Only a plain yes lets the message go without a question.
    const bool yes = (canDm.isBool() && canDm.toBool()) || (canDm.isInt() && canDm.toInt() == 1) ||
                     (canDm.isString() && canDm.string() == "1");
    if (yes) return;
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    auto a = kit::AlertController::make("Unable to Send",
                                        "You may not be able to send this user a Direct Message as they are not "
                                        "following you. Would you like to send a public reply instead?",
                                        kit::AlertControllerStyle::Alert);
    // Has no handler on purpose of the flow: the recipient and the text are left alone, and the
    // user can still press Send.
    a->addAction({"Try Anyway", kit::AlertActionStyle::Cancel, {}});
    a->addAction({"Public Reply", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                      if (auto s = weak.lock()) s->publicReplyToRecipient();
                  }});
    presentViewController(a, true);
}

void QMBRTweetPostViewController::publicReplyToRecipient() {
    auto state = QMBRTwitterPost::shardInstance();
    // The name is copied before clearButtonPushed, so the text built below does not depend on what
    // the clearing leaves in the shared state.
    const std::string name = state->messageTo();
    clearButtonPushed();
    const std::string text = "@" + name;
    m_textView->setText(text);
    // The text view and the shared state are separate copies, so a text set by code is written to
    // both. The toolbar, counter and colors are refreshed after that, in line with the post no
    // longer being a direct message.
    state->updateText(text);
    m_textLengthView->setAlpha(1);
    m_progressBar->setAlpha(1);
    loadToolbar();
    updateTextLengthView();
    updateViewColors();
}

// ---- Music ----

std::string QMBRTweetPostViewController::musicSearchLink(const std::string& title) {
    // The title is encoded down to unreserved characters, so a space, "&" or "#" in it cannot end
    // the search term early: "Hey You" becomes term=Hey%20You. The base can be replaced by a
    // deployment value.
    return kit::deployment::value("music.searchBase", "https://itunes.apple.com/search") +
           "?term=" + kit::url::percentEncode(title, kit::url::CharacterSet::Unreserved);
}

// Builds the text without touching the screen. The link stands last, so nothing of the song line
// runs into it.
std::string QMBRTweetPostViewController::nowPlayingText(const std::string& text, const std::string& title,
                                                        const std::string& artist, const std::string& link) {
    return text + "#NowPlaying " + title + " \U0001F3B6 " + artist + " \U0001F3B5 " + link;
}

// The player is asked through a callback, which may come after the screen has closed, hence the
// weak reference here and again in each menu entry.
void QMBRTweetPostViewController::musicButtonPushed() {
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    kit::NowPlayingSource::shared()->currentItem([weak](std::optional<kit::NowPlayingItem> item) {
        auto s = weak.lock();
        if (!s) return;
        if (!item) {
            s->openFeature(kMusicScreen);
            return;
        }
        QMBRMenu menu;
        menu.add("Now Playing", [weak] {
            if (auto me = weak.lock()) me->nowPlaying();
        });
        menu.add("Pick a Song", [weak] {
            if (auto me = weak.lock()) me->openFeature(kMusicScreen);
        });
        menu.present(*s, "Now Playing: " + item->title + " by " + item->artist);
    });
}

void QMBRTweetPostViewController::nowPlaying() {
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    // Asked again: the player may have stopped while the sheet was up.
    kit::NowPlayingSource::shared()->currentItem([weak](std::optional<kit::NowPlayingItem> item) {
        auto s = weak.lock();
        if (!s) return;
        if (!item) {
            s->alert("Music Error", "You must be playing a music track in your music app for this feature to work");
            return;
        }
        s->nowPlayingWithTitleArtist(item->title, item->artist);
    });
}

void QMBRTweetPostViewController::nowPlayingWithTitleArtist(const std::string& title, const std::string& artist) {
    // Saves what has been typed to the shared state before the wait for the short link begins.
    QMBRTwitterPost::shardInstance()->updateText(m_textView->text());
    const std::string link = musicSearchLink(title);
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRShortenerClient>();
    // With no idle client there is nothing to wait for, so the line goes in at once with the long
    // link. No overlay is up on this path, yet appendSongLine still calls dismissHud, which must
    // therefore accept that.
    if (!client) {
        appendSongLine(title, artist, link);
        return;
    }
    auto answer = std::make_shared<SongLink>();
    answer->screen = self();
    answer->title = title;
    answer->artist = artist;
    answer->longLink = link;
    client->setDelegate(answer);
    // The line goes in once the short link is known; the overlay keeps the text as it is meanwhile.
    showHud("Shortening links...");
    client->shortenAndAppend(link);
}

void QMBRTweetPostViewController::appendSongLine(const std::string& title, const std::string& artist,
                                                 const std::string& link) {
    dismissHud();
    // The text is read now and not when the button was pushed, so the line is added to what the
    // view holds at the moment the link arrives.
    const std::string text = nowPlayingText(m_textView->text(), title, artist, link);
    m_textView->setText(text);
    QMBRTwitterPost::shardInstance()->updateText(text);
    updateTextLengthView();
    // The text cannot be empty any more, whatever it was before, so sending is allowed.
    m_sendButton->setEnabled(true);
}

// ---- Long tweets ----

void QMBRTweetPostViewController::updateToTwitLonger() {
    m_textView->resignFirstResponder();
    // Shown before a client is looked for, so that the early failure below and a later one from
    // the service can both end in twitLongerDidFail, which takes the overlay down.
    showHud("Sending to Twitlonger...");
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<TwitLongerClient>();
    if (!client) {
        twitLongerDidFail("Network Error", "The long tweet could not be sent");
        return;
    }
    auto answer = std::make_shared<LongTweet>();
    answer->screen = self();
    client->setDelegate(answer);
    client->upload(m_textView->text());
}

// The short form returned by the service takes the place of the full text in the view and in the
// shared state. Both are updated before postTweet, which would otherwise send the over-long text.
void QMBRTweetPostViewController::twitLongerDidPost(const std::string& text) {
    m_textView->setText(text);
    dismissHud();
    QMBRTwitterPost::shardInstance()->updateText(text);
    updateTextLengthView();
    postTweet();
}

// The alert has a fixed title and shows the detail given. The text is not changed, so the user can
// try again or shorten it.
void QMBRTweetPostViewController::twitLongerDidFail(const std::string&, const std::string& detail) {
    dismissHud();
    alert("Network Error", detail);
}

// ---- Posting queue ----

bool QMBRTweetPostViewController::bufferAvailable(bool fromToolbar) const {
    // A reply or a direct message is refused before the account's sign-in is looked at, wherever
    // the question comes from. Thread mode counts only for the toolbar.
    auto state = QMBRTwitterPost::shardInstance();
    if (state->replyMessage() || state->isDirectMessage()) return false;
    if (fromToolbar && m_rodozevAdezoMode) return false;
    return BufferClient::myCustomAuth().canAuthorize();
}

void QMBRTweetPostViewController::setBuffer(bool on) {
    m_bufferMode = on;
    setTitle(on ? "Add to Buffer" : "Compose");
    // Only the text goes to the queue: no place, and no photo that Twitter itself would host.
    if (auto location = featureItem("Location")) location->setEnabled(!on);
    if (defaults().integerForKey("imageProvider") == 0) {
        if (auto media = featureItem("Attach Media")) media->setEnabled(!on);
    }
    // Dropped on both turning on and turning off, so a moment picked earlier for the scheduling
    // service does not carry over into the other mode.
    m_schedule.reset();
}

void QMBRTweetPostViewController::addToBuffer() {
    showHud("Adding to Buffer...");
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<BufferClient>();
    if (!client) {
        bufferFailed();
        return;
    }
    auto answer = std::make_shared<QueueAnswer>();
    answer->screen = self();
    client->setDelegate(answer);
    // The text comes from the shared state and not from the text view, so the state must be up to
    // date before this is called. The outcome returns through QueueAnswer.
    client->listProfiles(QMBRTwitterPost::shardInstance()->text());
}

void QMBRTweetPostViewController::bufferSucceeded() {
    // Holds the screen until the method ends: dismiss may let go of the last other reference while
    // this code is still running.
    auto keep = self();
    clearButtonPushed();
    dismissHud();
    if (auto sink = QMBRToastSink::shared()) sink->showInfo("Added to Buffer", std::nullopt);
    dismiss();
}

// Also reached straight from addToBuffer when no client is idle. The overlay goes first, then the
// alert comes up, and the composer stays open with its text.
void QMBRTweetPostViewController::bufferFailed() {
    dismissHud();
    auto a = kit::AlertController::make(
        "Error", "There was a problem adding to Buffer. Make sure you have linked this Twitter account with your Buffer account",
        kit::AlertControllerStyle::Alert);
    a->addAction({"Ok", kit::AlertActionStyle::Cancel, {}});
    presentViewController(a, true);
}

// ---- Thread link ----

void QMBRTweetPostViewController::askForThreadLink() {
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    m_menuDelay = kit::RunLoop::main().after(0.5, [weak] {
        auto me = weak.lock();
        if (!me) return;
        auto sheet = kit::AlertController::make("Would you like to post a link to your RodozevAdezo?", "",
                                                kit::AlertControllerStyle::ActionSheet);
        sheet->addAction({"Post RodozevAdezo Link", kit::AlertActionStyle::Default, [weak](const kit::AlertAction&) {
                              auto s = weak.lock();
                              if (!s) return;
                              // The name alert is put off by another half second instead of being
                              // presented from within the handler of the sheet. The screen is
                              // looked up again when the time is up.
                              s->m_menuDelay = kit::RunLoop::main().after(0.5, [weak] {
                                  if (auto t = weak.lock()) t->askThreadName();
                              });
                          }});
        sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
        me->presentViewController(sheet, true);
    });
}

void QMBRTweetPostViewController::askThreadName() {
    std::weak_ptr<QMBRTweetPostViewController> weak = self();
    auto a = kit::AlertController::make("RodozevAdezo name", "Give your RodozevAdezo a short name",
                                        kit::AlertControllerStyle::Alert);
    a->addTextFieldWithConfigurationHandler();
    // The alert owns its actions, so a handler holding the alert strongly would form a cycle and
    // neither would be freed. A weak pointer still lets the handler read the text field.
    std::weak_ptr<kit::AlertController> weakAlert = a;
    a->addAction({"Cancel", kit::AlertActionStyle::Cancel, [weak](const kit::AlertAction&) {
                      if (auto s = weak.lock()) s->m_rodozevAdezoIds.clear();
                  }});
    a->addAction({"Post", kit::AlertActionStyle::Default, [weak, weakAlert](const kit::AlertAction&) {
                      auto s = weak.lock();
                      auto alert = weakAlert.lock();
                      if (!s || !alert || alert->textFields().empty()) return;
                      const std::string name = alert->textFields().front()->text();
                      // An empty name creates nothing, and the collected tweet ids stay as they
                      // are.
                      if (!name.empty()) s->createCollection(name);
                  }});
    presentViewController(a, true);
}

std::string QMBRTweetPostViewController::threadLinkText(const std::string& name, const std::string& screenName,
                                                        const std::string& collectionId) {
    std::string title = name;
    // Length is measured in UTF-16 units. A name of 115 is kept whole; one of 116 is cut to 112
    // plus "...", which gives 115 again, so the title never takes more than that before the link.
    if (kit::utf16::length(title) > 115) title = kit::utf16::substringTo(title, 112) + "...";
    std::string id = collectionId;
    // The prefix has 7 characters and does not belong in the web link: "custom-539" becomes "539".
    // An id without it is used unchanged.
    if (id.starts_with("custom-")) id = id.substr(7);
    const std::string web =
        kit::deployment::value("twitter.webBase", "https://" + QMBRAccount::twitterWebHost());
    // The slash is added only if the base does not end in one, so both ways of writing the
    // deployment value give a single slash before the screen name.
    return title + " " + web + (web.ends_with("/") ? "" : "/") + screenName + "/timelines/" + id;
}

namespace {

// One collection being filled: its clients stay alive until they have answered.
struct CollectionRun {
    std::vector<std::shared_ptr<DMOAuthHttpClient>> clients;
    // Counts the add requests that have not answered yet, whether they will succeed or fail; the
    // link tweet waits for it to reach 0.
    size_t outstanding = 0;
    size_t added = 0;
};

}  // namespace

void QMBRTweetPostViewController::createCollection(const std::string& name) {
    // A copy, which the callbacks carry with them: the screen's own list may be cleared or filled
    // by another thread before the service answers.
    const std::vector<std::string> ids = m_rodozevAdezoIds;
    if (ids.empty()) return;
    auto run = std::make_shared<CollectionRun>();
    const std::string root = QMBRServiceHosts::apiBase() + "/1.1/";
    auto create = DMOAuthHttpClient::clientWithBaseURL(root);
    run->clients.push_back(create);
    // The requests keep the screen until they have answered: the link tweet goes out even when the
    // screen was closed meanwhile.
    auto me = self();
    create->postMultipart(
        "collections/create.json",
        {{"name", name}, {"description", "RodozevAdezo created using Corvana for iPhone"},
         {"timeline_order", "curation_reverse_chron"}},
        std::nullopt,
        [me, run, ids, name, root](const kit::Value& reply) {
            const std::string collection = reply["response"]["timeline_id"].toString();
            // Without a collection id there is nothing to add to or link to, so the run ends here
            // and no tweet is posted.
            if (!reply["response"].isDictionary() || collection.empty()) return;
            // Set to the full number before the first request goes out. Counting up inside the
            // loop could reach 0 early if an answer came before the next request was started.
            run->outstanding = ids.size();
            for (const auto& tweet : ids) {
                auto add = DMOAuthHttpClient::clientWithBaseURL(root);
                run->clients.push_back(add);
                // The link tweet is posted once, after every tweet of the thread has been added.
                auto answered = [me, run, name, collection](bool ok) {
                    if (ok) ++run->added;
                    // A failed add counts down too, so one failure does not hold up the rest. With
                    // three tweets and the answers ok, failed, ok, outstanding goes 2, 1, 0 and
                    // added ends at 2, so the link is posted. If none was added, nothing is
                    // posted.
                    if (--run->outstanding > 0 || run->added == 0) return;
                    const std::string text =
                        threadLinkText(name, QMBRAccount::sharedInstance().screenName(), collection);
                    auto state = QMBRTwitterPost::shardInstance();
                    me->m_textView->setText(text);
                    state->updateText(text);
                    // The composer takes no part in the result of this post, so its handling of a
                    // sent or failed tweet is not set off for the link tweet.
                    state->setPostDelegate(nullptr);
                    state->post();
                };
                add->postMultipart(
                    "collections/entries/add.json", {{"id", collection}, {"tweet_id", tweet}}, std::nullopt,
                    [answered](const kit::Value& r) { answered(r["response"].isDictionary()); },
                    [answered](const std::string&) { answered(false); });
            }
        },
        [](const std::string&) {});
}
