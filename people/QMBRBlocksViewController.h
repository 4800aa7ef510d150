#pragma once
// "Blocked Users": the people the signed-in account has blocked, paged by cursor; a tap opens the
// profile, where the block can be undone.
#include <memory>

#include "people/QMBRUserListViewController.h"

class QMBRBlocksViewController : public QMBRUserListViewController {
public:
    static std::shared_ptr<QMBRBlocksViewController> init() { return std::make_shared<QMBRBlocksViewController>(); }

protected:
    void requestPageWithCursor(QMBRTwitterUserClient& client, const std::string& cursor) override {
        client.getBlocksWithCursor(cursor);
    }
    std::string listTitle() const override { return "Blocked Users"; }
    bool showsSearchBar() const override { return false; }
};
