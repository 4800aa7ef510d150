#pragma once
// The people named in a tweet, looked up together by screen name: "Mentioned in this Tweet" (a tap
// opens the profile), or, for a reply being written, the "Remove Users" chooser in which the user
// unticks the people the reply should not address and "Save" hands their ids back to compose.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"
#include "net/QMBRTwitterUserClient.h"
#include "net/QMBRToastSink.h"

class QMBRUser;

class QMBRUserLookupViewController : public kit::TableViewController, public QMBRTwitterUserClientDelegate {
public:
    // Receives the ids of the unticked people, in row order.
    using ExcludeHandler = std::function<void(const std::vector<std::string>&)>;

    QMBRUserLookupViewController() : kit::TableViewController(kit::TableViewStyle::Plain) {}
    static std::shared_ptr<QMBRUserLookupViewController> init() { return std::make_shared<QMBRUserLookupViewController>(); }
    // Every "@name" of the text, in text order, without the at sign (repeats kept).
    static std::vector<std::string> mentionedScreenNames(const std::string& text);

    const std::vector<std::shared_ptr<QMBRUser>>& users() const { return m_users; }
    const std::vector<std::string>& lookupScreenNames() const { return m_lookupScreenNames; }
    void setLookupScreenNames(std::vector<std::string> names) { m_lookupScreenNames = std::move(names); }
    // Chooser mode: the compose screen's excluded ids so far, where the result goes, the own account
    // and the replied-to author (neither can be unticked).
    void setChooser(std::vector<std::string> excludeReplyUserIds, ExcludeHandler updateExcludeUserIds,
                    std::string ignoreOwn, std::string ignoreReply);
    bool chooserMode() const { return bool(m_updateExcludeUserIds) && !m_ignoreOwn.empty() && !m_ignoreReply.empty(); }
    const std::vector<std::string>& excludeReplyUserIds() const { return m_excludeReplyUserIds; }

    void getUserInfo();
    void saveButton();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override { return int64_t(m_users.size()); }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return 44; }
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    kit::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override {
        return kit::TableViewCellEditingStyle::None;
    }

    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override;
    // The people did not come: the user is told rather than left with an empty list.
    void twitterUserClientFailed(QMBRTwitterUserClient& client) override;

private:
    bool choosable(const QMBRUser& user) const;

    std::vector<std::shared_ptr<QMBRUser>> m_users;
    std::vector<std::string> m_lookupScreenNames;
    std::vector<std::string> m_excludeReplyUserIds;
    ExcludeHandler m_updateExcludeUserIds;
    std::string m_ignoreOwn, m_ignoreReply;
};
