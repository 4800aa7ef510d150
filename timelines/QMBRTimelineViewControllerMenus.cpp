// QMBRTimelineViewController: the menus of a held mention, hashtag or link, and the one handler of
// the screen's menus.
#include <memory>

#include "services/CorvanaScreenFactory.h"
#include "cells/HXCoreTextView.h"
#include "cells/PreviewImageCache.h"
#include "cells/QMBRLegacyPhotoLinks.h"
#include "cells/QMBRStatusAltCell.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/components/ProgressOverlay.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/Pasteboard.h"
#include "model/QMBRAccount.h"
#include "model/QMBRMessage.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterUserClient.h"
#include "timelines/QMBRActionSheet.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool has(const std::string& s, const std::string& needle) { return s.find(needle) != std::string::npos; }

kit::Value params(std::initializer_list<std::pair<const std::string, kit::Value>> entries) {
    return kit::Value(kit::Value::Dictionary(entries));
}

// The spam report's answer, for a screen that may be gone by then.
class SpamReportResult final : public QMBRTwitterUserClientDelegate {
public:
    void twitterUserClientSucceeded(QMBRTwitterUserClient&) override {
        if (auto sink = QMBRToastSink::shared()) sink->showInfo("Reported", std::string("User reported for spam"));
    }
    void twitterUserClientFailed(QMBRTwitterUserClient&) override {
        if (auto sink = QMBRToastSink::shared()) sink->showError("Error", "Reporting for spam failed");
    }
};

}  // namespace

void QMBRTimelineViewController::showMenu(const std::shared_ptr<kit::PopoverMenu>& menu, kit::View* view,
                                          kit::Rect rect) {
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    m_shownMenu = menu;
    menu->showFrom(*this, view, rect, [weak](kit::PopoverMenu& sheet, const std::string& title) {
        if (auto s = weak.lock()) s->actionSheetClickedButton(sheet, title);
    });
}

void QMBRTimelineViewController::handleTweetLongPressNotification(const kit::Value& object) {
    m_preventTweetView = true;
    const std::string link = object["link"].toString();
    const auto message = object["message"].getObject<QMBRMessage>();
    const auto view = object["view"].getObject<kit::View>();
    const auto rect = HXCoreTextView::rectFromValue(object["rect"]).value_or(kit::Rect{});
    const std::string statusId = object["statusId"].toString();
    std::shared_ptr<kit::PopoverMenu> menu;
    if (startsWith(link, "@")) {
        auto sheet = QMBRActionSheet::make();
        for (const char* t : {"Go to User", "Direct Message", "Recent Tweets", "Add to List"}) sheet->addEntry(t);
        sheet->addEntry(isMuted(link) ? "Unmute" : "Mute");
        sheet->addEntry("Report for Spam", true);
        menu = sheet;
    } else if (startsWith(link, "#")) {
        auto sheet = QMBRActionSheet::make();
        for (const char* t : {"Post with Hashtag", "Search"}) sheet->addEntry(t);
        sheet->addEntry(isMuted(link) ? "Unmute" : "Mute");
        menu = sheet;
    } else if (startsWith(link, "corvana:///")) {
        kit::RunLoop::main().post([link] { kit::Application::sharedApplication().openURL(link); });
    } else {
        const std::string lowered = kit::text::lowercase(link);
        const std::string videoShort = "://" + QMBRLegacyPhotoLinks::host("youtube.short");
        const std::string twitterImage =
            "." + kit::text::lowercase(kit::deployment::value("twitter.imageHost", "twimg.com")) + "/";
        if (!has(lowered, videoShort) && (has(lowered, twitterImage) || QMBRStatusAltCell::isImage(link))) {
            auto sheet = QMBRMessageActionSheet::make();
            sheet->setMessage(message);
            for (const char* t : {"Open Photo", "Tweet Link", "Share Photo", "Open in Safari", "Copy URL", "Email URL"})
                sheet->addEntry(t);
            menu = sheet;
        } else {
            auto sheet = QMBRActionSheet::make();
            sheet->setMessage(message);
            sheet->addEntry("Open Link");
            if (kit::UserDefaults::standardUserDefaults().stringForKey("instaPaperUser")) sheet->addEntry("Read Later");
            for (const char* t : {"Tweet Link", "Share Link", "Open in Safari", "Open with Mobilizer", "Copy URL", "Email URL"})
                sheet->addEntry(t);
            menu = sheet;
        }
        if (menu && object.contains("statusId")) menu->setTag(statusId);
    }
    if (menu) {
        menu->setTitle(link);
        showMenu(menu, view.get(), rect);
    }
    m_preventTweetView = false;
}

void QMBRTimelineViewController::actionSheetClickedButton(kit::PopoverMenu& sheet, const std::string& button) {
    auto table = tableView();
    if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, true);
    if (button == sheet.cancelTitle()) return;
    const std::string title = sheet.title();
    const std::string name = title.empty() ? std::string() : title.substr(1);
    auto scrollTo = [this](int32_t row) {
        if (row >= 0 && row < tableView()->numberOfRowsInSection(0))
            tableView()->scrollToRowAtIndexPath({0, row}, kit::TableViewScrollPosition::Top, true);
    };
    std::shared_ptr<QMBRMessage> message;
    if (auto* s = dynamic_cast<QMBRActionSheet*>(&sheet)) message = s->message();
    if (auto* s = dynamic_cast<QMBRMessageActionSheet*>(&sheet)) message = s->message();

    if (button == "Scroll to Top") {
        if (m_timeline && m_timeline->count() > 0) scrollTo(0);
    } else if (button == "First Unread") {
        if (m_timeline) scrollTo(std::max(m_timeline->firstUnread(), 0));
    } else if (button == "Scroll to Marker") {
        m_dontScrollToPosition = false;
        if (!m_timeline) return;
        const int32_t k = m_timeline->indexFromStatusId(std::to_string(m_timeline->remoteSyncId()));
        if (k >= 0) {
            m_hasScrolledToMarker = true;
            scrollTo(k);
        }
    } else if (button == "Mark as Read") {
        clearButton();
    } else if (button == "Go to User") {
        normalScreenTimeline();
        goToProfile(name);
    } else if (button == "Recent Tweets") {
        normalScreenTimeline();
        CorvanaScreenFactory::push(*this, "user.timeline", params({{"screen_name", name}}));
    } else if (button == "Search") {
        normalScreenTimeline();
        CorvanaScreenFactory::push(*this, "search", params({{"query", title}}));
    } else if (button == "Direct Message") {
        later(0.5, [this, name] {
            normalScreenTimeline();
            CorvanaScreenFactory::push(*this, "conversation", params({{"screen_name", name}, {"user_id", -1}}));
        });
    } else if (button == "Add to List") {
        later(0.5, [this, name] {
            normalScreenTimeline();
            // The lists offered are the current account's own.
            CorvanaScreenFactory::present(*this, "list.add", params({{"user_name", name}}));
        });
    } else if (button == "Mute") {
        // What follows a choice opens where the first menu was pressed open.
        later(0.5, [this, title, anchor = sheet.anchorView(), at = sheet.anchorRect()] {
            auto sheet = QMBRActionSheet::make();
            sheet->setTitle("How long would you like to mute " + title + " for");
            sheet->setScreenName(title);
            for (const char* t : {"1 Day", "1 Week", "1 Month"}) sheet->addEntry(t);
            sheet->addEntry("Forever", true);
            showMenu(sheet, anchor.get(), at);
        });
    } else if (button == "1 Day" || button == "1 Week" || button == "1 Month" || button == "Forever") {
        const std::string code = button == "1 Day" ? "d" : button == "1 Week" ? "w" : button == "1 Month" ? "m" : "f";
        const auto* s = dynamic_cast<QMBRActionSheet*>(&sheet);
        muteUserLength(s ? s->screenName() : title, code);
    } else if (button == "Unmute") {
        unmute(title, true);
    } else if (button == "Report for Spam") {
        static const auto result = std::make_shared<SpamReportResult>();
        if (auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>()) {
            client->setDelegate(result);
            client->reportSpamWithScreenName(name);
        }
    } else if (button == "Post with Hashtag" || button == "Tweet Link") {
        later(0.5, [this, title] {
            normalScreenTimeline();
            // Added to what is being written, as a reply to no tweet.
            CorvanaScreenFactory::present(*this, "compose", params({{"text", title}, {"mode", "reply"}}));
        });
    } else if (button == "Share Link") {
        later(0.5, [this, title, statusId = sheet.tag(), anchor = sheet.anchorView(), at = sheet.anchorRect()] {
            kit::Value p = params({{"url", title}, {"kind", "link"}});
            // At the row of the tweet when it is still listed, else where the menu was.
            const int32_t row = m_timeline && !statusId.empty() ? m_timeline->indexFromStatusId(statusId) : -1;
            std::shared_ptr<kit::View> view = row >= 0 ? tableView()->cellForRowAtIndexPath({0, row}) : nullptr;
            const kit::Rect rect = view ? view->bounds() : at;
            if (!view) view = anchor;
            if (view) {
                p.mutableDictionary()["view"] = kit::Value::object(view);
                p.mutableDictionary()["rect"] = kit::Value::object(std::make_shared<const kit::Rect>(rect));
            }
            CorvanaScreenFactory::present(*this, "share", p);
        });
    } else if (button == "Share Photo") {
        later(0.5, [this, title, anchor = sheet.anchorView(), at = sheet.anchorRect()] {
            if (!m_overlay) m_overlay = kit::ProgressOverlay::make(1);
            m_overlay->setText("Loading image...");
            m_overlay->showInView(*view());
            std::weak_ptr<QMBRTimelineViewController> weak = self();
            PreviewImageCache::sharedInstance()->loadImage(title + ":large", [weak, title, anchor, at](std::shared_ptr<kit::Image> image, bool) {
                auto s = weak.lock();
                if (!s) return;
                s->m_overlay->hide(false);
                kit::Value p = params({{"url", title}, {"kind", "photo"}});
                // A picture that did not arrive is left out; the link is still shared.
                if (image) p.mutableDictionary()["image"] = kit::Value::object(image);
                if (anchor) {
                    p.mutableDictionary()["view"] = kit::Value::object(anchor);
                    p.mutableDictionary()["rect"] = kit::Value::object(std::make_shared<const kit::Rect>(at));
                }
                s->later(0, [raw = s.get(), p] { CorvanaScreenFactory::present(*raw, "share", p); });
            });
        });
    } else if (button == "Open in Safari") {
        later(0, [title] { kit::Application::sharedApplication().openURL(title); });
    } else if (button == "Open with Mobilizer") {
        later(0.5, [this, title, anchor = sheet.anchorView(), at = sheet.anchorRect()] {
            auto sheet = QMBRActionSheet::make();
            sheet->setTitle(title);
            sheet->addEntry("Safari Reader");
            sheet->addEntry("Corvana Reader");
            showMenu(sheet, anchor.get(), at);
        });
    } else if (button == "Safari Reader" || button == "Corvana Reader") {
        later(0, [this, title, mobilizer = button == "Safari Reader" ? 1 : 2] {
            normalScreenTimeline();
            CorvanaScreenFactory::push(*this, "browser", params({{"url", title}, {"mobilizer", mobilizer}}));
        });
    } else if (button == "Email URL") {
        later(0, [this, title] {
            normalScreenTimeline();
            kit::Application::sharedApplication().openURL("mailto:?subject=" + kit::url::escapeComponent(title) +
                                                          "&body=" + kit::url::escapeComponent(title));
        });
    } else if (button == "Copy URL") {
        kit::Pasteboard::generalPasteboard().setString(title);
        if (auto sink = QMBRToastSink::shared()) sink->showAlert("URL", title + " has been copied to the clipboard");
    } else if (button == "Open Photo") {
        later(0, [this, message, title] {
            normalScreenTimeline();
            goToPageLink(message, title);
        });
    } else if (button == "Open Link") {
        later(0, [this, title] { openLink(title); });
    } else if (button == "Read Later") {
        readLaterLink(message, title);
    }
}
