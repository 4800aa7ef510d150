/*
 * Records received pushes in the database and puts single tweets into the live mentions timeline.
 * saveNotification chooses the activity type and passes the values to saveNotificationInDatabase,
 * which opens the database, prepares one insert and runs it. insertIntoMentions does not touch the
 * database and works on the screen's timeline. A failed write shows only in the bool result, which
 * saveNotification ignores.
 */
#include <cstdio>

#include "app/CorvanaAppDelegate.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Sqlite.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"

void CorvanaAppDelegate::saveNotification(const std::optional<std::string>& category,
                                          const std::optional<std::string>& tweetId,
                                          const std::optional<std::string>& userId,
                                          const std::optional<std::string>& forUser,
                                          const std::optional<std::string>& profileImage) {
    if (!category) return;
    const std::string& c = *category;
    if (c == "dmAction") {
        kit::Value::Dictionary info;
        // "newDM" is posted even without an id; the dictionary then simply has no "dmid".
        if (tweetId) info["dmid"] = *tweetId;
        kit::NotificationCenter::defaultCenter().post("newDM", kit::Value(), kit::Value(std::move(info)));
        return;
    }
    if (c == "listed") return;
    // The fallback for any category not matched below, so an unknown one is also recorded as a
    // mention.
    std::string type = "mention";
    std::optional<std::string> tweet = tweetId;
    if (c == "favorite") {
        type = "favorite";
    } else if (c == "follow") {
        type = "follow";
        // A follow concerns no tweet. The empty string is not NULL, so the row is still accepted,
        // and any id the push carried is dropped.
        tweet = std::string();
    } else if (c == "rt") {
        type = "retweet";
    } else if (c == "rtrt" || c == "favrt" || c == "quoted") {
        type = c;
    }
    saveNotificationInDatabase(type, tweet, userId, forUser, profileImage);
}

bool CorvanaAppDelegate::saveNotificationInDatabase(const std::string& type, const std::optional<std::string>& tweetId,
                                                    const std::optional<std::string>& userName,
                                                    const std::optional<std::string>& forUser,
                                                    const std::optional<std::string>& profileImage) {
    auto db = kit::sqlite::Database::open(QMBRDatabase::path(), kit::sqlite::Database::Mode::ReadWrite);
    if (!db) return false;
    auto insert = db->prepare(
        "INSERT INTO notifications (notificationtype, touser, fromuser, tweetid, deliverytime, profileimageurl) "
        "VALUES (?, ?, ?, ?, ?, ?)");
    if (!insert) return false;
    char time[64];
    // "%f" writes six decimals, so 1700000000.5 is stored as the text "1700000000.500000".
    std::snprintf(time, sizeof time, "%f", kit::Date::now().timeIntervalSince1970());
    // A missing receiver, sender or tweet binds NULL, which the table's NOT NULL columns refuse: such
    // a push leaves no half-filled row behind.
    insert->bind(1, type)
        .bind(2, forUser)
        .bind(3, userName)
        .bind(4, tweetId)
        .bind(5, std::string(time))
        .bind(6, profileImage.value_or(std::string()));
    // An INSERT returns no rows, so success is Done; a refused NULL gives another result and
    // false.
    return insert->step() == kit::sqlite::Statement::Step::Done;
}

void CorvanaAppDelegate::insertIntoMentions(const std::shared_ptr<QMBRMessage>& message) {
    // The delegate does not own the screen: lock() gives null once it is gone and otherwise keeps
    // it alive until this function returns.
    auto mentions = m_mentions.lock();
    if (!mentions || !message) return;
    auto timeline = mentions->timeline();
    if (!timeline || timeline->isUpdating()) return;
    mentions->refreshByPullDown();
    timeline->insertStatusToSortedTimeline(QMBRStatus::initWithMessage(message));
}
