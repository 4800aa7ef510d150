#pragma once
// "Suggested Users": accounts suggested to the signed-in user, paged by cursor, with the name filter.
#include <memory>

#include "people/QMBRUserListViewController.h"

class QMBRSuggestionsViewController : public QMBRUserListViewController {
public:
    static std::shared_ptr<QMBRSuggestionsViewController> init() { return std::make_shared<QMBRSuggestionsViewController>(); }

    // A reply without a cursor ends the paging: asking again would bring the same suggestions.
    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override {
        appendPage(client.users(), client.nextCursor().empty() || client.nextCursor() == currentCursor()
                                       ? std::string("0")
                                       : client.nextCursor());
    }

protected:
    void requestPageWithCursor(QMBRTwitterUserClient& client, const std::string& cursor) override {
        client.getMySuggestedUsers(cursor);
    }
    std::string listTitle() const override { return "Suggested Users"; }
    std::optional<kit::Color> rowBackgroundColor() const override { return std::nullopt; }
};
