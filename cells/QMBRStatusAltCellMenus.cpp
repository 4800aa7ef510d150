// What a user can do to a tweet from its row without opening it: the row's action sheets, the quick
// buttons and their holds; the requests themselves go through QMBRStatusActions.
#include <algorithm>

#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusAltCellRoot.h"
#include "cells/QMBRStatusAltCellView.h"
#include "kit/components/AccessibilityAnnouncer.h"
#include "kit/foundation/Regex.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccessibilityUtils.h"
#include "model/QMBRAccount.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "model/QMBRUser.h"
#include "net/BufferClient.h"

namespace {

kit::UserDefaults& cellMenuDefaults() { return kit::UserDefaults::standardUserDefaults(); }

std::string lowered(const std::string& s) { return kit::text::lowercase(s); }

std::string at(const std::string& name) {
    std::string out = "@";
    out.append(name);
    return out;
}

// The names (without "@") the text mentions, in text order, repeats kept.
std::vector<std::string> mentionedNames(const std::string& text) {
    static const auto pattern = kit::Regex::compile("@[[:alnum:]_]+");
    std::vector<std::string> out;
    if (!pattern) return out;
    for (const auto& match : pattern->allMatches(text)) {
        // The match includes the "@", which is cut off so that names can be compared with account
        // names.
        out.push_back(kit::utf16::substring(text, match.range()).substr(1));
    }
    return out;
}

}  // namespace

// ---- Texts the menus build ----

std::vector<std::string> QMBRStatusAltCell::moreMenuTitles() const { return moreMenu({}).titles(); }

// The row must have a status with a message; the menu wrappers check this before their actions
// come here.
std::string QMBRStatusAltCell::quoteText(int64_t rtFormat) const {
    return QMBRStatusActions::quoteText(*m_status->message(), rtFormat);
}

// Starts with the tweet's author and adds the mentioned names in text order, leaving out the
// user's own in any letter case. For author ann, the user Me and the text "@Bob @me hi" the result
// is "@ann @Bob". A name that the text repeats is repeated here too.
std::string QMBRStatusAltCell::replyAllText() const {
    const auto& m = *m_status->message();
    std::string out = at(m.screenName());
    const std::string me = lowered(QMBRAccount::sharedInstance().screenName());
    for (const auto& name : mentionedNames(m.text())) {
        if (lowered(name) == me) continue;
        out.append(" @").append(name);
    }
    return out;
}

// Decides whether a held reply button has to ask between Reply and Reply All. A tweet that
// mentions nobody, or just the user, needs no question.
bool QMBRStatusAltCell::mentionsOthers() const {
    const std::string me = lowered(QMBRAccount::sharedInstance().screenName());
    const auto names = mentionedNames(m_status->message()->text());
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return lowered(n) != me; });
}

QMBRStatusAltCell::ShareItems QMBRStatusAltCell::shareItems() const {
    ShareItems items;
    if (!m_status || !m_status->message()) return items;
    const auto& m = *m_status->message();
    const auto shown = shownTweet();
    if (!m.textOriginal().empty()) {
        // The row's message decides whether originals are wanted, but the text comes from the
        // shown tweet, which for a retweet may have no original of its own.
        items.text = shown->textOriginal().empty() ? shown->text() : shown->textOriginal();
    } else {
        items.text = shown->text();
    }
    const auto urls = urlsOfText(items.text);
    // Just the first URL is considered: if it is a photo link, no URL is shared, even if another
    // follows it in the text.
    if (!urls.empty() && !isPhotoLink(urls.front())) {
        items.url = kit::url::percentDecode(urls.front()).value_or(urls.front());
    }
    return items;
}

// ---- Sheets ----

std::shared_ptr<kit::ViewController> QMBRStatusAltCell::sheetPresenter() {
    // The list screen's presenter comes first. Failing that, the search starts at the window's
    // root and climbs to the controller presented last, because those below it are already
    // presenting. A row outside a window may get null, and callers then show nothing.
    std::shared_ptr<kit::ViewController> presenter;
    if (auto r = root()) presenter = r->statusCellPresenter();
    if (!presenter && window()) {
        presenter = window()->rootViewController();
        while (presenter && presenter->presentedViewController()) presenter = presenter->presentedViewController();
    }
    return presenter;
}

void QMBRStatusAltCell::presentMenu(const std::string& title, const QMBRMenu& menu, kit::View* anchor) {
    auto presenter = sheetPresenter();
    if (!presenter) return;
    menu.present(*presenter, title, anchor ? anchor : static_cast<kit::View*>(m_contentView.get()));
}

// Wraps a menu action so that it checks the row when it is tapped, not when the menu is built. The
// functions called through it may therefore read m_status->message() without a check of their own.
std::function<void()> QMBRStatusAltCell::rowAction(std::weak_ptr<QMBRStatusAltCell> weak,
                                                   std::function<void(QMBRStatusAltCell&)> fn) {
    // A row that is gone, or shows no tweet any more, ignores a tap on its old sheet.
    return [weak = std::move(weak), fn = std::move(fn)] {
        // The strong pointer is held until fn returns, so the row outlives its own action.
        auto self = weak.lock();
        if (self && self->m_status && self->m_status->message()) fn(*self);
    };
}

// For actions that open another sheet or screen: the tap does no more than schedule fn, which
// gives the sheet that was tapped time to go away first.
std::function<void()> QMBRStatusAltCell::rowFollowUp(std::weak_ptr<QMBRStatusAltCell> weak,
                                                     std::function<void(QMBRStatusAltCell&)> fn) {
    return rowAction(weak, [weak, fn = std::move(fn)](QMBRStatusAltCell& self) {
        self.later([weak, fn] {
            if (auto s = weak.lock()) fn(*s);
        });
    });
}

std::weak_ptr<QMBRStatusAltCell> QMBRStatusAltCell::weakRow() {
    return std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this());
}

void QMBRStatusAltCell::later(std::function<void()> fn) {
    // Entries whose timer has fired are cleared on the next call. The callback just sets its flag,
    // because erasing its own entry would destroy the token while its closure is still running.
    std::erase_if(m_pendingActions, [](const PendingAction& p) { return *p.done; });
    std::weak_ptr<QMBRStatusAltCell> weak = weakRow();
    auto done = std::make_shared<bool>(false);
    // The token goes with the row, so a follow-up never reaches a row that is gone.
    m_pendingActions.push_back({done, kit::RunLoop::main().after(kMenuFollowUpDelay, [weak, done, fn = std::move(fn)] {
                                    *done = true;
                                    if (weak.lock()) fn();
                                })});
}

// With an empty weak pointer, as moreMenuTitles passes it, the titles are the same but the actions
// do nothing. A direct message gets no more than Translate and, if it is a reply, View
// Conversation.
QMBRMenu QMBRStatusAltCell::moreMenu(std::weak_ptr<QMBRStatusAltCell> weak) const {
    QMBRMenu menu;
    if (!m_status || !m_status->message()) return menu;
    const auto& m = *m_status->message();
    if (m.replyType() != QMBRMessage::ReplyTypeDirectMessage) {
        menu.add(m.favorited() ? "Remove Like" : "Like", rowAction(weak, [](QMBRStatusAltCell& s) { s.menuFav(); }));
        if (!urlsOfText(m.text()).empty()) {
            menu.add("Links", rowFollowUp(weak, [](QMBRStatusAltCell& s) { s.menuLink(); }));
        }
        // With type 2 the retweet button's own sheet already offers both quote styles, so this
        // place goes to Find Retweets instead.
        if (cellMenuDefaults().integerForKey("rtType") == 2) {
            menu.add("Find Retweets", rowAction(weak, [](QMBRStatusAltCell& s) {
                         // Asks for the retweets of the shown tweet, so a retweet leads to the
                         // inner tweet's id rather than its own.
                         if (auto r = s.root()) r->goToRetweeted(s.shownTweet()->statusId());
                     }));
        } else {
            menu.add("Quote Tweet", rowFollowUp(weak, [](QMBRStatusAltCell& s) { s.menuQuote(); }));
        }
        menu.add("Share", rowFollowUp(weak, [](QMBRStatusAltCell& s) { s.menuShare(); }));
        menu.add("Add Timeline Gap", rowAction(weak, [](QMBRStatusAltCell& s) {
                     if (auto r = s.root()) r->addTimelineGap(s.m_status->message());
                 }));
    }
    menu.add("Translate", rowAction(weak, [](QMBRStatusAltCell& s) { s.translate(); }));
    if (!m.in_reply_to_status_id().empty()) {
        menu.add("View Conversation", rowAction(weak, [](QMBRStatusAltCell& s) {
                     if (auto r = s.root()) {
                         r->normalScreenTimeline();
                         r->statusCellViewConversation(s.m_status->message());
                     }
                 }));
    }
    return menu;
}

void QMBRStatusAltCell::menuMore() {
    if (!m_status || !m_status->message()) return;
    presentMenu("More", moreMenu(weakRow()));
}

// Several links open a list to choose from, one goes straight to its own sheet, and none gives a
// spoken notice if VoiceOver is running and otherwise does nothing.
void QMBRStatusAltCell::menuLink() {
    if (!m_status || !m_status->message()) return;
    const auto urls = urlsOfText(m_status->message()->text());
    if (urls.size() > 1) {
        // Each link asks, once the sheet is gone, what to do with it.
        QMBRMenu menu;
        for (const auto& url : urls) {
            // The closure holds its own copy of the URL, because the list it came from ends with
            // this method. m_selectedLink is then set right before the next sheet reads it.
            menu.add(url, rowFollowUp(weakRow(), [url](QMBRStatusAltCell& s) {
                         s.m_selectedLink = url;
                         s.showSingleLinkSheet();
                     }));
        }
        presentMenu({}, menu);
        return;
    }
    if (urls.empty()) {
        if (QMBRAccessibilityUtils::isVoiceOverRunning()) {
            kit::AccessibilityAnnouncer::postAnnouncement("No links found on this Tweet");
        }
        return;
    }
    m_selectedLink = urls.front();
    showSingleLinkSheet();
}

void QMBRStatusAltCell::showSingleLinkSheet() {
    const auto weak = weakRow();
    QMBRMenu menu;
    menu.add("Open", rowAction(weak, [](QMBRStatusAltCell& s) { s.openLink(); }));
    // Offered when a reading account has been stored in the defaults.
    if (!cellMenuDefaults().objectForKey("instaPaperUser").isNull()) {
        menu.add("Read Later", rowAction(weak, [](QMBRStatusAltCell& s) { s.readLater(); }));
    }
    menu.add("Share Link", rowFollowUp(weak, [](QMBRStatusAltCell& s) { s.shareLink(); }));
    menu.add("Post Link", rowFollowUp(weak, [](QMBRStatusAltCell& s) { s.postLink(); }));
    presentMenu(m_selectedLink, menu);
}

// ---- Compose ----

void QMBRStatusAltCell::normalScreen() {
    if (auto r = root()) r->normalScreenTimeline();
}

void QMBRStatusAltCell::compose(QMBRStatusAltCellCompose request) {
    if (auto r = root()) r->statusCellCompose(request);
}

// Hands the finished text to the compose screen. The row must still have its message, which goes
// along with the request.
void QMBRStatusAltCell::quoteInto(std::string text, bool withBuffer) {
    normalScreen();
    QMBRStatusAltCellCompose request;
    request.text = std::move(text);
    request.message = m_status->message();
    request.withBuffer = withBuffer;
    compose(std::move(request));
}

void QMBRStatusAltCell::menuQuote() {
    if (!m_status || !m_status->message()) return;
    quoteInto(quoteText(cellMenuDefaults().integerForKey("rtFormat")), false);
}

void QMBRStatusAltCell::retweetWithComment() {
    const auto shown = shownTweet();
    QMBRStatusAltCellCompose request;
    request.kind = QMBRStatusAltCellCompose::Kind::RetweetWithComment;
    request.message = shown;
    request.statusId = shown->statusId();
    request.link.append("https://")
        .append(QMBRAccount::twitterWebHost())
        .append("/")
        .append(shown->screenName())
        .append("/status/")
        .append(shown->statusId());
    compose(std::move(request));
}

void QMBRStatusAltCell::menuReply() {
    if (!m_status || !m_status->message()) return;
    normalScreen();
    const auto& m = m_status->message();
    auto r = root();
    if (!r) return;
    // A direct message opens its conversation instead of the compose screen.
    if (m->replyType() == QMBRMessage::ReplyTypeDirectMessage) {
        r->statusCellOpenDMConversation(m->screenName(), m->userId());
        return;
    }
    // No names are filled in here. The held variant below writes them itself and turns
    // autoPopulateReplyMetadata off.
    QMBRStatusAltCellCompose request;
    request.kind = QMBRStatusAltCellCompose::Kind::Reply;
    request.message = m;
    compose(std::move(request));
}

void QMBRStatusAltCell::menuReplyLong(kit::GestureRecognizer& gesture) {
    if (gesture.state() == kit::GestureState::Began) menuReplyLong();
}

void QMBRStatusAltCell::menuReplyLong() {
    if (!m_status || !m_status->message()) return;
    normalScreen();
    if (mentionsOthers()) {
        auto replyWith = [weak = weakRow()](bool all) {
            return rowFollowUp(weak, [all](QMBRStatusAltCell& s) {
                s.normalScreen();
                QMBRStatusAltCellCompose request;
                request.kind = QMBRStatusAltCellCompose::Kind::Reply;
                // The text is built when the follow-up runs, from the message the row has at that
                // time.
                request.text = all ? s.replyAllText() : at(s.m_status->message()->screenName());
                request.message = s.m_status->message();
                request.autoPopulateReplyMetadata = false;
                s.compose(std::move(request));
            });
        };
        QMBRMenu menu;
        menu.add("Reply", replyWith(false)).add("Reply All", replyWith(true));
        presentMenu("Reply to Tweet", menu);
        return;
    }
    const auto& m = m_status->message();
    QMBRStatusAltCellCompose request;
    request.message = m;
    request.autoPopulateReplyMetadata = false;
    if (m->replyType() == QMBRMessage::ReplyTypeDirectMessage) {
        request.kind = QMBRStatusAltCellCompose::Kind::DirectMessage;
        // The direct message request takes the bare screen name, while a reply starts with "@" and
        // the name.
        request.text = m->screenName();
    } else {
        request.kind = QMBRStatusAltCellCompose::Kind::Reply;
        request.text = at(m->screenName());
    }
    compose(std::move(request));
}

// ---- Service requests ----

const std::shared_ptr<QMBRStatusActions>& QMBRStatusAltCell::actions() {
    // Made on first use, since shared_from_this needs a row that is already owned by a shared
    // pointer. The delegate is passed as a weak pointer, so the row and its actions do not keep
    // each other alive.
    if (!m_actions) {
        std::weak_ptr<QMBRStatusActionsDelegate> self = std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this());
        m_actions = QMBRStatusActions::initWithDelegate(std::move(self));
    }
    return m_actions;
}

void QMBRStatusAltCell::retweet(const std::string& asAccount) { actions()->retweet(m_status->message(), asAccount); }

void QMBRStatusAltCell::like(const std::string& asAccount) {
    // Another account's like always creates: this row shows the current account's state.
    if (asAccount.empty()) {
        actions()->toggleLike(m_status->message());
    } else {
        actions()->like(m_status->message(), asAccount);
    }
}

// Goes through like() without an account, which toggles: a tweet that is already liked loses its
// like.
void QMBRStatusAltCell::menuFav() {
    if (!m_status || !m_status->message()) return;
    like();
}

// The stored rtType chooses the behaviour: 2 asks with a sheet, 1 opens a quote after the menu
// delay, and any other value retweets at once.
void QMBRStatusAltCell::menuRt() {
    if (!m_status || !m_status->message()) return;
    const int64_t rtType = cellMenuDefaults().integerForKey("rtType");
    if (rtType == 2) {
        const auto weak = weakRow();
        // Quoting in either style, once the sheet is gone.
        auto quoteIn = [weak](int64_t form) {
            return rowFollowUp(weak, [form](QMBRStatusAltCell& s) { s.quoteInto(s.quoteText(form), false); });
        };
        QMBRMenu menu;
        menu.add("Retweet", rowAction(weak, [](QMBRStatusAltCell& s) { s.retweet(); }));
        menu.add("Retweet & Comment", rowFollowUp(weak, [](QMBRStatusAltCell& s) { s.retweetWithComment(); }));
        menu.add("Retweet & Like", rowAction(weak, [](QMBRStatusAltCell& s) {
                     s.retweet();
                     // like() toggles here, so without this test a tweet that was already liked
                     // would lose its like.
                     if (!s.m_status->message()->favorited()) s.like();
                 }));
        // The number goes to quoteText as the format: 1 for the RT style, 0 for the via style. Add
        // to Buffer below uses format 1 too.
        menu.add("Quote RT Style", quoteIn(1));
        menu.add("Quote Via Style", quoteIn(0));
        // Queued through Buffer only for an account that has signed in to it.
        if (BufferClient::myCustomAuth().canAuthorize()) {
            menu.add("Add to Buffer", rowFollowUp(weak, [](QMBRStatusAltCell& s) { s.quoteInto(s.quoteText(1), true); }));
        }
        presentMenu("Retweet Type", menu);
    } else if (rtType == 1) {
        later([weak = weakRow()] {
            if (auto s = weak.lock()) s->menuQuote();
        });
    } else {
        retweet();
    }
}

void QMBRStatusAltCell::menuUser() {
    if (!m_status || !m_status->message()) return;
    auto r = root();
    if (!r) return;
    r->normalScreenTimeline();
    // For a retweet this leads to the author of the inner tweet, not to the one who retweeted it.
    r->goToUser(shownTweet());
}

void QMBRStatusAltCell::menuFavLong(kit::GestureRecognizer& gesture) {
    if (gesture.state() == kit::GestureState::Began) menuFavLong();
}

void QMBRStatusAltCell::menuRtLong(kit::GestureRecognizer& gesture) {
    if (gesture.state() == kit::GestureState::Began) menuRtLong();
}

void QMBRStatusAltCell::showAccountChooser(bool retweetIt) {
    if (!m_status || !m_status->message()) return;
    normalScreen();
    const auto accounts = QMBRAccount::getAccounts();
    // The account list is a menu of names at the button, each acting as its own account.
    QMBRMenu menu;
    for (const auto& user : accounts) {
        // The id is copied into the closure, because the account list ends with this method while
        // the menu lives on. Passing an id to like() makes it create a like rather than toggle
        // one.
        menu.add(at(user->screen_name()), rowAction(weakRow(), [id = user->user_id(), retweetIt](QMBRStatusAltCell& s) {
                     if (retweetIt) {
                         s.retweet(id);
                     } else {
                         s.like(id);
                     }
                 }));
    }
    // If the row has no such button the anchor is null, and presentMenu falls back to the content
    // view.
    kit::View* anchor = (retweetIt ? m_smallRetweetButton : m_smallLikeButton).get();
    presentMenu({}, menu, anchor);
}

void QMBRStatusAltCell::translate() { actions()->translate(m_status->message()); }

// The answer can arrive after the row was given another tweet. Messages are compared by pointer,
// so such a late answer leaves the row alone.
void QMBRStatusAltCell::statusActionsLikeFinished(const std::shared_ptr<QMBRMessage>& message) {
    // Only redraw when the row still shows that tweet.
    if (m_status && m_status->message() == message) refreshRow();
}

void QMBRStatusAltCell::statusActionsShowErrorBar(const std::string& text) {
    if (auto r = root()) r->showErrorBar(text);
}

// Binds the row to the status it already has, so that the changed like state is read again, and
// then marks both the content view and the row for drawing.
void QMBRStatusAltCell::refreshRow() {
    updateCell(m_status, m_isEven);
    m_contentView->setNeedsDisplay();
    m_contentView->setNeedsLayout();
    m_contentView->setFrame(kit::Rect(0, 0, frame().width(), frame().height()));
    setNeedsDisplay();
}

// ---- Link actions ----

void QMBRStatusAltCell::openLink() {
    auto r = root();
    if (!r || !m_status || !m_status->message()) return;
    r->normalScreenTimeline();
    const auto& m = m_status->message();
    std::string link = m_selectedLink;
    // Ordinary links go out in their short form if there is one. Photo links are exchanged for
    // their media entry, and an image link that is not a photo link stays as it is.
    if (!m->textOriginal().empty() && !isPhotoLink(link) && !isImage(link)) {
        link = shortLinkLookup(link, *m).value_or(link);
    } else if (isPhotoLink(link)) {
        link = photoLinkLookup(link, *m, m->media());
    }
    // There is no tapped tile behind a menu choice, so no view is passed.
    r->goToPageLinkImageView(m, link, nullptr);
}

void QMBRStatusAltCell::postLink() {
    if (!m_status || !m_status->message()) return;
    normalScreen();
    QMBRStatusAltCellCompose request;
    // Without an original text or a matching URL, the link is posted as it was selected.
    request.text = shortLinkLookup(m_selectedLink, *m_status->message()).value_or(m_selectedLink);
    request.overSectionContainer = true;
    compose(std::move(request));
}

void QMBRStatusAltCell::shareLink() {
    if (!m_status || !m_status->message()) return;
    normalScreen();
    // Resolved now and copied into the closure, because m_selectedLink may have changed by the
    // time the run loop gets to it.
    const std::string link = shortLinkLookup(m_selectedLink, *m_status->message()).value_or(m_selectedLink);
    std::weak_ptr<QMBRStatusAltCell> weak = std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this());
    kit::RunLoop::main().post([weak, link] {
        auto s = weak.lock();
        // The share waits for a later turn of the run loop, so the row and its root are looked up
        // again there.
        if (!s) return;
        if (auto r = s->root()) r->statusCellShareLink(*s, link);
    });
}

void QMBRStatusAltCell::readLater() {
    if (!m_status || !m_status->message()) return;
    // The short form replaces the selection itself, so whatever reads m_selectedLink afterwards
    // sees the link that was sent.
    m_selectedLink = shortLinkLookup(m_selectedLink, *m_status->message()).value_or(m_selectedLink);
    actions()->readLater(m_selectedLink, m_status->message());
}
