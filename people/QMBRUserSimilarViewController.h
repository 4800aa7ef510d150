#pragma once
// "Similar to @name": accounts similar to one account, in one request, with the name filter. A failed
// request says so in an alert.
#include <memory>
#include <string>

#include "people/QMBRUserListViewController.h"

class QMBRUserSimilarViewController : public QMBRUserListViewController {
public:
    static constexpr const char* kFailedMessage =
        "This is a beta feature, either no similar users were discovered or Twitter changed something";
    static std::shared_ptr<QMBRUserSimilarViewController> init(std::string screenName);

    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override;
    void twitterUserClientFailed(QMBRTwitterUserClient& client) override;

protected:
    void requestPageWithCursor(QMBRTwitterUserClient& client, const std::string& cursor) override;
    std::string listTitle() const override { return "Similar to @" + screenName(); }
    bool showsLinenInDarkThemes() const override { return true; }
    std::optional<kit::Color> rowBackgroundColor() const override { return std::nullopt; }
};

// "Recent Followers": accounts that recently followed the signed-in user, from the maker's server.
class QMBRUserRecentFollowersViewController : public QMBRUserListViewController {
public:
    static std::shared_ptr<QMBRUserRecentFollowersViewController> init() {
        return std::make_shared<QMBRUserRecentFollowersViewController>();
    }
    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override;

protected:
    void requestPageWithCursor(QMBRTwitterUserClient& client, const std::string& cursor) override;
    std::string listTitle() const override { return "Recent Followers"; }
    bool showsSearchBar() const override { return false; }
};

// "Recently Liked": accounts that recently liked one of the signed-in user's tweets, each row with
// the liked tweet's text, from the maker's server. A failed or empty reply leaves the list empty.
class QMBRUserRecentFavoritesViewController : public QMBRUserListViewController {
public:
    static std::shared_ptr<QMBRUserRecentFavoritesViewController> init() {
        return std::make_shared<QMBRUserRecentFavoritesViewController>();
    }
    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override;

    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

protected:
    void requestPageWithCursor(QMBRTwitterUserClient& client, const std::string& cursor) override;
    std::string listTitle() const override { return "Recently Liked"; }
    bool showsSearchBar() const override { return false; }
    bool showsLinenInDarkThemes() const override { return true; }
};
