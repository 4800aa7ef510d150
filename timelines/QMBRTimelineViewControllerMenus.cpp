// QMBRTimelineViewController: the menus of a held mention, hashtag or link, and the one handler of
// the screen's menus, each entry with its own action.
#include <memory>
#include <utility>

#include "services/CorvanaScreenFactory.h"
#include "cells/HXCoreTextView.h"
#include "cells/QMBRMenu.h"
#include "cells/PreviewImageCache.h"
#include "cells/QMBRLegacyPhotoLinks.h"
#include "cells/QMBRStatusAltCell.h"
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
    // The result is shown through the shared toast sink, so no screen is needed. Without a sink it
    // is dropped silently.
    void twitterUserClientSucceeded(QMBRTwitterUserClient&) override {
        if (auto sink = QMBRToastSink::shared()) sink->showInfo("Reported", std::string("User reported for spam"));
    }
    void twitterUserClientFailed(QMBRTwitterUserClient& client) override {
        if (auto sink = QMBRToastSink::shared()) sink->showError("Error", client.failureText("Reporting for spam failed"));
    }
};

}  // namespace

// The popover gets only titles and styles, while the actions stay in the entries. A choice comes
// back as a title, so titles must be unique within one menu.
void QMBRTimelineViewController::showMenu(const std::shared_ptr<kit::PopoverMenu>& menu,
                                          std::shared_ptr<const QMBRMenu> entries, kit::View* view, kit::Rect rect) {
    for (const auto& item : entries->items()) menu->addEntry(item.title, item.style == kit::AlertActionStyle::Destructive);
    std::weak_ptr<QMBRTimelineViewController> weak = self();
    m_shownMenu = menu;
    // The callback owns the entries, which keeps their actions alive while the menu is up, but it
    // holds the screen weakly.
    menu->showFrom(*this, view, rect, [weak, entries](kit::PopoverMenu&, const std::string& title) {
        if (auto s = weak.lock()) s->actionSheetClickedButton(*entries, title);
    });
}

void QMBRTimelineViewController::actionSheetClickedButton(const QMBRMenu& entries, const std::string& title) {
    auto table = tableView();
    // The row is deselected before the action runs, since the action may open another screen.
    if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, true);
    entries.choose(title);
}

// The menu's callback owns the entries and the entries own these actions, so a strong pointer to
// the menu would close a cycle. The weak pointer is taken when this is called, so the sheet must
// have been made by then; an action built on a null sheet would never run.
std::function<void()> QMBRTimelineViewController::menuAction(const std::shared_ptr<kit::PopoverMenu>& sheet,
                                                             std::function<void(QMBRTimelineViewController&, kit::PopoverMenu&)> fn) {
    // The menu is still there when one of its entries is chosen; the screen may not be.
    return [weak = std::weak_ptr<QMBRTimelineViewController>(self()), menu = std::weak_ptr<kit::PopoverMenu>(sheet),
            fn = std::move(fn)] {
        // Both locks are held until fn returns, so it can use the two references freely, but not
        // keep them for later.
        auto s = weak.lock();
        auto m = menu.lock();
        if (s && m) fn(*s, *m);
    };
}

void QMBRTimelineViewController::handleTweetLongPressNotification(const kit::Value& object) {
    // Stays raised for the length of this method and is lowered on its last line, after the menu
    // has been put up.
    m_preventTweetView = true;
    const std::string link = object["link"].toString();
    const auto message = object["message"].getObject<QMBRMessage>();
    const auto view = object["view"].getObject<kit::View>();
    // A rect that is missing or cannot be read becomes an empty one, and the menu is still shown.
    const auto rect = HXCoreTextView::rectFromValue(object["rect"]).value_or(kit::Rect{});
    const std::string statusId = object["statusId"].toString();
    // The menu's title is what it acts on: the mention, hashtag or link; a mention's user name is
    // without its "@".
    const std::string title = link;
    // "@name" gives "name". The check for an empty title is needed because substr(1) throws on an
    // empty string.
    const std::string name = title.empty() ? std::string() : title.substr(1);
    using Self = QMBRTimelineViewController;
    using Menu = kit::PopoverMenu;
    // The helpers below capture this by reference and read it when they are called, so each branch
    // has to make its menu before it adds entries. A branch that leaves it null shows no menu.
    std::shared_ptr<kit::PopoverMenu> menu;
    auto entries = std::make_shared<QMBRMenu>();
    auto add = [&entries](std::string t, std::function<void()> action, bool destructive = false) {
        entries->add(std::move(t), std::move(action),
                     destructive ? kit::AlertActionStyle::Destructive : kit::AlertActionStyle::Default);
    };
    auto composeWithTitle = [&] {
        return menuAction(menu, [title](Self& s, Menu&) {
            // The raw pointer is good inside the delayed call because later() runs it only while
            // it holds the screen. The title is copied, as this method will have returned long
            // before.
            s.later(0.5, [raw = &s, title] {
                raw->normalScreenTimeline();
                // Added to what is being written, as a reply to no tweet.
                CorvanaScreenFactory::present(*raw, "compose", params({{"text", title}, {"mode", "reply"}}));
            });
        });
    };
    // The mute state is read while the menu is being built, so exactly one of the two entries
    // appears. Unmute acts at once, whereas Mute opens a second menu of durations at the same
    // anchor.
    auto muteOrUnmute = [&] {
        if (isMuted(link)) {
            add("Unmute", menuAction(menu, [title](Self& s, Menu&) { s.unmute(title, true); }));
        } else {
            add("Mute", menuAction(menu, [title](Self& s, Menu& m) { s.offerMuteDurations(title, m.anchorView(), m.anchorRect()); }));
        }
    };
    auto openInSafari = [&] {
        return menuAction(menu, [title](Self& s, Menu&) {
            // Even with a delay of 0 the link is opened from the run loop, not from within the
            // menu's own callback.
            s.later(0, [title] { kit::Application::sharedApplication().openURL(title); });
        });
    };
    auto copyUrl = [&] {
        return menuAction(menu, [title](Self&, Menu&) {
            kit::Pasteboard::generalPasteboard().setString(title);
            if (auto sink = QMBRToastSink::shared()) sink->showAlert("URL", title + " has been copied to the clipboard");
        });
    };
    auto emailUrl = [&] {
        return menuAction(menu, [title](Self& s, Menu&) {
            s.later(0, [raw = &s, title] {
                raw->normalScreenTimeline();
                // The link is both subject and body. It has to be escaped, since a bare "&" in it
                // would begin a new mailto field and cut the link short.
                kit::Application::sharedApplication().openURL("mailto:?subject=" + kit::url::escapeComponent(title) +
                                                              "&body=" + kit::url::escapeComponent(title));
            });
        });
    };

    if (startsWith(link, "@")) {
        menu = QMBRActionSheet::make();
        add("Go to User", menuAction(menu, [name](Self& s, Menu&) {
                s.normalScreenTimeline();
                s.goToProfile(name);
            }));
        add("Direct Message", menuAction(menu, [name](Self& s, Menu&) {
                s.later(0.5, [raw = &s, name] {
                    raw->normalScreenTimeline();
                    // Only the screen name is known from a mention, so the conversation is looked
                    // up by that and user_id is passed as -1.
                    CorvanaScreenFactory::push(*raw, "conversation", params({{"screen_name", name}, {"user_id", -1}}));
                });
            }));
        add("Recent Tweets", menuAction(menu, [name](Self& s, Menu&) {
                s.normalScreenTimeline();
                CorvanaScreenFactory::push(s, "user.timeline", params({{"screen_name", name}}));
            }));
        add("Add to List", menuAction(menu, [name](Self& s, Menu&) {
                s.later(0.5, [raw = &s, name] {
                    raw->normalScreenTimeline();
                    // The lists offered are the current account's own.
                    CorvanaScreenFactory::present(*raw, "list.add", params({{"user_name", name}}));
                });
            }));
        muteOrUnmute();
        add("Report for Spam", menuAction(menu, [name](Self&, Menu&) {
                // One object for the whole run of the program. It has no state, so several reports
                // can share it, and it outlives the screen that sent them.
                static const auto result = std::make_shared<SpamReportResult>();
                if (auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>()) {
                    client->setDelegate(result);
                    client->reportSpamWithScreenName(name);
                }
            }), true);
    } else if (startsWith(link, "#")) {
        menu = QMBRActionSheet::make();
        // The text is the hashtag with its "#", as it is the menu's title.
        add("Post with Hashtag", composeWithTitle());
        add("Search", menuAction(menu, [title](Self& s, Menu&) {
                s.normalScreenTimeline();
                CorvanaScreenFactory::push(s, "search", params({{"query", title}}));
            }));
        muteOrUnmute();
    } else if (startsWith(link, "corvana:///")) {
        // Such links get no menu: holding one opens it, as tapping does. The call is posted so
        // that it runs after this handler has returned.
        kit::RunLoop::main().post([link] { kit::Application::sharedApplication().openURL(link); });
    } else {
        // The lowered copy is for the tests only. Titles and actions keep the link as written,
        // since paths can depend on case.
        const std::string lowered = kit::text::lowercase(link);
        const std::string videoShort = "://" + QMBRLegacyPhotoLinks::host("youtube.short");
        const std::string twitterImage =
            "." + kit::text::lowercase(kit::deployment::value("twitter.imageHost", "twimg.com")) + "/";
        // A short video link gets the link menu even if it would pass the photo test. The marker
        // starts at "://", so it covers http and https alike.
        if (!has(lowered, videoShort) && (has(lowered, twitterImage) || QMBRStatusAltCell::isImage(link))) {
            auto sheet = QMBRMessageActionSheet::make();
            sheet->setMessage(message);
            menu = sheet;
            // The photo menu does not keep the tweet alive: whoever showed it does.
            add("Open Photo", menuAction(menu, [title](Self& s, Menu& m) {
                    auto* photoSheet = dynamic_cast<QMBRMessageActionSheet*>(&m);
                    // The message is taken from the sheet now, while the action holds the menu
                    // locked, because the menu may be gone when the delayed call runs. It is null
                    // if the sheet is of another kind.
                    s.later(0, [raw = &s, message = photoSheet ? photoSheet->message() : nullptr, title] {
                        raw->normalScreenTimeline();
                        // Goes through the same routing as a tap, so a thumbnail of a video opens
                        // the player here too.
                        raw->goToPageLink(message, title);
                    });
                }));
            add("Tweet Link", composeWithTitle());
            add("Share Photo", menuAction(menu, [title](Self& s, Menu& m) {
                    s.sharePhotoLater(title, m.anchorView(), m.anchorRect());
                }));
            add("Open in Browser", openInSafari());
            add("Copy URL", copyUrl());
            add("Email URL", emailUrl());
        } else {
            auto sheet = QMBRActionSheet::make();
            sheet->setMessage(message);
            menu = sheet;
            add("Open Link", menuAction(menu, [title](Self& s, Menu&) {
                    s.later(0, [raw = &s, title] { raw->openLink(title); });
                }));
            // Offered only when there is a value under this key. It is looked up each time a link
            // menu is built, so a change shows in the next menu.
            if (kit::UserDefaults::standardUserDefaults().stringForKey("instaPaperUser")) {
                add("Read Later", menuAction(menu, [title](Self& s, Menu& m) {
                        auto* linkSheet = dynamic_cast<QMBRActionSheet*>(&m);
                        s.readLaterLink(linkSheet ? linkSheet->message() : nullptr, title);
                    }));
            }
            add("Tweet Link", composeWithTitle());
            add("Share Link", menuAction(menu, [title](Self& s, Menu& m) {
                    // The tag carries the tweet's id, set further down, from which shareLinkLater
                    // finds the row. It is read when the entry is chosen.
                    s.shareLinkLater(title, m.tag(), m.anchorView(), m.anchorRect());
                }));
            add("Open in Browser", openInSafari());
            add("Open with Mobilizer", menuAction(menu, [title](Self& s, Menu& m) {
                    s.offerMobilizers(title, m.anchorView(), m.anchorRect());
                }));
            add("Copy URL", copyUrl());
            add("Email URL", emailUrl());
        }
        // Only photo and link menus carry the tweet's id. Without one in the notification the tag
        // is left alone.
        if (menu && object.contains("statusId")) menu->setTag(statusId);
    }
    if (menu) {
        menu->setTitle(link);
        showMenu(menu, entries, view.get(), rect);
    }
    m_preventTweetView = false;
}

// The title keeps its "@" or "#" throughout, so a held "#tea" reaches muteUserLength as "#tea".
void QMBRTimelineViewController::offerMuteDurations(const std::string& title, std::shared_ptr<kit::View> anchor,
                                                    kit::Rect at) {
    // What follows a choice opens where the first menu was pressed open.
    later(0.5, [this, title, anchor, at] {
        auto sheet = QMBRActionSheet::make();
        sheet->setTitle("How long would you like to mute " + title + " for");
        sheet->setScreenName(title);
        auto entries = std::make_shared<QMBRMenu>();
        // Label, code and style stand together, so a further duration takes one more row. The
        // label is what the user sees, and the code is what muteUserLength receives.
        const struct {
            const char* label;
            const char* code;
            kit::AlertActionStyle style;
        } durations[] = {{"1 Day", "d", kit::AlertActionStyle::Default},
                         {"1 Week", "w", kit::AlertActionStyle::Default},
                         {"1 Month", "m", kit::AlertActionStyle::Default},
                         {"Forever", "f", kit::AlertActionStyle::Destructive}};
        for (const auto& d : durations) {
            entries->add(d.label,
                         menuAction(sheet, [title, code = std::string(d.code)](QMBRTimelineViewController& s,
                                                                                kit::PopoverMenu& m) {
                             const auto* durationSheet = dynamic_cast<QMBRActionSheet*>(&m);
                             // The name is read back from the sheet, with the captured title as
                             // the fallback if the sheet is of another kind.
                             s.muteUserLength(durationSheet ? durationSheet->screenName() : title, code);
                         }),
                         d.style);
        }
        showMenu(sheet, entries, anchor.get(), at);
    });
}

// Opens a second menu, titled with the link. Both entries push the same "browser" screen and
// differ only in the "mobilizer" number they pass.
void QMBRTimelineViewController::offerMobilizers(const std::string& title, std::shared_ptr<kit::View> anchor,
                                                 kit::Rect at) {
    later(0.5, [this, title, anchor, at] {
        auto sheet = QMBRActionSheet::make();
        sheet->setTitle(title);
        auto entries = std::make_shared<QMBRMenu>();
        // The first element names std::pair, which fixes the type that the second, a bare brace
        // list, is converted to.
        for (const auto& [label, mobilizer] : {std::pair{"Reader view", 1}, {"Corvana Reader", 2}}) {
            entries->add(label, menuAction(sheet, [title, mobilizer](QMBRTimelineViewController& s, kit::PopoverMenu&) {
                             s.later(0, [raw = &s, title, mobilizer] {
                                 raw->normalScreenTimeline();
                                 CorvanaScreenFactory::push(*raw, "browser",
                                                            params({{"url", title}, {"mobilizer", mobilizer}}));
                             });
                         }));
        }
        showMenu(sheet, entries, anchor.get(), at);
    });
}

void QMBRTimelineViewController::shareLinkLater(const std::string& title, const std::string& statusId,
                                                std::shared_ptr<kit::View> anchor, kit::Rect at) {
    later(0.5, [this, title, statusId, anchor, at] {
        kit::Value p = params({{"url", title}, {"kind", "link"}});
        // At the row of the tweet when it is still listed, else where the menu was.
        const int32_t row = m_timeline && !statusId.empty() ? m_timeline->indexFromStatusId(statusId) : -1;
        std::shared_ptr<kit::View> view = row >= 0 ? tableView()->cellForRowAtIndexPath({0, row}) : nullptr;
        // The rect has to match its view: the cell's own bounds when there is a cell, else the
        // place the menu was opened from in the anchor. A listed row for which the table has no
        // cell also falls back to the anchor.
        const kit::Rect rect = view ? view->bounds() : at;
        if (!view) view = anchor;
        // With neither a cell nor an anchor, "view" and "rect" are both left out and the link is
        // shared without a place.
        if (view) {
            p.mutableDictionary()["view"] = kit::Value::object(view);
            p.mutableDictionary()["rect"] = kit::Value::object(std::make_shared<const kit::Rect>(rect));
        }
        CorvanaScreenFactory::present(*this, "share", p);
    });
}

// Waits for the menu, loads the picture under an overlay, then presents the share screen. The
// screen can go away at any of these steps, so each one holds it weakly or checks that it still
// exists.
void QMBRTimelineViewController::sharePhotoLater(const std::string& title, std::shared_ptr<kit::View> anchor,
                                                 kit::Rect at) {
    later(0.5, [this, title, anchor, at] {
        // Made on first use and then kept for later photos.
        if (!m_overlay) m_overlay = kit::ProgressOverlay::make(1);
        m_overlay->setText("Loading image...");
        m_overlay->showInView(*view());
        std::weak_ptr<QMBRTimelineViewController> weak = self();
        // The suffix asks for the large size and is used for loading only; the address that is
        // shared is the title without it.
        PreviewImageCache::sharedInstance()->loadImage(title + ":large", [weak, title, anchor, at](std::shared_ptr<kit::Image> image, bool) {
            auto s = weak.lock();
            if (!s) return;
            // Hidden before the picture is looked at, so the overlay also goes away when loading
            // has failed.
            s->m_overlay->hide(false);
            kit::Value p = params({{"url", title}, {"kind", "photo"}});
            // A picture that did not arrive is left out; the link is still shared.
            if (image) p.mutableDictionary()["image"] = kit::Value::object(image);
            if (anchor) {
                p.mutableDictionary()["view"] = kit::Value::object(anchor);
                p.mutableDictionary()["rect"] = kit::Value::object(std::make_shared<const kit::Rect>(at));
            }
            // The strong pointer ends with this callback, so the raw one is handed to later(),
            // which locks the screen again before the call. The parameters are copied into it.
            s->later(0, [raw = s.get(), p] { CorvanaScreenFactory::present(*raw, "share", p); });
        });
    });
}
