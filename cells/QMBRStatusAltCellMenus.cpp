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
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Window.h"
#include "model/QMBRAccessibilityUtils.h"
#include "model/QMBRAccount.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "model/QMBRUser.h"

namespace {

constexpr const char* kCancel = "Cancel";

kit::UserDefaults& menuDefaults() { return kit::UserDefaults::standardUserDefaults(); }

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
        out.push_back(kit::utf16::substring(text, match.range()).substr(1));
    }
    return out;
}

}  // namespace

// ---- Texts the menus build ----

std::vector<std::string> QMBRStatusAltCell::moreMenuTitles() const {
    std::vector<std::string> titles;
    if (!m_status || !m_status->message()) return titles;
    const auto& m = *m_status->message();
    if (m.replyType() != QMBRMessage::ReplyTypeDirectMessage) {
        titles.emplace_back(m.favorited() ? "Remove Like" : "Like");
        if (!urlsOfText(m.text()).empty()) titles.emplace_back("Links");
        titles.emplace_back(menuDefaults().integerForKey("rtType") == 2 ? "Find Retweets" : "Quote Tweet");
        titles.emplace_back("Share");
        titles.emplace_back("Add Timeline Gap");
    }
    titles.emplace_back("Translate");
    if (!m.in_reply_to_status_id().empty()) titles.emplace_back("View Conversation");
    return titles;
}

std::string QMBRStatusAltCell::quoteText(int64_t rtFormat) const {
    return QMBRStatusActions::quoteText(*m_status->message(), rtFormat);
}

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
        items.text = shown->textOriginal().empty() ? shown->text() : shown->textOriginal();
    } else {
        items.text = shown->text();
    }
    const auto urls = urlsOfText(items.text);
    if (!urls.empty() && !isPhotoLink(urls.front())) {
        items.url = kit::url::percentDecode(urls.front()).value_or(urls.front());
    }
    return items;
}

// ---- Sheets ----

std::shared_ptr<kit::ViewController> QMBRStatusAltCell::sheetPresenter() {
    std::shared_ptr<kit::ViewController> presenter;
    if (auto r = root()) presenter = r->statusCellPresenter();
    if (!presenter && window()) {
        presenter = window()->rootViewController();
        while (presenter && presenter->presentedViewController()) presenter = presenter->presentedViewController();
    }
    return presenter;
}

void QMBRStatusAltCell::presentSheet(const std::string& title, const std::vector<std::string>& titles,
                                     kit::View* anchor, std::function<void(QMBRStatusAltCell&, size_t)> chose) {
    auto presenter = sheetPresenter();
    if (!presenter) return;
    auto alert = kit::AlertController::make(title, {}, kit::AlertControllerStyle::ActionSheet);
    std::weak_ptr<QMBRStatusAltCell> weak = std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this());
    for (size_t i = 0; i < titles.size(); ++i) {
        alert->addAction({titles[i], kit::AlertActionStyle::Default, [weak, i, chose](const kit::AlertAction&) {
                              auto self = weak.lock();
                              if (self && self->m_status && self->m_status->message()) chose(*self, i);
                          }});
    }
    alert->addAction({kCancel, kit::AlertActionStyle::Cancel, {}});
    kit::View* source = anchor ? anchor : static_cast<kit::View*>(m_contentView.get());
    alert->setModalPresentationStyle(kit::ModalPresentationStyle::Popover);
    alert->popoverPresentation().sourceView = source->weak_from_this();
    alert->popoverPresentation().sourceRect = source->bounds();
    presenter->presentViewController(alert, true);
}

void QMBRStatusAltCell::presentSheet(Sheet sheet, const std::string& title, const std::vector<std::string>& titles) {
    presentSheet(title, titles, nullptr,
                 [sheet, titles](QMBRStatusAltCell& self, size_t i) { self.sheetChose(sheet, titles[i]); });
}

void QMBRStatusAltCell::later(std::function<void()> fn) {
    std::erase_if(m_pendingActions, [](const PendingAction& p) { return *p.done; });
    std::weak_ptr<QMBRStatusAltCell> weak = std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this());
    auto done = std::make_shared<bool>(false);
    // The token goes with the row, so a follow-up never reaches a row that is gone.
    m_pendingActions.push_back({done, kit::RunLoop::main().after(kMenuFollowUpDelay, [weak, done, fn = std::move(fn)] {
                                    *done = true;
                                    if (weak.lock()) fn();
                                })});
}

void QMBRStatusAltCell::sheetChose(Sheet sheet, const std::string& title) {
    std::weak_ptr<QMBRStatusAltCell> weak = std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this());
    auto deferred = [this, weak](void (QMBRStatusAltCell::*action)()) {
        later([weak, action] {
            if (auto s = weak.lock()) ((*s).*action)();
        });
    };

    if (title == "Links") return deferred(&QMBRStatusAltCell::menuLink);
    if (sheet == Sheet::RetweetType) {
        if (title == "Add to Buffer") {
            return later([weak] {
                if (auto s = weak.lock()) s->quoteInto(s->quoteText(1), true);
            });
        }
        if (title == "Quote RT Style" || title == "Quote Via Style") {
            const int64_t form = title == "Quote RT Style" ? 1 : 0;
            return later([weak, form] {
                if (auto s = weak.lock()) s->quoteInto(s->quoteText(form), false);
            });
        }
        if (title == "Retweet & Comment") return deferred(&QMBRStatusAltCell::retweetWithComment);
        retweet();
        if (title == "Retweet & Like" && !m_status->message()->favorited()) like();
        return;
    }
    if (title == "Reply" || title == "Reply All") {
        const bool all = title == "Reply All";
        return later([weak, all] {
            auto s = weak.lock();
            if (!s) return;
            s->normalScreen();
            QMBRStatusAltCellCompose request;
            request.kind = QMBRStatusAltCellCompose::Kind::Reply;
            request.text = all ? s->replyAllText() : at(s->m_status->message()->screenName());
            request.message = s->m_status->message();
            request.autoPopulateReplyMetadata = false;
            s->compose(std::move(request));
        });
    }
    if (title == "Post Link") return deferred(&QMBRStatusAltCell::postLink);
    if (title == "Share Link") return deferred(&QMBRStatusAltCell::shareLink);
    if (title == "Open") return openLink();
    if (title == "Translate") return translate();
    if (title == "Share") {
        return later([weak] {
            if (auto s = weak.lock()) s->menuShare();
        });
    }
    auto r = root();
    if (title == "Find Retweets") {
        if (r) r->goToRetweeted(shownTweet()->statusId());
        return;
    }
    if (title == "Add Timeline Gap") {
        if (r) r->addTimelineGap(m_status->message());
        return;
    }
    if (title == "View Conversation") {
        if (r) {
            r->normalScreenTimeline();
            r->statusCellViewConversation(m_status->message());
        }
        return;
    }
    if (title == "Like" || title == "Remove Like") return menuFav();
    if (title == "Quote Tweet") {
        return later([weak] {
            if (auto s = weak.lock()) s->menuQuote();
        });
    }
    if (title == "Read Later") return readLater();
    // A URL from the many-links sheet: ask what to do with it.
    later([weak, title] {
        auto s = weak.lock();
        if (!s) return;
        s->m_selectedLink = title;
        s->showSingleLinkSheet();
    });
}

void QMBRStatusAltCell::menuMore() {
    if (!m_status || !m_status->message()) return;
    presentSheet(Sheet::More, "More", moreMenuTitles());
}

void QMBRStatusAltCell::menuLink() {
    if (!m_status || !m_status->message()) return;
    const auto urls = urlsOfText(m_status->message()->text());
    if (urls.size() > 1) {
        presentSheet(Sheet::ManyLinks, {}, urls);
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
    std::vector<std::string> titles{"Open"};
    if (!menuDefaults().objectForKey("instaPaperUser").isNull()) titles.emplace_back("Read Later");
    titles.emplace_back("Share Link");
    titles.emplace_back("Post Link");
    presentSheet(Sheet::SingleLink, m_selectedLink, titles);
}

// ---- Compose ----

void QMBRStatusAltCell::normalScreen() {
    if (auto r = root()) r->normalScreenTimeline();
}

void QMBRStatusAltCell::compose(QMBRStatusAltCellCompose request) {
    if (auto r = root()) r->statusCellCompose(request);
}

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
    quoteInto(quoteText(menuDefaults().integerForKey("rtFormat")), false);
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
    if (m->replyType() == QMBRMessage::ReplyTypeDirectMessage) {
        r->statusCellOpenDMConversation(m->screenName(), m->userId());
        return;
    }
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
        presentSheet(Sheet::ReplyToTweet, "Reply to Tweet", {"Reply", "Reply All"});
        return;
    }
    const auto& m = m_status->message();
    QMBRStatusAltCellCompose request;
    request.message = m;
    request.autoPopulateReplyMetadata = false;
    if (m->replyType() == QMBRMessage::ReplyTypeDirectMessage) {
        request.kind = QMBRStatusAltCellCompose::Kind::DirectMessage;
        request.text = m->screenName();
    } else {
        request.kind = QMBRStatusAltCellCompose::Kind::Reply;
        request.text = at(m->screenName());
    }
    compose(std::move(request));
}

// ---- Service requests ----

const std::shared_ptr<QMBRStatusActions>& QMBRStatusAltCell::actions() {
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

void QMBRStatusAltCell::menuFav() {
    if (!m_status || !m_status->message()) return;
    like();
}

void QMBRStatusAltCell::menuRt() {
    if (!m_status || !m_status->message()) return;
    const int64_t rtType = menuDefaults().integerForKey("rtType");
    if (rtType == 2) {
        presentSheet(Sheet::RetweetType, "Retweet Type",
                     {"Retweet", "Retweet & Comment", "Retweet & Like", "Quote RT Style", "Quote Via Style"});
    } else if (rtType == 1) {
        later([weak = std::weak_ptr<QMBRStatusAltCell>(std::static_pointer_cast<QMBRStatusAltCell>(
                   shared_from_this()))] {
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
    std::vector<std::string> titles;
    std::vector<std::string> rows;
    for (const auto& user : accounts) {
        titles.push_back(at(user->screen_name()));
        rows.push_back(user->user_id());
    }
    // The account list is a menu of names at the button; the position picks the account.
    kit::View* anchor = (retweetIt ? m_smallRetweetButton : m_smallLikeButton).get();
    presentSheet({}, titles, anchor, [rows, retweetIt](QMBRStatusAltCell& self, size_t i) {
        if (retweetIt) {
            self.retweet(rows[i]);
        } else {
            self.like(rows[i]);
        }
    });
}

void QMBRStatusAltCell::translate() { actions()->translate(m_status->message()); }

void QMBRStatusAltCell::statusActionsLikeFinished(const std::shared_ptr<QMBRMessage>& message) {
    // Only redraw when the row still shows that tweet.
    if (m_status && m_status->message() == message) refreshRow();
}

void QMBRStatusAltCell::statusActionsShowErrorBar(const std::string& text) {
    if (auto r = root()) r->showErrorBar(text);
}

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
    if (!m->textOriginal().empty() && !isPhotoLink(link) && !isImage(link)) {
        link = shortLinkLookup(link, *m).value_or(link);
    } else if (isPhotoLink(link)) {
        link = photoLinkLookup(link, *m, m->media());
    }
    r->goToPageLinkImageView(m, link, nullptr);
}

void QMBRStatusAltCell::postLink() {
    if (!m_status || !m_status->message()) return;
    normalScreen();
    QMBRStatusAltCellCompose request;
    request.text = shortLinkLookup(m_selectedLink, *m_status->message()).value_or(m_selectedLink);
    request.overSectionContainer = true;
    compose(std::move(request));
}

void QMBRStatusAltCell::shareLink() {
    if (!m_status || !m_status->message()) return;
    normalScreen();
    const std::string link = shortLinkLookup(m_selectedLink, *m_status->message()).value_or(m_selectedLink);
    std::weak_ptr<QMBRStatusAltCell> weak = std::static_pointer_cast<QMBRStatusAltCell>(shared_from_this());
    kit::RunLoop::main().post([weak, link] {
        auto s = weak.lock();
        if (!s) return;
        if (auto r = s->root()) r->statusCellShareLink(*s, link);
    });
}

void QMBRStatusAltCell::readLater() {
    if (!m_status || !m_status->message()) return;
    m_selectedLink = shortLinkLookup(m_selectedLink, *m_status->message()).value_or(m_selectedLink);
    actions()->readLater(m_selectedLink, m_status->message());
}
