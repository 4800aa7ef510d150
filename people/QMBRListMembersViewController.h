#pragma once
// "List Members": the members of one list, paged by cursor. On a list of the current account a
// member can be removed (swipe, or delete in editing mode); a removal that fails puts the row back
// and says so.
#include <memory>
#include <string>

#include "people/QMBRUserListViewController.h"

class QMBRTwitterListClient;

class QMBRListMembersViewController : public QMBRUserListViewController {
public:
    static std::shared_ptr<QMBRListMembersViewController> init(std::string ownerScreenName, std::string listId,
                                                               std::string listSlug);

    const std::string& listId() const { return m_listId; }
    const std::string& listSlug() const { return m_listSlug; }
    // The list belongs to the signed-in account (decided when the view loads).
    bool myList() const { return m_myList; }

    void editMode();
    void doneMode();

    void viewDidLoad() override;
    kit::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool implementsCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&, kit::TableViewCellEditingStyle,
                                                      const kit::IndexPath&) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

protected:
    void requestPageWithCursor(QMBRTwitterUserClient& client, const std::string& cursor) override;
    std::string listTitle() const override { return "List Members"; }
    bool showsSearchBar() const override { return false; }

private:
    std::string m_listId, m_listSlug;
    bool m_myList = false;
};

// "List Subscribers": the subscribers of one list, paged by cursor.
class QMBRListSubscribersViewController : public QMBRUserListViewController {
public:
    static std::shared_ptr<QMBRListSubscribersViewController> init(std::string ownerScreenName, std::string listId);
    const std::string& listId() const { return m_listId; }
    kit::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override {
        return kit::TableViewCellEditingStyle::None;
    }

protected:
    void requestPageWithCursor(QMBRTwitterUserClient& client, const std::string& cursor) override;
    std::string listTitle() const override { return "List Subscribers"; }
    bool showsSearchBar() const override { return false; }

private:
    std::string m_listId;
};
