#pragma once
// The "Filters" screen: the account's mute filters (deletable), "Add new filter", and the switches
// that say where filters apply and what is always blocked. A deletion is shown only once stored; a
// deleted user filter also lifts the mute at Twitter. The same class imports the account's Twitter
// mutes into the filter table, at most once every 900 seconds.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Switch.h"
#include "kit/ui/TableViewController.h"
#include "model/QMBRFilter.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRTwitterUserClient.h"

class QMBRFilterViewController : public kit::TableViewController,
                                 public QMBRTwitterUserClientDelegate,
                                 public QMBRExternalServicesClientDelegate {
public:
    // The least time between two imports of the account's Twitter mutes, counted from the start
    // of the last one.
    static constexpr double kMuteSyncInterval = 900;

    QMBRFilterViewController() : kit::TableViewController(kit::TableViewStyle::Grouped) {}

    // Starts an import on an instance that is never shown; the users client keeps it alive until
    // the reply. What the application runs at launch and on every return to the foreground.
    static void importMutesFromTwitter();
    // Asks Twitter for the first page of the account's mutes and adds a user filter for each muted
    // screen name the account has no row for; nothing when the last import started less than
    // kMuteSyncInterval ago or nobody is signed in.
    void updateMutesFromTwitter();
    // True while a push-preferences request this screen started is out.
    bool isSyncing() const { return m_isSyncing; }

    const std::vector<std::shared_ptr<QMBRFilter>>& filter() const { return m_filter; }
    // The user-defaults key a switch tag stands for; empty for an unknown tag.
    static std::string keyForTag(int64_t tag);
    void setSwitch(kit::Switch& sw);
    void editButton();
    // Opens the new filter screen for a kind: 0 keyword, 1 user, 2 application source.
    void openCreate(int32_t type);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    int64_t numberOfSectionsInTableView(kit::TableView&) override { return 3; }
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override {
        return 44.0;
    }
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    kit::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(kit::TableView&,
                                                                         const kit::IndexPath&) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool implementsCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&, kit::TableViewCellEditingStyle,
                                                     const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    // The text and detail line a filter row shows.
    static std::string rowText(const QMBRFilter& f);
    // The picture of the filter's kind, tested in the same order as its text: source, user, word.
    static const char* rowImageName(const QMBRFilter& f);
    static std::string rowDetail(const QMBRFilter& f);

    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override;
    // The mute import runs on the side, once a day: the filters keep what they had until the next.
    void twitterUserClientFailed(QMBRTwitterUserClient&) override {}
    void externalServicesClientSucceeded(QMBRExternalServicesClient&) override { preferencesAnswered(); }
    void externalServicesClientFailed(QMBRExternalServicesClient&) override { preferencesAnswered(); }

private:
    std::shared_ptr<QMBRFilterViewController> self();
    // "Block Default Avatars" changed while the screen is shown: the push server filters pushes
    // by it too.
    void blockDefaultAvatarsChanged();
    void preferencesAnswered();

    std::vector<std::shared_ptr<QMBRFilter>> m_filter;
    std::vector<std::shared_ptr<kit::Switch>> m_switches;
    bool m_isSyncing = false;
    bool m_observingAvatars = false;
    // The block as the outstanding request carries it.
    bool m_sentBlock = false;
};
