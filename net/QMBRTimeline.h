#pragma once
// The rows of one timeline screen, newest first: asks its owner for pages, merges what the Twitter client
// delivers (sorted by numeric id, capped, with a gap marker where a full page did not reach the rows held),
// keeps the newest rows in an archive file, runs the automatic refresh timer, and answers the read state,
// read-position sync, muffled users and user colours of its screen.
//
// Main thread only: the rows, the records they hold and every operation. A background save copies
// the newest rows' records on the main thread and encodes and writes the copies on a new low-priority
// thread; whether it was written comes back to the main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/Date.h"
#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/RunLoop.h"
#include "model/QMBRCache.h"
#include "model/QMBRUserColors.h"
#include "net/QMBRClientRequest.h"
#include "net/QMBRTimelineDelegate.h"
#include "net/QMBRTwitterClientDelegate.h"

class QMBRMessage;
class QMBRStatus;
class QMBRTwitterClient;

class QMBRTimeline final : public QMBRTwitterClientDelegate, public std::enable_shared_from_this<QMBRTimeline> {
    struct Passkey {};

public:
    using Row = std::shared_ptr<QMBRStatus>;
    using Rows = std::vector<Row>;

    // The archive keeps at most this many of the newest rows.
    static constexpr int32_t kArchiveRowLimit = 251;
    // A page at least this long that did not reach the rows held leaves a gap marker below it.
    static constexpr size_t kGapPageSize = 96;
    // With fewer rows a refresh asks for the newest page rather than for what is newer than the top row.
    static constexpr int32_t kSinceIdMinimumRows = 20;
    // An automatic load never follows the previous request this closely.
    static constexpr double kMinimumAutoReloadSeconds = 240;
    // A busy stream merges rows every second, and copying the newest rows on the main thread is
    // what a save costs there: merges within this many seconds of a save share the next one. The
    // archive only brings the list back at the next launch, and leaving saves at once.
    static constexpr double kMergeSaveInterval = 15;
    // Archive writes run at this thread priority (0 lowest, 1 highest).
    static constexpr double kArchiveSavePriority = 0.2;
    // In-memory caps of a timeline that has an archive, applied before and after every merge: past
    // "above" rows it is cut to "keep", from the bottom, though never above the reader's row (the
    // delegate's timelineReadingStatusId) unless that row is further down than kReadingRowCapFactor
    // times the cap: a reader parked far down all day cannot grow the list without bound.
    static constexpr size_t kHomeCapAbove = 1200, kHomeCapKeep = 1199;
    static constexpr size_t kOtherCapAbove = 800, kOtherCapKeep = 799;
    static constexpr size_t kReadingRowCapFactor = 2;
    // A trim that drops at least this many rows hands the freed pages back to the system.
    static constexpr size_t kReleaseAfterRows = 100;

    static constexpr const char* kGapName = "GAP";
    static constexpr const char* kGapText = "this is hte GAP";
    static constexpr const char* kMufflesFileName = QMBRCache::kMufflesFileName;
    static constexpr const char* kColorCategoriesFileName = QMBRCache::kColorCategoriesFileName;

    enum WhichTimeline : int32_t { Other = 0, Home = 1, Mentions = 2, DirectMessages = 3, List = 4 };

    // ---- Creation and lifecycle ----
    // A timeline without archive when the file name is empty. With one, the archive (a file of that name in
    // the timeline cache folder) is loaded at once, and the owner hears of the rows it held.
    static std::shared_ptr<QMBRTimeline> initWithDelegate(std::weak_ptr<QMBRTimelineDelegate> delegate,
                                                          const std::string& archiveFilename);
    // The same, loading the archive only when loadArchive is true (now and later).
    static std::shared_ptr<QMBRTimeline> initWithDelegate(std::weak_ptr<QMBRTimelineDelegate> delegate,
                                                          const std::string& archiveFilename, bool loadArchive);
    QMBRTimeline(Passkey, std::weak_ptr<QMBRTimelineDelegate> delegate, const std::string& archiveFilename,
                 bool loadArchive);
    ~QMBRTimeline() override;
    QMBRTimeline(const QMBRTimeline&) = delete;
    QMBRTimeline& operator=(const QMBRTimeline&) = delete;

    // The owner, or null once it is gone.
    std::shared_ptr<QMBRTimelineDelegate> getDelegate() const { return m_delegate.lock(); }

    // Loads the archive when there are no rows, then asks for the newest page (automatic).
    void prefetch();
    // Loads the archive when there are no rows and restarts the refresh timer.
    void activate();
    // Stops the timer and writes the archive (when changed) on the calling thread.
    void suspend();
    // The same, with the write on a background thread.
    void suspendInBackground();
    // suspend, then clear: the next activate reads the rows back from the archive.
    void disactivate();
    // Stops the timer and clears, without writing.
    void disactivateNoArchive();
    void clear();
    // clear, and an empty archive file.
    void clearAndRemoveCache();

    // ---- Paging ----
    // Asks the owner for the newest page (page 0/1) or, from getNextTimelineWithPage, for the page below the
    // bottom row. Nothing happens while a request is in progress or when no account is signed in; an
    // automatic request within 240 s of the previous one is skipped.
    void getTimelineWithPage(int32_t page, bool autoload);
    void getNextTimelineWithPage(int32_t page, bool autoload);
    bool isClientActive() const;
    void clientCancel();
    const Client& activeTwitterClient() const { return m_activeTwitterClient; }

    std::optional<std::string> latestStatusId() const;
    std::optional<std::string> bottomStatusId() const;
    // The second row's id; the first row's when there is one row.
    std::optional<std::string> secondLatestStatusId() const;

    // ---- Rows ----
    int32_t count() const;
    // Null outside 0..count-1.
    Row statusAtIndex(int32_t index) const;
    // Removes the row at a valid index; an index out of range changes nothing.
    void removeAtIndex(int32_t index);
    void removeStatusAtIndex(int32_t index) { removeAtIndex(index); }
    // Index of the first (indexFromStatusId) or last (getIndexForStatus) row with that id, else -1.
    int32_t indexFromStatusId(const std::string& statusId) const;
    int32_t getIndexForStatus(const std::string& statusId) const;

    // Inserts before the first row that orders below the new one: 0 when a row met on the way has the same
    // id (nothing inserted), -1 when inserted before a row, 1 when appended. Ids compare numerically;
    // popular rows stay above the rest; a direct message and a tweet compare by timestamp.
    int32_t insertStatusToSortedTimeline(const Row& row);
    int32_t insertStatusToSortedTimelineNoCompare(const Row& row);  // appends; 1
    int32_t insertStatusToSortedTimelineAtTop(const Row& row);      // at index 0, unchecked; 1
    // Sorted insert of each row; inserted rows are marked read when there is no read tracking; an odd
    // number of rows inserted above others flips the stripe parity; marks the timeline changed.
    void appendStatuses(const Rows& rows);
    // Stripe parity of the cells, kept steady for rows already on screen when rows arrive above them.
    bool isEven(int32_t index) const { return m_evenInv ? (index % 2 != 0) : (index % 2 == 0); }
    // The rows themselves; main thread only (allStatuses gives a copy).
    const Rows& timeline() const { return m_timeline; }

    // ---- Archive ----
    bool hasArchive() const { return !archiverCachePath().empty(); }
    const std::string& archiverCachePath() const;
    // Reads the archive into the rows (keeping each row's stored read state) and tells the owner at once.
    // Nothing happens without an archive, when loading is not allowed, or when the file holds no rows.
    void loadArchive();
    // Writes the newest rows when the timeline changed since the last write, on the calling thread.
    void saveArchive();
    // Writes them whether changed or not.
    void saveArchiveActive();
    // The same two with the file written on a new background thread, from the rows as they are now.
    void saveArchiveInBackground();
    void saveArchiveActiveInBackground();
    // Marks the timeline changed and writes it in the background on the pacing merges keep: at once
    // when the last such write is a few seconds old, else once a little later for every change
    // made meanwhile (a stream's deletes come many a minute; each full write costs every row).
    void saveArchiveSoon();

    // ---- Refresh timer ----
    // Restarts the repeating timer at the settings' refresh interval when autoRefresh is on.
    void restartTimer();
    void stopTimer();
    void timerExpired();
    bool isTimerRunning() const { return m_refreshTimer.isValid(); }
    void removeLastReloadTime() { m_lastReloadTime.reset(); }

    // ---- Client delegate ----
    // The callbacks of one request this timeline's owner sends for it (QMBRClientRequest::send): the
    // client's answers reach this timeline as below, with the quoted-tweet lookup and the owner's
    // screen kind, and they hold the timeline until the request ends, so a page that arrives after
    // the screen has gone is still merged and kept.
    QMBRRequestCallbacks requestCallbacks();
    // The active client is held from its begin to its end; failures pass straight to the owner.
    void twitterClientBegin(const Client& client) override;
    void twitterClientEnd(const Client& client) override;
    void twitterClientFailed(const Client& client) override;
    void twitterClientFailedWithError(const Client& client, const std::string& error) override;
    // Merges a page (newest first; no list reads as an empty page); the owner hears of the inserted rows
    // on a later turn of the main loop, after the client's end.
    void twitterClientSucceededMessages(const Client& client, const std::optional<Messages>& messages) override;
    // Quoted tweets fetched after their quotes were delivered.
    void twitterClientSucceededEmbeddedMessages(const Client& client, const Messages& messages) override;
    // Search results (tweet records; anything else is passed over): sorted in, no caps, no gap handling.
    void twitterSearchClientSucceededMessages(const Client& client, const std::vector<kit::Value>& results) override;
    // The owner's screen kind, so the mute rules apply as that screen's switches say.
    QMBRFilterScope twitterClientFilterScope(const Client& client) const override;

    // The merges over plain message lists.
    void mergePage(const Messages& messages);
    // Records from the user stream, in the order it sent them: sorted in as one merge (one report to
    // the owner), but, unlike a page, they neither fill a gap marker nor leave one, and a gap fill
    // the owner asked for stays pending for its own page.
    void mergeStreamed(const Messages& messages);
    void mergeSearchResults(const Messages& messages);

    // ---- Read state ----
    void markAllAsRead();
    // The same marking without marking the timeline changed; the file is written all the same.
    void markAllAsReadInBackground();
    Rows unreadStatuses() const;
    Rows allStatuses() const;
    // Index of the oldest unread row, -1 when none.
    int32_t firstUnread() const;
    // Unread rows other than the user's own tweets.
    int32_t badgeCount() const;

    // ---- Read-position sync ----
    // Marks read every unread row with an id at or below statusId: with "syncType" 3 and only for a
    // position above lastSyncId (syncTimeline), or with any sync service (syncTimelineRemote).
    void syncTimeline(int64_t statusId);
    void syncTimelineRemote(int64_t statusId);

    // ---- Users ----
    // Re-highlights every row that mentions the screen name.
    void hilightByScreenName(const std::string& screenName);
    // Removes every row by that author (exact name, case included).
    void removeStatusesForUser(const std::string& screenName);
    void resetMuffles() { loadMuffleArchive(); }
    void loadMuffleArchive();
    bool isUserMuffled(const std::string& screenName) const;
    // Every retweet when the "muffle retweets" setting is on.
    bool isStatusMuffled(const QMBRMessage& message) const;
    void resetColorCategories() { loadColorArchive(); }
    void loadColorArchive();
    std::optional<kit::Color> colorForUser(const std::string& screenName) const;
    const std::optional<std::vector<std::string>>& userMuffles() const { return m_userMuffles; }
    const std::optional<std::vector<std::shared_ptr<QMBRUserColors>>>& userColors() const { return m_userColors; }

    static std::string mufflesFilePath();
    static std::string colorCategoriesFilePath();

    // While pattern occurs in text, replaces from its start up to (not including) the next character of
    // the set, or to the end, by the replacement. A replacement that contains the pattern leaves the text
    // unchanged rather than loop.
    static std::string replacePattern(std::string_view pattern, std::string_view replacement, std::string_view text,
                                      std::string_view characterSet = " !?,()]");

    // ---- Fields ----
    bool readTracker() const { return m_readTracker; }
    void setReadTracker(bool v) { m_readTracker = v; }
    bool autoRefresh() const { return m_autoRefresh; }
    void setAutoRefresh(bool v) { m_autoRefresh = v; }
    bool evenInv() const { return m_evenInv; }
    bool useColorCategories() const { return m_useColorCategories; }
    void setUseColorCategories(bool v) { m_useColorCategories = v; }
    bool updated() const;
    void setUpdated(bool v);
    bool reverseSort() const { return m_reverseSort; }
    void setReverseSort(bool v) { m_reverseSort = v; }
    bool getLatest20TweetOnHumanOperation() const { return m_getLatest20TweetOnHumanOperation; }
    void setGetLatest20TweetOnHumanOperation(bool v) { m_getLatest20TweetOnHumanOperation = v; }
    int32_t gapRow() const { return m_gapRow; }
    void setGapRow(int32_t v) { m_gapRow = v; }
    const std::string& logTime() const { return m_logTime; }
    void setLogTime(std::string v) { m_logTime = std::move(v); }
    const std::optional<kit::Date>& lastReloadTime() const { return m_lastReloadTime; }
    void setLastReloadTime(std::optional<kit::Date> v) { m_lastReloadTime = v; }
    bool fromGap() const { return m_fromGap; }
    void setFromGap(bool v) { m_fromGap = v; }
    int64_t lastSyncId() const { return m_lastSyncId; }
    void setLastSyncId(int64_t v) { m_lastSyncId = v; }
    int64_t remoteSyncId() const { return m_remoteSyncId; }
    void setRemoteSyncId(int64_t v) { m_remoteSyncId = v; }
    bool firstSync() const { return m_firstSync; }
    void setFirstSync(bool v) { m_firstSync = v; }
    bool shouldBeRead() const { return m_shouldBeRead; }
    void setShouldBeRead(bool v) { m_shouldBeRead = v; }
    int32_t whichTimeline() const { return m_whichTimeline; }
    // The most rows the caps let this timeline hold after its last merge: the cap, or more while
    // the reader's row lies further down (see kReadingRowCapFactor).
    size_t rowsAllowed() const;
    void setWhichTimeline(int32_t v) { m_whichTimeline = v; }
    bool updatedSyncPosition() const { return m_updatedSyncPosition; }
    void setUpdatedSyncPosition(bool v) { m_updatedSyncPosition = v; }
    bool isUpdating() const { return m_isUpdating; }
    void setIsUpdating(bool v) { m_isUpdating = v; }

private:
    struct ArchiveState;
    struct Snapshot;

    void requestPage(int32_t page, bool autoload, bool next);
    void trimToCap();
    // Trims, and drops from `inserted` the rows the trim took.
    void trimToCap(Rows& inserted);
    void insertGapMarker(const Messages& messages, Rows& inserted);
    // What sorting a list of records in did: the rows that went in (in display order), how many of them
    // landed above the rows already there, and how many records there were (duplicates included).
    struct SortedIn {
        Rows inserted;
        int32_t above = 0;
        size_t delivered = 0;
    };
    // Sorts each record in (at the top in a reverse-sorted timeline when atTopWhenReversed); a new row
    // is marked read when the timeline does not track reading or when markRead says so.
    SortedIn sortIn(const Messages& messages, bool markRead, bool atTopWhenReversed);
    void finishMerge(int32_t countedAbove, bool changed, Rows inserted);
    void markUpToId(int64_t statusId);
    Snapshot takeSnapshot(bool onlyWhenUpdated);
    void write(Snapshot snapshot, bool inBackground);

    std::weak_ptr<QMBRTimelineDelegate> m_delegate;  // the screen owns the timeline
    Rows m_timeline;
    std::optional<std::vector<std::shared_ptr<QMBRUserColors>>> m_userColors;
    std::optional<std::vector<std::string>> m_userMuffles;
    std::shared_ptr<ArchiveState> m_archive;  // shared with writes still running after the timeline is gone
    Client m_activeTwitterClient;
    std::optional<kit::Date> m_lastReloadTime;
    kit::Timer m_refreshTimer;  // invalidated on destruction
    bool m_readTracker = false;
    bool m_autoRefresh = false;
    bool m_evenInv = false;
    bool m_useColorCategories = false;
    bool m_reverseSort = false;
    bool m_getLatest20TweetOnHumanOperation = false;
    bool m_loadArchive = false;
    int32_t m_gapRow = 0;
    std::string m_logTime;
    bool m_fromGap = false;
    int64_t m_lastSyncId = 0;
    int64_t m_remoteSyncId = 0;
    bool m_firstSync = true;
    bool m_shouldBeRead = false;
    int32_t m_whichTimeline = Other;
    size_t m_rowsAllowed = 0;  // 0: no trim yet
    bool m_updatedSyncPosition = false;
    bool m_isUpdating = false;
};
