/*
 * Turns the rows stored in the notifications table for one user into entries of a sorted activity
 * list. processNotifications() collects tweet ids and follower names from the rows and sends up to
 * two look-ups; tweetsArrived() and usersArrived() match the answers to the rows again, insert the
 * entries and delete the rows they settled. finishReply() then tidies, shows and saves the list.
 * Rows that are not settled stay in the table for a later pass. Look-ups under way hold the
 * conversion, so a shared pointer has to own it.
 */
#include "app/QMBRNotificationsConversion.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "app/CorvanaAppDelegate.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRMessage.h"
#include "model/QMBRUser.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"

namespace {

using kit::sqlite::Database;
using kit::sqlite::Statement;


// The activity types whose rows name a tweet.
bool namesTweet(const std::string& type) {
    // These rows are matched by tweet id, while "follow" rows are matched by name. A row of
    // another type is neither looked up nor deleted here.
    return type == "mention" || type == "favorite" || type == "retweet" || type == "quoted" || type == "rtrt" ||
           type == "favrt";
}

// Gives the comma-separated form the look-ups take: "12" and "34" become "12,34". The callers
// collect no empty items, on which the comma test relies.
std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ",";
        out += item;
    }
    return out;
}

// A text that does not start with a number gives 0 rather than an error, so such a row still
// becomes an entry.
double secondsOf(const std::string& deliverytime) { return std::strtod(deliverytime.c_str(), nullptr); }

// Deletes the rows dealt with, in one transaction so a failure leaves them all for the next pass
// (their entries are then recognised by row id and not made twice).
void deleteRows(Database& db, const std::set<int64_t>& rows) {
    if (rows.empty()) return;
    if (!db.exec("BEGIN")) return;
    auto del = db.prepare("DELETE FROM notifications WHERE id = ?");
    // A statement that could not be prepared counts as a failure: the loop ends at once and the
    // transaction is rolled back.
    bool ok = bool(del);
    for (const int64_t id : rows) {
        if (!ok) break;
        del->reset();
        del->bind(1, id);
        // Deleting a row that is already gone also ends in Done, so a row settled by another reply
        // does not undo the rest.
        ok = del->step() == Statement::Step::Done;
    }
    db.exec(ok ? "COMMIT" : "ROLLBACK");
}

// Carries what was asked, the names and the highest row id, to the answer, because usersArrived()
// needs both to tell which followers are missing.
class UsersListener final : public QMBRTwitterUserClientDelegate {
public:
    UsersListener(std::shared_ptr<QMBRNotificationsConversion> owner, std::vector<std::string> names, int64_t maxRowId)
        : m_owner(std::move(owner)), m_names(std::move(names)), m_maxRowId(maxRowId) {}
    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override {
        m_owner->usersArrived(m_names, m_maxRowId, client.users());
    }
    // Nothing the user asked for: the rows wait for the next pass, which asks again.
    void twitterUserClientFailed(QMBRTwitterUserClient&) override {}

private:
    // A strong pointer, so the answer is still dealt with after the screen has closed. The
    // conversion holds no pointer to the listener, so this makes no circle.
    std::shared_ptr<QMBRNotificationsConversion> m_owner;
    std::vector<std::string> m_names;
    int64_t m_maxRowId;
};

}  // namespace

std::shared_ptr<QMBRNotificationsConversion> QMBRNotificationsConversion::initWithScreenName(std::string screenName) {
    return std::shared_ptr<QMBRNotificationsConversion>(new QMBRNotificationsConversion(std::move(screenName)));
}

// ---- Reading ----

void QMBRNotificationsConversion::processNotifications() {
    std::vector<std::string> ids, names;
    std::set<std::string> seenIds, seenNames;
    // The highest row id seen marks the end of this pass. If rows 7 and 9 are read, it is 9, and a
    // row 10 added during the look-up is not taken for one the request covered.
    int64_t maxRowId = 0;
    {
        // The block closes the database before any request is sent, so no connection stays open
        // while waiting for the network.
        auto db = Database::open(QMBRDatabase::path(), Database::Mode::ReadWrite);
        if (!db) return;
        auto rows = db->prepare(
            "SELECT id, fromuser, tweetid, notificationtype FROM notifications WHERE touser = ? ORDER BY id DESC");
        if (!rows) return;
        rows->bind(1, m_screenName);
        while (rows->step() == Statement::Step::Row) {
            maxRowId = std::max(maxRowId, rows->int64(0));
            const std::string from = rows->text(1), tweet = rows->text(2), type = rows->text(3);
            if (namesTweet(type) && !tweet.empty()) {
                // The newest rows come first, so when the limit is reached it is the older tweets
                // that wait. Several rows about one tweet take up a single place.
                if (ids.size() < kFetchLimit && seenIds.insert(tweet).second) ids.push_back(tweet);
            } else if (type == "follow" && !from.empty()) {
                // Names are compared in lower case, so "Ann" and "ann" are asked for once, in the
                // spelling of the newest row.
                if (names.size() < kFetchLimit && seenNames.insert(kit::text::lowercase(from)).second) {
                    names.push_back(from);
                }
            }
        }
    }
    if (!ids.empty()) getTweets(ids, maxRowId);
    if (!names.empty()) getUsers(names, maxRowId);
}

// The reply handler gets its own copy of the ids, since tweetsArrived() finds the vanished tweets
// by comparing what was asked with what came back.
void QMBRNotificationsConversion::getTweets(const std::vector<std::string>& ids, int64_t maxRowId) {
    // No owner: the rows the answer settles are deleted and the list saved even when the activity
    // screen has closed meanwhile, so the conversion is kept until the look-up ends.
    QMBRClientRequest::send<QMBRTwitterClient>(
        [&](QMBRTwitterClient& client) { client.getTweetsWithIds(joined(ids), false); },
        {.messages = [self = shared_from_this(), ids, maxRowId](const auto& messages) {
            // A reply that does not read as tweets says nothing about which tweets are gone.
            if (messages) self->tweetsArrived(ids, maxRowId, *messages);
        }});
}

void QMBRNotificationsConversion::getUsers(const std::vector<std::string>& screenNames, int64_t maxRowId) {
    auto client =
        QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>();
    // Without an idle client nothing is sent and nothing deleted, so the follow rows are still
    // there for the next pass.
    if (!client) return;
    client->setDelegate(std::make_shared<UsersListener>(shared_from_this(), screenNames, maxRowId));
    client->lookupUsersByScreenName(joined(screenNames));
}

// ---- Replies ----

bool QMBRNotificationsConversion::tweetsArrived(const std::vector<std::string>& requestedIds, int64_t maxRowId,
                                                const QMBRTwitterClientDelegate::Messages& messages) {
    auto db = Database::open(QMBRDatabase::path(), Database::Mode::ReadWrite);
    // False means that nothing was changed: no entry made, no row deleted and the list not saved.
    if (!db) return false;
    auto rows = db->prepare(
        "SELECT id, fromuser, notificationtype, deliverytime, profileimageurl FROM notifications "
        "WHERE tweetid = ? AND touser = ? ORDER BY id ASC");
    if (!rows) return false;

    // Row ids that are settled, either turned into an entry or known to have no tweet. Only these
    // are deleted at the end.
    std::set<int64_t> done;
    std::set<std::string> arrived;
    std::vector<std::shared_ptr<QMBRMessage>> quoted;
    for (const auto& message : messages) {
        // A tweet that comes twice in the answer is handled once, as its rows were all read the
        // first time.
        if (!message || message->statusId().empty() || !arrived.insert(message->statusId()).second) continue;
        rows->reset();
        rows->bind(1, message->statusId()).bind(2, m_screenName);
        bool wasQuoted = false;
        // One tweet can settle several rows: two likes and a retweet of it give three entries.
        // Rows above maxRowId are taken too, because the tweet is at hand.
        while (rows->step() == Statement::Step::Row) {
            const int64_t id = rows->int64(0);
            const std::string type = rows->text(2);
            if (!namesTweet(type) || !done.insert(id).second) continue;
            auto entry = TWNotification::initWithMessage(message, type);
            entry->setFromUser(rows->text(1));
            entry->setTimestamp(kit::Date(secondsOf(rows->text(3))));
            if (type == "favorite") entry->setProfileImageUrl(rows->text(4));
            entry->setRowId(id);
            insertSortedNotification(entry);
            // Remembered across the rows, so a tweet quoted in several of them goes to the
            // mentions only once.
            wasQuoted = wasQuoted || type == "quoted";
        }
        if (wasQuoted) quoted.push_back(message);
    }
    // Tweets the look-up did not return no longer exist: their rows are done, up to the last row
    // the request was made from.
    for (const auto& id : requestedIds) {
        if (arrived.contains(id)) continue;
        rows->reset();
        rows->bind(1, id).bind(2, m_screenName);
        while (rows->step() == Statement::Step::Row) {
            // The limit matters here: with maxRowId 9, a row 10 for the same missing tweet stays
            // and gets a look-up of its own.
            if (namesTweet(rows->text(2)) && rows->int64(0) <= maxRowId) done.insert(rows->int64(0));
        }
    }
    // The reading statement is released before the deletes, and the connection closed before the
    // list and its handlers are called.
    rows.reset();
    deleteRows(*db, done);
    db.reset();

    for (const auto& message : quoted) insertIntoMentionsTimeline(message);
    finishReply();
    return true;
}

bool QMBRNotificationsConversion::usersArrived(const std::vector<std::string>& requestedNames, int64_t maxRowId,
                                               const std::vector<std::shared_ptr<QMBRUser>>& users) {
    auto db = Database::open(QMBRDatabase::path(), Database::Mode::ReadWrite);
    if (!db) return false;
    auto rows = db->prepare(
        "SELECT id, deliverytime FROM notifications WHERE notificationtype = 'follow' AND touser = ? "
        "AND fromuser = ? COLLATE NOCASE ORDER BY id ASC");
    if (!rows) return false;

    std::set<int64_t> done;
    std::set<std::string> arrived;
    for (const auto& user : users) {
        if (!user) continue;
        const std::string name = user->screen_name();
        // Kept in lower case, because the name Twitter returns may be written differently from the
        // one in the row. The query ignores case for the same reason.
        if (name.empty() || !arrived.insert(kit::text::lowercase(name)).second) continue;
        rows->reset();
        rows->bind(1, m_screenName).bind(2, name);
        while (rows->step() == Statement::Step::Row) {
            const int64_t id = rows->int64(0);
            if (!done.insert(id).second) continue;
            auto entry = TWNotification::initWithUser(user, "follow");
            // The entry takes the time stored with the row, not that of the reply, so it sorts by
            // when the follow was reported.
            entry->setTimestamp(kit::Date(secondsOf(rows->text(1))));
            entry->setRowId(id);
            insertSortedNotification(entry);
        }
    }
    // Followers the look-up did not return (suspended or renamed accounts) are done as well.
    for (const auto& name : requestedNames) {
        if (arrived.contains(kit::text::lowercase(name))) continue;
        rows->reset();
        rows->bind(1, m_screenName).bind(2, name);
        while (rows->step() == Statement::Step::Row) {
            if (rows->int64(0) <= maxRowId) done.insert(rows->int64(0));
        }
    }
    rows.reset();
    deleteRows(*db, done);
    db.reset();
    finishReply();
    return true;
}

void QMBRNotificationsConversion::finishReply() {
    // Tidying comes first, so the refreshed screen and the saved list hold the same entries.
    cleanUp();
    if (m_refresh) m_refresh();
    saveCache();
}

// ---- The list ----

bool QMBRNotificationsConversion::insertSortedNotification(const std::shared_ptr<TWNotification>& entry) {
    return TWNotificationList::insertSorted(m_notifications, entry);
}

void QMBRNotificationsConversion::cleanUp() { TWNotificationList::cleanUp(m_notifications); }

bool QMBRNotificationsConversion::saveCache() { return TWNotificationList::save(m_notifications, m_screenName); }

void QMBRNotificationsConversion::loadCache() {
    // Replaces the whole list, so entries inserted but not yet saved are lost; load before
    // processing new rows.
    m_notifications = TWNotificationList::load(m_screenName);
    if (m_refresh) m_refresh();
}

void QMBRNotificationsConversion::insertIntoMentionsTimeline(const std::shared_ptr<QMBRMessage>& message) {
    // Quoted tweets go to the mentions only if the user's setting says so. An inserter that was
    // set takes the place of the app delegate, so a tweet is not inserted by both.
    if (!kit::UserDefaults::standardUserDefaults().boolForKey("quotesToMentions")) return;
    if (m_mentionsInserter) {
        m_mentionsInserter(message);
    } else if (auto delegate = CorvanaAppDelegate::getAppDelegate()) {
        delegate->insertIntoMentions(message);
    }
}
