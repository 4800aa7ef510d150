#pragma once
// Turns the recorded pushes of one account (rows of the `notifications` table) into the entries of
// its activity list: fetches the tweets and users the rows name, makes one entry per row, keeps the
// list newest first in the account's archive and deletes the rows it has dealt with. The activity
// screen owns one for the signed-in account and redraws when told.
//
// A row is done when it became an entry, or when the look-up it was fetched for answered without
// its tweet or user (deleted or suspended): only those rows are deleted, and only the addressed
// account's. Rows that were not fetched (beyond the first 100 names or ids), rows whose request
// failed, and rows recorded after the request wait for the next pass.
//
// Main thread only: the database is opened per operation, the list belongs to the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/TWNotification.h"
#include "net/QMBRTwitterClientDelegate.h"
#include "net/QMBRTwitterUserClient.h"

class QMBRMessage;

class QMBRNotificationsConversion : public std::enable_shared_from_this<QMBRNotificationsConversion> {
public:
    // Tweet ids and user names fetched per pass.
    static constexpr size_t kFetchLimit = 100;

    static std::shared_ptr<QMBRNotificationsConversion> initWithScreenName(std::string screenName);

    const std::string& screenName() const { return m_screenName; }
    const TWNotificationList::List& notifications() const { return m_notifications; }

    // Called after each reply has changed the list (the screen reloads its table).
    void setRefresh(std::function<void()> refresh) { m_refresh = std::move(refresh); }
    // Where quoted tweets go when "quotesToMentions" is on; the application delegate's
    // insertIntoMentions unless replaced.
    void setMentionsInserter(std::function<void(const std::shared_ptr<QMBRMessage>&)> inserter) {
        m_mentionsInserter = std::move(inserter);
    }

    // Reads the account's rows, newest first, and asks for the tweets (distinct ids) and the
    // followers (distinct names) they name, at most kFetchLimit of each.
    void processNotifications();
    // The two look-ups; rows up to maxRowId that name a missing tweet or user are done.
    void getTweets(const std::vector<std::string>& ids, int64_t maxRowId);
    void getUsers(const std::vector<std::string>& screenNames, int64_t maxRowId);

    // The replies of the two look-ups (false: the database could not be opened and the reply was
    // dropped, rows and list untouched).
    bool tweetsArrived(const std::vector<std::string>& requestedIds, int64_t maxRowId,
                       const QMBRTwitterClientDelegate::Messages& messages);
    bool usersArrived(const std::vector<std::string>& requestedNames, int64_t maxRowId,
                      const std::vector<std::shared_ptr<QMBRUser>>& users);

    // The list and its archive ("interactions-<screen name>.plist").
    bool insertSortedNotification(const std::shared_ptr<TWNotification>& entry);
    void cleanUp();
    bool saveCache();
    void loadCache();
    void insertIntoMentionsTimeline(const std::shared_ptr<QMBRMessage>& message);

private:
    explicit QMBRNotificationsConversion(std::string screenName) : m_screenName(std::move(screenName)) {}
    void finishReply();

    std::string m_screenName;
    TWNotificationList::List m_notifications;
    std::function<void()> m_refresh;
    std::function<void(const std::shared_ptr<QMBRMessage>&)> m_mentionsInserter;
};
