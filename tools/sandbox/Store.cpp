/*
 * Keeps the sandbox's data in one SQLite connection: users, tweets and their relations, tokens and
 * recorded calls. Store methods build SQL and mostly pass it to exec, rows, scalar or readTweets,
 * which take m_lock, borrow a prepared Statement from Database, bind values and step it. open has
 * to succeed first, since the other methods use m_db without checking it. Several methods hold
 * m_lock while calling others that lock it again, so the mutex must be re-entrant. Counters on
 * users and tweets are stored copies, which writes have to keep in step with the rows they count.
 */
#include "tools/sandbox/Store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace sandbox {

// Declared ahead because Statement's constructor takes a Database, while Database itself is
// defined after Statement.
class Database;

// The few calls of SQLite's C API the store needs, with the statement finalised on scope exit.
class Statement {
public:
    enum class Step { Row, Done, Error };
    Statement(Database& db, const std::string& sql);
    // A cached statement belongs to Database, so it is only made ready for its next user. The
    // reset ends the query, which also stops sqlite3_stmt_busy from reporting it; the bindings are
    // cleared separately because a reset keeps them. A statement prepared for this object alone is
    // finalised, which does nothing for a null pointer.
    ~Statement() {
        if (m_cached) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        } else {
            sqlite3_finalize(m_stmt);
        }
    }
    // A copy would reset or finalise the same sqlite3_stmt a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // False when the SQL could not be prepared. Callers test this before they bind or step.
    explicit operator bool() const { return m_stmt != nullptr; }
    // Lets a local Statement be used with the pointer syntax s->step() and *s, next to the test if
    // (!s).
    Statement* operator->() { return this; }
    Statement& operator*() { return *this; }

    // Parameter numbers start at 1, while the column numbers of the readers below start at 0.
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the string may be a temporary that
    // dies before step().
    Statement& bind(int i, const std::string& text) {
        sqlite3_bind_text(m_stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int i, int64_t value) {
        sqlite3_bind_int64(m_stmt, i, value);
        return *this;
    }
    Statement& bind(int i, double value) {
        sqlite3_bind_double(m_stmt, i, value);
        return *this;
    }
    Statement& bindNull(int i) {
        sqlite3_bind_null(m_stmt, i);
        return *this;
    }
    Step step() {
        int rc = sqlite3_step(m_stmt);
        return rc == SQLITE_ROW ? Step::Row : rc == SQLITE_DONE ? Step::Done : Step::Error;
    }
    // For statements that return no rows: a row counts as failure here, just as an error does.
    bool run() { return step() == Step::Done; }
    int columnCount() const { return sqlite3_column_count(m_stmt); }
    bool isNull(int c) const { return sqlite3_column_type(m_stmt, c) == SQLITE_NULL; }
    // The text is fetched before its length, because the fetch may convert the value and
    // sqlite3_column_bytes then counts the converted bytes. SQLite's pointer lasts only until the
    // next step or reset, hence the copy. NULL reads as "", so a caller that must tell the two
    // apart asks isNull first.
    std::string text(int c) const {
        const unsigned char* t = sqlite3_column_text(m_stmt, c);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(m_stmt, c)))
                 : std::string();
    }
    int64_t int64(int c) const { return sqlite3_column_int64(m_stmt, c); }
    double real(int c) const { return sqlite3_column_double(m_stmt, c); }

private:
    sqlite3_stmt* m_stmt = nullptr;
    // Decides what the destructor does: true when the statement is borrowed from the Database
    // cache.
    bool m_cached = false;
};

// The connection, and its prepared statements kept by SQL text: a timeline page asks the same
// few questions hundreds of times.
class Database {
public:
    explicit Database(sqlite3* db) : m_db(db) {}
    // Statements go before the connection, because sqlite3_close refuses to close while any is
    // still unfinalised. This also means every Statement object must be gone by now.
    ~Database() {
        for (auto& [sql, stmt] : m_cache) sqlite3_finalize(stmt);
        sqlite3_close(m_db);
    }
    // A cached statement for the text, or nullptr when it is in use (a nested query) or the cache
    // is full (texts that list ids vary without end).
    sqlite3_stmt* cached(const std::string& sql) {
        auto it = m_cache.find(sql);
        // Busy means stepped to a row but neither finished nor reset. Handing it out again would
        // rebind and restart the query an outer loop is still reading.
        if (it != m_cache.end()) return sqlite3_stmt_busy(it->second) ? nullptr : it->second;
        // Nothing is evicted: the first 512 texts stay for the life of the connection, and later
        // ones are prepared afresh on each use.
        if (m_cache.size() >= 512) return nullptr;
        sqlite3_stmt* stmt = nullptr;
        // The persistent flag tells SQLite that the statement will be kept for long and reused
        // often.
        if (sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                               nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        m_cache.emplace(sql, stmt);
        return stmt;
    }
    bool exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
    // Rows touched by the latest INSERT, UPDATE or DELETE on the connection, so it has to be read
    // before another write runs.
    int changes() const { return sqlite3_changes(m_db); }
    int64_t lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db;
    std::map<std::string, sqlite3_stmt*> m_cache;
};

// Tries the cache first and falls back to a private statement when the cache has none to lend. SQL
// that does not compile fails on both paths and leaves m_stmt null, which operator bool reports.
Statement::Statement(Database& db, const std::string& sql) {
    m_stmt = db.cached(sql);
    if (m_stmt) {
        m_cached = true;
        return;
    }
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), static_cast<int>(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

namespace {

// Run on each open; IF NOT EXISTS leaves the tables of an existing file as they are, so a column
// added here does not reach them. NOCASE on screen_name makes both the UNIQUE rule and the lookup
// by name ignore ASCII case. The paired primary keys, as in follows and likes, are what turn a
// repeated INSERT OR IGNORE into a no-op. In tweets, 0 stands for no reply, quote or retweet, and
// deleted rows stay with their flag set.
constexpr const char* kSchema = R"(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=OFF;
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS users(id INTEGER PRIMARY KEY, screen_name TEXT UNIQUE COLLATE NOCASE, name TEXT,
  description TEXT, location TEXT, url TEXT, protected INTEGER, verified INTEGER, created_at REAL,
  followers_count INTEGER DEFAULT 0, friends_count INTEGER DEFAULT 0, statuses_count INTEGER DEFAULT 0,
  favourites_count INTEGER DEFAULT 0, listed_count INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS tweets(id INTEGER PRIMARY KEY, user_id INTEGER, text TEXT, created_at REAL,
  reply_to_id INTEGER DEFAULT 0, reply_to_user_id INTEGER DEFAULT 0, quoted_id INTEGER DEFAULT 0,
  retweeted_id INTEGER DEFAULT 0, media TEXT DEFAULT '', place TEXT DEFAULT '', lat REAL, lon REAL,
  favorite_count INTEGER DEFAULT 0, retweet_count INTEGER DEFAULT 0, source TEXT, deleted INTEGER DEFAULT 0);
CREATE INDEX IF NOT EXISTS tweets_user ON tweets(user_id, id);
CREATE INDEX IF NOT EXISTS tweets_rt ON tweets(retweeted_id);
CREATE TABLE IF NOT EXISTS mentions(tweet_id INTEGER, user_id INTEGER, PRIMARY KEY(user_id, tweet_id));
CREATE TABLE IF NOT EXISTS follows(src INTEGER, dst INTEGER, created_at REAL, PRIMARY KEY(src, dst));
CREATE INDEX IF NOT EXISTS follows_dst ON follows(dst, src);
CREATE TABLE IF NOT EXISTS likes(user_id INTEGER, tweet_id INTEGER, created_at REAL, PRIMARY KEY(user_id, tweet_id));
CREATE TABLE IF NOT EXISTS blocks(src INTEGER, dst INTEGER, PRIMARY KEY(src, dst));
CREATE TABLE IF NOT EXISTS mutes(src INTEGER, dst INTEGER, PRIMARY KEY(src, dst));
CREATE TABLE IF NOT EXISTS dms(id INTEGER PRIMARY KEY, sender INTEGER, recipient INTEGER, text TEXT,
  created_at REAL, media TEXT DEFAULT '', deleted INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS lists(id INTEGER PRIMARY KEY, owner INTEGER, slug TEXT, name TEXT, description TEXT,
  mode TEXT, created_at REAL);
CREATE TABLE IF NOT EXISTS list_members(list_id INTEGER, user_id INTEGER, PRIMARY KEY(list_id, user_id));
CREATE TABLE IF NOT EXISTS list_subscribers(list_id INTEGER, user_id INTEGER, PRIMARY KEY(list_id, user_id));
CREATE TABLE IF NOT EXISTS saved_searches(id INTEGER PRIMARY KEY, user_id INTEGER, query TEXT, created_at REAL);
CREATE TABLE IF NOT EXISTS trends(woeid INTEGER, rank INTEGER, name TEXT, query TEXT, volume INTEGER);
CREATE TABLE IF NOT EXISTS places(key TEXT PRIMARY KEY, woeid INTEGER, name TEXT, full_name TEXT, country TEXT,
  country_code TEXT, place_type TEXT, lat REAL, lon REAL);
CREATE TABLE IF NOT EXISTS collections(id TEXT PRIMARY KEY, user_id INTEGER, name TEXT, created_at REAL);
CREATE TABLE IF NOT EXISTS collection_entries(collection_id TEXT, tweet_id INTEGER, sort INTEGER,
  PRIMARY KEY(collection_id, tweet_id));
CREATE TABLE IF NOT EXISTS tokens(key TEXT PRIMARY KEY, secret TEXT, kind TEXT, user_id INTEGER, verifier TEXT,
  callback TEXT, consumer_key TEXT);
CREATE TABLE IF NOT EXISTS uploads(id INTEGER PRIMARY KEY, user_id INTEGER, state TEXT, media_type TEXT,
  category TEXT, total_bytes INTEGER, received_bytes INTEGER DEFAULT 0, segments INTEGER DEFAULT 0,
  alt_text TEXT DEFAULT '', checks INTEGER DEFAULT 0, created_at REAL);
CREATE TABLE IF NOT EXISTS recorded(id INTEGER PRIMARY KEY, service TEXT, method TEXT, path TEXT, body TEXT);
CREATE TABLE IF NOT EXISTS service_state(service TEXT, user_id INTEGER, key TEXT, value TEXT,
  PRIMARY KEY(service, user_id, key));
)";

// readTweets reads these by position, so a change of order or a new column has to be made there
// too. The "t." prefix obliges each query to name the table "tweets t".
constexpr const char* kTweetColumns =
    "t.id, t.user_id, t.text, t.created_at, t.reply_to_id, t.reply_to_user_id, t.quoted_id, t.retweeted_id, "
    "t.media, t.place, t.lat, t.lon, t.favorite_count, t.retweet_count, t.source";

// The order is fixed by the column numbers in readUser. There is no prefix here, so the queries
// select from users without an alias.
constexpr const char* kUserColumns =
    "id, screen_name, name, description, location, url, protected, verified, created_at, followers_count, "
    "friends_count, statuses_count, favourites_count, listed_count";

// Binds the values to the question marks from left to right, the first as parameter 1. The type
// held by each Bind picks the SQLite type: integer, double or text.
void bindAll(Statement& s, const std::vector<Bind>& binds) {
    int i = 1;
    for (const auto& b : binds) {
        if (auto* n = std::get_if<int64_t>(&b)) {
            s.bind(i, *n);
        } else if (auto* d = std::get_if<double>(&b)) {
            s.bind(i, *d);
        } else {
            s.bind(i, std::get<std::string>(b));
        }
        ++i;
    }
}

User readUser(const Statement& s) {
    User u;
    u.id = s.int64(0);
    u.screenName = s.text(1);
    u.name = s.text(2);
    u.description = s.text(3);
    u.location = s.text(4);
    u.url = s.text(5);
    u.isProtected = s.int64(6) != 0;
    u.verified = s.int64(7) != 0;
    u.createdAt = s.real(8);
    u.followersCount = s.int64(9);
    u.friendsCount = s.int64(10);
    u.statusesCount = s.int64(11);
    u.favouritesCount = s.int64(12);
    u.listedCount = s.int64(13);
    return u;
}

// Gives "12,15,9" for {12, 15, 9} and "" for an empty list. The callers return early on an empty
// list, so no query is built without ids.
std::string idList(const std::vector<int64_t>& ids) {
    std::string out;
    for (int64_t id : ids) {
        if (!out.empty()) out += ',';
        out += std::to_string(id);
    }
    return out;
}

}  // namespace

// Both are defaulted here, where Database is a complete type, so that the owned connection can be
// destroyed.
Store::Store() = default;
Store::~Store() = default;

bool Store::open(const std::string& path) {
    std::lock_guard lock(m_lock);
    sqlite3* db = nullptr;
    // Creates the file when it does not exist. FULLMUTEX has SQLite serialise its own calls;
    // m_lock is still needed to keep a whole bind, step and read sequence together.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it has to be closed all
        // the same.
        sqlite3_close(db);
        return false;
    }
    m_db = std::make_unique<Database>(db);
    // A schema failure returns false too, although the connection is already in place by then.
    return m_db->exec(kSchema);
}

// A missing key and a stored empty value both come back as "".
std::string Store::meta(const std::string& key) {
    auto r = rows("SELECT value FROM meta WHERE key = ?", {key});
    return r.empty() ? std::string() : r[0][0];
}

void Store::setMeta(const std::string& key, const std::string& value) {
    exec("INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)", {key, value});
}

// Takes m_lock and keeps it until commit, so other threads wait for the whole transaction while
// this thread goes on calling the store. Each begin needs one commit on the same thread; without
// it the store stays locked.
void Store::begin() {
    m_lock.lock();
    m_db->exec("BEGIN");
}

void Store::commit() {
    // Committed before the unlock, so no other thread can slip a statement into this transaction.
    m_db->exec("COMMIT");
    m_lock.unlock();
}

// Returns the number of rows changed, or -1 when the SQL does not compile or does not run to its
// end. 0 is a success that changed nothing, such as an ignored duplicate; setLike depends on that
// difference.
int Store::exec(const std::string& sql, const std::vector<Bind>& binds) {
    std::lock_guard lock(m_lock);
    // Declared after the lock, so it is destroyed first: the cached statement is reset while
    // m_lock is still held.
    Statement s(*m_db, sql);
    if (!s) return -1;
    bindAll(*s, binds);
    if (!s->run()) return -1;
    return m_db->changes();
}

// Copies the whole result out as text, so callers may run further queries while they loop over it.
// NULL becomes "", and a failed query looks the same as one with no rows.
std::vector<Row> Store::rows(const std::string& sql, const std::vector<Bind>& binds) {
    std::lock_guard lock(m_lock);
    std::vector<Row> out;
    Statement s(*m_db, sql);
    if (!s) return out;
    bindAll(*s, binds);
    while (s->step() == Statement::Step::Row) {
        Row r;
        for (int c = 0; c < s->columnCount(); ++c) r.push_back(s->text(c));
        out.push_back(std::move(r));
    }
    return out;
}

int64_t Store::scalar(const std::string& sql, const std::vector<Bind>& binds, int64_t fallback) {
    std::lock_guard lock(m_lock);
    Statement s(*m_db, sql);
    if (!s) return fallback;
    bindAll(*s, binds);
    // An aggregate such as MAX(id) over an empty table still returns one row, holding NULL. The
    // isNull test turns that into the fallback.
    if (s->step() != Statement::Step::Row || s->isNull(0)) return fallback;
    return s->int64(0);
}

int64_t Store::lastInsertId() {
    std::lock_guard lock(m_lock);
    // The value belongs to the connection, so it is the latest insert by any thread. An insert and
    // this call stay paired when both happen between begin and commit.
    return m_db->lastInsertRowId();
}

// ---- Users ----

void Store::insertUser(const User& u) {
    // REPLACE deletes a row with the same id or screen name before inserting. The counters are not
    // listed, so they start again at 0 until refreshCounts fills them in.
    exec("INSERT OR REPLACE INTO users(id, screen_name, name, description, location, url, protected, verified, "
         "created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
         {u.id, u.screenName, u.name, u.description, u.location, u.url, int64_t(u.isProtected), int64_t(u.verified),
          u.createdAt});
}

std::optional<User> Store::user(int64_t id) {
    auto list = users({id});
    if (list.empty()) return std::nullopt;
    return list[0];
}

std::optional<User> Store::userByName(const std::string& screenName) {
    std::lock_guard lock(m_lock);
    Statement s(*m_db, std::string("SELECT ") + kUserColumns + " FROM users WHERE screen_name = ?");
    if (!s) return std::nullopt;
    s->bind(1, screenName);
    if (s->step() != Statement::Step::Row) return std::nullopt;
    return readUser(*s);
}

// Returns users in the order of ids, not of the database. Unknown ids are left out, and an id
// given twice yields its user twice.
std::vector<User> Store::users(const std::vector<int64_t>& ids) {
    std::lock_guard lock(m_lock);
    std::vector<User> out;
    if (ids.empty()) return out;
    // The ids are integers, so listing them in the text binds nothing a caller wrote.
    Statement s(*m_db, std::string("SELECT ") + kUserColumns + " FROM users WHERE id IN (" + idList(ids) + ")");
    if (!s) return out;
    std::vector<User> found;
    while (s->step() == Statement::Step::Row) found.push_back(readUser(*s));
    for (int64_t id : ids) {
        for (const auto& u : found) {
            if (u.id == id) out.push_back(u);
        }
    }
    return out;
}

void Store::refreshCounts(int64_t userId) {
    // Recounts from the underlying tables instead of adding or subtracting, so it also repairs
    // counters that have drifted. userId is bound twice: with 0 the first test holds for every row
    // and all users are recounted, otherwise only the matching one is.
    exec("UPDATE users SET followers_count = (SELECT COUNT(*) FROM follows WHERE dst = users.id), "
         "friends_count = (SELECT COUNT(*) FROM follows WHERE src = users.id), "
         "statuses_count = (SELECT COUNT(*) FROM tweets WHERE user_id = users.id AND deleted = 0), "
         "favourites_count = (SELECT COUNT(*) FROM likes WHERE user_id = users.id), "
         "listed_count = (SELECT COUNT(*) FROM list_members WHERE user_id = users.id) "
         "WHERE ? = 0 OR id = ?",
         {userId, userId});
}

std::vector<int64_t> Store::friends(int64_t userId) {
    std::vector<int64_t> out;
    // Newest follow first; the id settles ties, so the order is the same on each call.
    for (const auto& r : rows("SELECT dst FROM follows WHERE src = ? ORDER BY created_at DESC, dst", {userId})) {
        out.push_back(std::stoll(r[0]));
    }
    return out;
}

std::vector<int64_t> Store::followers(int64_t userId) {
    std::vector<int64_t> out;
    for (const auto& r : rows("SELECT src FROM follows WHERE dst = ? ORDER BY created_at DESC, src", {userId})) {
        out.push_back(std::stoll(r[0]));
    }
    return out;
}

bool Store::follows(int64_t source, int64_t target) {
    return scalar("SELECT 1 FROM follows WHERE src = ? AND dst = ?", {source, target}) == 1;
}

void Store::setFollow(int64_t source, int64_t target, bool on) {
    if (on) {
        exec("INSERT OR IGNORE INTO follows(src, dst, created_at) VALUES(?, ?, julianday('now'))", {source, target});
    } else {
        exec("DELETE FROM follows WHERE src = ? AND dst = ?", {source, target});
    }
    // A follow changes the source's friends_count and the target's followers_count, so both users
    // are recounted.
    refreshCounts(source);
    refreshCounts(target);
}

// ---- Tweets ----

int64_t Store::nextTweetId() {
    std::lock_guard lock(m_lock);
    // Tweets and direct messages share one rising id sequence. With the highest tweet at 5000 and
    // the highest message at 7200, the next id is 8200; with both tables empty it is 1000. Deleted
    // tweets keep their rows, so their ids still count. Nothing is reserved: a second call before
    // an insert gives the same id.
    int64_t last = scalar("SELECT MAX(id) FROM tweets", {}, 0);
    int64_t base = std::max<int64_t>(last, scalar("SELECT MAX(id) FROM dms", {}, 0));
    return base + 1000;
}

void Store::insertTweet(const Tweet& t) {
    std::lock_guard lock(m_lock);
    Statement s(*m_db, 
        "INSERT INTO tweets(id, user_id, text, created_at, reply_to_id, reply_to_user_id, quoted_id, retweeted_id, "
        "media, place, lat, lon, favorite_count, retweet_count, source) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!s) return;
    s->bind(1, t.id).bind(2, t.userId).bind(3, t.text).bind(4, t.createdAt).bind(5, t.replyToId);
    s->bind(6, t.replyToUserId).bind(7, t.quotedId).bind(8, t.retweetedId).bind(9, t.media).bind(10, t.place);
    // Latitude and longitude are stored both or neither, which lets readTweets test only the
    // latitude for NULL.
    if (t.coordinates) {
        s->bind(11, t.coordinates->first).bind(12, t.coordinates->second);
    } else {
        s->bindNull(11).bindNull(12);
    }
    s->bind(13, t.favoriteCount).bind(14, t.retweetCount).bind(15, t.source);
    s->run();
    if (t.retweetedId) exec("UPDATE tweets SET retweet_count = retweet_count + 1 WHERE id = ?", {t.retweetedId});
    // Mentions index: every @name in the text that names a user.
    const std::string& text = t.text;
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        // end stops one past the name. In "hi @bob_1!" at is 3 and end is 9, so the name is the 5
        // characters from index 4, "bob_1". The unsigned cast below is needed because isalnum is
        // undefined for negative values, which bytes of UTF-8 text can be.
        size_t end = at + 1;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        // A bare '@' with no name after it.
        if (end == at + 1) continue;
        if (auto u = userByName(text.substr(at + 1, end - at - 1))) {
            // A user named twice in one tweet gets a single row, as the second insert is ignored.
            exec("INSERT OR IGNORE INTO mentions(tweet_id, user_id) VALUES(?, ?)", {t.id, u->id});
        }
    }
}

// The SQL has to select exactly kTweetColumns, since the fields below are read by position.
std::vector<Tweet> Store::readTweets(const std::string& sql, const std::vector<Bind>& binds) {
    std::lock_guard lock(m_lock);
    std::vector<Tweet> out;
    Statement s(*m_db, sql);
    if (!s) return out;
    bindAll(*s, binds);
    while (s->step() == Statement::Step::Row) {
        Tweet t;
        t.id = s->int64(0);
        t.userId = s->int64(1);
        t.text = s->text(2);
        t.createdAt = s->real(3);
        t.replyToId = s->int64(4);
        t.replyToUserId = s->int64(5);
        t.quotedId = s->int64(6);
        t.retweetedId = s->int64(7);
        t.media = s->text(8);
        t.place = s->text(9);
        if (!s->isNull(10)) t.coordinates = std::make_pair(s->real(10), s->real(11));
        t.favoriteCount = s->int64(12);
        t.retweetCount = s->int64(13);
        t.source = s->text(14);
        out.push_back(std::move(t));
    }
    return out;
}

std::optional<Tweet> Store::tweet(int64_t id) {
    // A deleted tweet is treated as absent, which is also why deleteTweet returns false the second
    // time.
    auto list = readTweets(std::string("SELECT ") + kTweetColumns + " FROM tweets t WHERE t.id = ? AND t.deleted = 0",
                           {id});
    if (list.empty()) return std::nullopt;
    return list[0];
}

std::vector<Tweet> Store::tweets(const std::vector<int64_t>& ids) {
    if (ids.empty()) return {};
    auto found = readTweets(std::string("SELECT ") + kTweetColumns + " FROM tweets t WHERE t.deleted = 0 AND t.id IN (" +
                                idList(ids) + ")",
                            {});
    // Puts the rows back into the order of ids; deleted and unknown ones drop out.
    std::vector<Tweet> out;
    for (int64_t id : ids) {
        for (const auto& t : found) {
            if (t.id == id) out.push_back(t);
        }
    }
    return out;
}

// where is SQL text over the alias t, with its values passed in binds. The parentheses keep an OR
// inside it from escaping the deleted and id conditions. sinceId is exclusive and maxId inclusive:
// 100 and 200 give ids 101 to 200, newest first. A maxId of 0 or less means no upper bound.
std::vector<Tweet> Store::timeline(const std::string& where, const std::vector<Bind>& binds, const Page& page) {
    std::string sql = std::string("SELECT ") + kTweetColumns + " FROM tweets t WHERE t.deleted = 0 AND (" + where +
                      ") AND t.id > ?";
    std::vector<Bind> all = binds;
    // The page's values are appended in the order their question marks appear, after those of
    // where.
    all.emplace_back(page.sinceId);
    if (page.maxId > 0) {
        sql += " AND t.id <= ?";
        all.emplace_back(page.maxId);
    }
    sql += " ORDER BY t.id DESC LIMIT ?";
    all.emplace_back(int64_t(page.count));
    return readTweets(sql, all);
}

bool Store::deleteTweet(int64_t id) {
    // Held across the lookup and both updates, so two threads deleting the same tweet cannot both
    // lower the retweet count.
    std::lock_guard lock(m_lock);
    auto t = tweet(id);
    if (!t) return false;
    // The row is only flagged, so its id stays taken; queries have to filter on deleted
    // themselves.
    exec("UPDATE tweets SET deleted = 1 WHERE id = ?", {id});
    if (t->retweetedId) exec("UPDATE tweets SET retweet_count = MAX(0, retweet_count - 1) WHERE id = ?", {t->retweetedId});
    return true;
}

void Store::setLike(int64_t userId, int64_t tweetId, bool on) {
    std::lock_guard lock(m_lock);
    if (on) {
        // The counter moves only when a row was really added or removed. Liking twice inserts
        // once, the second exec returns 0, and favorite_count goes up by 1 only.
        if (exec("INSERT OR IGNORE INTO likes(user_id, tweet_id, created_at) VALUES(?, ?, julianday('now'))",
                 {userId, tweetId}) > 0) {
            exec("UPDATE tweets SET favorite_count = favorite_count + 1 WHERE id = ?", {tweetId});
        }
    } else if (exec("DELETE FROM likes WHERE user_id = ? AND tweet_id = ?", {userId, tweetId}) > 0) {
        exec("UPDATE tweets SET favorite_count = MAX(0, favorite_count - 1) WHERE id = ?", {tweetId});
    }
}

// A page asks about a few hundred ids: reading all of the viewer's rows through a statement that
// stays prepared beats preparing a new one with the ids in its text each time.
constexpr size_t kFewIds = 8;

// Returns the subset of ids that the viewer has liked. Up to 8 ids are written into the query;
// from 9 on, a fixed query reads all the viewer's likes and filters them here.
std::set<int64_t> Store::likedAmong(int64_t viewer, const std::vector<int64_t>& ids) {
    std::set<int64_t> out;
    if (ids.empty()) return out;
    if (ids.size() > kFewIds) {
        const std::set<int64_t> wanted(ids.begin(), ids.end());
        std::lock_guard lock(m_lock);
        Statement s(*m_db, "SELECT tweet_id FROM likes WHERE user_id = ?");
        if (!s) return out;
        s->bind(1, viewer);
        while (s->step() == Statement::Step::Row) {
            if (wanted.count(s->int64(0))) out.insert(s->int64(0));
        }
        return out;
    }
    for (const auto& r : rows("SELECT tweet_id FROM likes WHERE user_id = ? AND tweet_id IN (" + idList(ids) + ")",
                              {viewer})) {
        out.insert(std::stoll(r[0]));
    }
    return out;
}

// The ids are those of the original tweets, and so is the result: it holds the originals the
// viewer has retweeted, not the retweets' own ids. A retweet since deleted no longer counts.
std::set<int64_t> Store::retweetedAmong(int64_t viewer, const std::vector<int64_t>& ids) {
    std::set<int64_t> out;
    if (ids.empty()) return out;
    if (ids.size() > kFewIds) {
        const std::set<int64_t> wanted(ids.begin(), ids.end());
        std::lock_guard lock(m_lock);
        // Ordinary tweets carry 0 in retweeted_id, so they are skipped in SQL.
        Statement s(*m_db, "SELECT retweeted_id FROM tweets WHERE user_id = ? AND deleted = 0 AND retweeted_id != 0");
        if (!s) return out;
        s->bind(1, viewer);
        while (s->step() == Statement::Step::Row) {
            if (wanted.count(s->int64(0))) out.insert(s->int64(0));
        }
        return out;
    }
    for (const auto& r : rows("SELECT retweeted_id FROM tweets WHERE user_id = ? AND deleted = 0 AND retweeted_id IN (" +
                                  idList(ids) + ")",
                              {viewer})) {
        out.insert(std::stoll(r[0]));
    }
    return out;
}

int64_t nextUploadId(Store& store) {
    // Stays above the tweet and message ids as well as earlier uploads. With the highest tweet or
    // message at 5000 the first upload gets 6005, and once that row exists the next gets 6006,
    // even if no tweet came between.
    return std::max(store.nextTweetId() + 5, store.scalar("SELECT MAX(id) FROM uploads", {}, 0) + 1);
}

// ---- Tokens ----

void Store::putToken(const Token& t) {
    // The key identifies the token, so storing one under an existing key overwrites it.
    exec("INSERT OR REPLACE INTO tokens(key, secret, kind, user_id, verifier, callback, consumer_key) "
         "VALUES(?, ?, ?, ?, ?, ?, ?)",
         {t.key, t.secret, t.kind, t.userId, t.verifier, t.callback, t.consumerKey});
}

std::optional<Token> Store::token(const std::string& key) {
    auto r = rows("SELECT key, secret, kind, user_id, verifier, callback, consumer_key FROM tokens WHERE key = ?", {key});
    if (r.empty()) return std::nullopt;
    Token t;
    t.key = r[0][0];
    t.secret = r[0][1];
    t.kind = r[0][2];
    // rows gives "" for NULL, and stoll throws on an empty string, so a token without a user
    // becomes 0.
    t.userId = r[0][3].empty() ? 0 : std::stoll(r[0][3]);
    t.verifier = r[0][4];
    t.callback = r[0][5];
    t.consumerKey = r[0][6];
    return t;
}

void Store::dropToken(const std::string& key) { exec("DELETE FROM tokens WHERE key = ?", {key}); }

void Store::record(const std::string& service, const std::string& method, const std::string& path,
                   const std::string& body) {
    // No id is given, so SQLite assigns one.
    exec("INSERT INTO recorded(service, method, path, body) VALUES(?, ?, ?, ?)", {service, method, path, body});
}

}  // namespace sandbox
