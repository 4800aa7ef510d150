#pragma once
// The tweets of one Twitter list as a tweet timeline, with a per-account archive, read tracking, the
// unread badge, the read position kept under "lists.<list id>", and an Options menu to compose, mark
// all read, open the media grid, open the list information and subscribe or unsubscribe.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Token.h"
#include "timelines/QMBRTimelineViewController.h"

class QMBRList;
class QMBRMenu;
class QMBRTwitterListClient;
class QMBRTwitterUserClient;
class QMBRExternalServicesClient;
namespace kit {
class AlertController;
class BarButtonItem;
}  // namespace kit

class QMBRListTimelineViewController : public QMBRBarGestureTimeline<CorvanaBarGestureScreen::Role::ScrollToTopOnly> {
public:
    static constexpr double kMenuDelay = 0.5;
    static constexpr const char* kMenuTitle = "List Subscriptions";

    // The list of `owner` with `slug`; `list` is none when opened from a tweet's list link.
    static std::shared_ptr<QMBRListTimelineViewController> initWithDetails(const std::string& owner,
                                                                           const std::string& listName,
                                                                           const std::string& slug,
                                                                           std::shared_ptr<QMBRList> list);
    // "<accountId>_list_<owner>_<slug>.plist" and "lastReload-list-<slug>-<accountId>": always with the account id.
    static std::string archiveFilename(const std::string& accountId, const std::string& owner, const std::string& slug);
    static std::string reloadTimeKey(const std::string& accountId, const std::string& slug);

    const std::string& listName() const { return m_listName; }
    const std::string& screenName() const { return m_screenName; }
    // The list's slug.
    const std::string& listId() const { return m_listId; }
    const std::shared_ptr<QMBRList>& list() const { return m_list; }
    // The subscription entry's title: "Unsubscribe", "Subscribe", or empty until the server has answered.
    std::string subscriptionText() const { return !m_subscribed ? "" : *m_subscribed ? "Unsubscribe" : "Subscribe"; }
    int32_t position() const { return m_position; }

    // ---- Requests ----
    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override;
    void timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page, const std::string& sinceId,
                                              const std::string& maxId) override;

    // ---- Subscription ----
    void getUserInfo();
    void getListInfo();
    void subscribeToList();
    void unsubscribeToList();

    // ---- Options ----
    // The menu as shown from the Options button.
    std::shared_ptr<kit::AlertController> saveButtonAction();
    // Runs the entry with this title of the menu as it would be shown now, as a tap on it does.
    void menuChose(const std::string& title);
    const std::shared_ptr<kit::BarButtonItem>& optionsButton() const { return m_optionsButton; }

    // ---- Read position ----
    // "lists.<list id>"; empty without a list record, and then nothing is synced.
    std::string syncCollection() const;
    void getSync();
    void updateSync();
    bool implementsUpdateSyncAndDisplay() const override { return !syncCollection().empty(); }
    void updateSyncAndDisplay() override;

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void configure(const std::string& owner, const std::string& listName, const std::string& slug,
                   std::shared_ptr<QMBRList> list);
    void storeUserId(const std::string& userId);
    // The Options entries, each with what it does.
    QMBRMenu optionsMenu();
    std::shared_ptr<QMBRListTimelineViewController> selfList();

    std::string m_listName, m_screenName, m_listId;
    std::shared_ptr<QMBRList> m_list;
    std::optional<bool> m_subscribed;  // none until the server has answered
    int32_t m_position = 0;
    std::shared_ptr<kit::BarButtonItem> m_optionsButton;
    std::shared_ptr<kit::AlertController> m_menu;
    kit::Token m_delayed;
    // Answers to a subscription question asked before the latest action are stale.
    uint64_t m_subscriptionGeneration = 0;
    bool m_requestedFirstPage = false;
};
