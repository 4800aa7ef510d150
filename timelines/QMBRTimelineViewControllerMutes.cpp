// QMBRTimelineViewController: muting and unmuting a user, hashtag, keyword or application.
#include <cmath>

#include "kit/foundation/Date.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Sqlite.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRCurrentAccount.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRFilter.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterUserClient.h"
#include "timelines/QMBRTimelineViewController.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }
// The empty check comes first because front() on an empty string is undefined.
bool startsWith(const std::string& s, char c) { return !s.empty() && s.front() == c; }

std::string durationText(const std::string& code) {
    if (code == "d") return "1 day";
    if (code == "w") return "1 week";
    if (code == "m") return "1 month";
    // The code "f" ends here, and storeAndAnnounce words the empty text as "until removed".
    return {};
}

// The first mute made while every filter switch is off turns filtering on, so the mute takes effect.
void enableFilteringIfOff() {
    for (const char* key : {"useFilter", "filterHome", "filterMention", "filterList", "filterDM"})
        if (defaults().boolForKey(key)) return;
    defaults().setBool(true, "useFilter");
    defaults().synchronize();
}

// Stores one mute row of the current account; false when it was not stored.
bool insertMute(const char* column, const std::string& value, std::optional<double> expires) {
    // The column name is joined into the SQL because a placeholder can only stand for a value.
    // Callers must therefore pass a fixed column name, as they do here with literals; the muted
    // text itself is always bound.
    auto db = kit::sqlite::Database::open(QMBRDatabase::path());
    if (!db) return false;
    auto st = db->prepare(std::string("INSERT INTO globalfilter (accountid, ") + column + ", expires) VALUES (?, ?, ?)");
    if (!st) return false;
    st->bind(1, QMBRCurrentAccount::rowIdText()).bind(2, value);
    if (expires) {
        st->bind(3, *expires);
    } else {
        // A null expiry marks a mute with no end, which is what muteExpiry gives for "f".
        st->bindNull(3);
    }
    if (st->step() != kit::sqlite::Statement::Step::Done) {
        kit::log::debug("mutes", "mute row not stored: " + value);
        return false;
    }
    return true;
}

// Removes the current account's mutes of exactly this name (any letter case). LIKE would let "_"
// and "%" in a name match other names.
bool deleteMute(const char* column, const std::string& value) {
    auto db = kit::sqlite::Database::open(QMBRDatabase::path());
    if (!db) return false;
    auto st = db->prepare(std::string("DELETE FROM globalfilter WHERE ") + column +
                          " = ? COLLATE NOCASE AND accountid = ?");
    if (!st) return false;
    st->bind(1, value).bind(2, QMBRCurrentAccount::rowIdText());
    // Done means the statement ran, so the result is also true when no row matched.
    return st->step() == kit::sqlite::Statement::Step::Done;
}

// The shared path of the three mute methods. The database row comes first: if it can't be stored,
// the method returns before "addFilter" is posted, so observers never receive a filter that has no
// row behind it.
bool storeAndAnnounce(const std::string& shown, const std::string& code, const char* column,
                      const std::string& value, const std::shared_ptr<QMBRFilter>& filter) {
    enableFilteringIfOff();
    // Worked out once, so the stored row and the filter object carry the same end time.
    const auto expires = QMBRTimelineViewController::muteExpiry(code, kit::Date::now().timeIntervalSince1970());
    auto sink = QMBRToastSink::shared();
    if (!insertMute(column, value, expires)) {
        if (sink) sink->showError("Mute", shown + " could not be muted");
        return false;
    }
    const std::string length = durationText(code);
    if (sink) {
        sink->showInfo("Mute", length.empty() ? shown + " will be muted until removed"
                                              : shown + " will be muted for " + length);
    }
    // For "f" the filter's expiry is left unset, matching the null in the row.
    if (expires) filter->setExpires(kit::Date(*expires));
    kit::Value::Dictionary info{{"filter", kit::Value::object(filter)}};
    kit::NotificationCenter::defaultCenter().post("addFilter", kit::Value(), kit::Value(std::move(info)));
    return true;
}

}  // namespace

// Turns a duration code into an end time in whole seconds since 1970. With now = 1000.6 the base
// is 1001, so "d" gives 87401, while "f" gives no value at all.
std::optional<double> QMBRTimelineViewController::muteExpiry(const std::string& code, double now) {
    const double base = std::round(now);
    if (code == "f") return std::nullopt;
    if (code == "d") return base + 86400;
    if (code == "w") return base + 604800;
    // A fixed length of about 30.44 days, not a calendar month.
    if (code == "m") return base + 2629743;
    return base;  // an unknown code stores a mute that has already run out
}

// Compares whole names, ignoring case, so "#Cats" matches a filter on "#cats" but not one on
// "#catsofinstagram". A lone "@" or "#" is too short to count.
bool QMBRTimelineViewController::isMuted(const std::string& title) {
    if (title.size() < 2) return false;
    const bool user = title.front() == '@';
    // User filters hold the name without "@", while hashtags keep their "#", so only the former is
    // stripped.
    const std::string wanted = kit::text::lowercase(user ? title.substr(1) : title);
    for (const auto& f : QMBRTwitterClient::getFilterArray()) {
        const auto& v = user ? f->screenName() : f->statusText();
        if (v && kit::text::lowercase(*v) == wanted) return true;
    }
    return false;
}

// Takes "@name" or "#tag"; any other text returns false with nothing stored.
bool QMBRTimelineViewController::muteUserLength(const std::string& name, const std::string& code) {
    auto filter = QMBRFilter::init();
    if (startsWith(name, '@')) {
        const std::string user = kit::text::lowercase(name.substr(1));
        filter->setScreenName(user);
        if (!storeAndAnnounce(name, code, "user", user, filter)) return false;
        // The account-side mute is asked for only after the local row is stored. With no idle
        // client it is skipped, and the result is still true.
        if (auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>()) {
            client->createMuteWithScreenName(user);
        }
        return true;
    }
    if (startsWith(name, '#')) {
        filter->setStatusText(name);
        return storeAndAnnounce(name, code, "title", name, filter);
    }
    return false;
}

// Keywords share the "title" column with hashtags, so the keyword "#cats" makes the same row as
// that hashtag.
bool QMBRTimelineViewController::muteKeywordLength(const std::string& keyword, const std::string& code) {
    auto filter = QMBRFilter::init();
    filter->setStatusText(keyword);
    return storeAndAnnounce(keyword, code, "title", keyword, filter);
}

bool QMBRTimelineViewController::muteAppLength(const std::string& app, const std::string& code) {
    auto filter = QMBRFilter::init();
    filter->setAppSource(app);
    return storeAndAnnounce(app, code, "appsource", app, filter);
}

bool QMBRTimelineViewController::unmute(const std::string& title, bool withTwitter) {
    if (auto sink = QMBRToastSink::shared()) sink->showInfo(title + " has been unmuted", std::nullopt);
    if (startsWith(title, '@')) {
        // The letter case can stay as given, since deleteMute compares without regard to it.
        const std::string user = title.substr(1);
        const bool removed = deleteMute("user", user);
        // This request does not depend on the local delete having succeeded; the result reports
        // the local delete alone.
        if (withTwitter) {
            if (auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>()) {
                client->destroyMuteWithScreenName(user);
            }
        }
        return removed;
    }
    if (startsWith(title, '#')) return deleteMute("title", title);
    return false;
}
