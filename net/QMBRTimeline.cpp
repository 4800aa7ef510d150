#include "net/QMBRTimeline.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "kit/foundation/Clock.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Memory.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Singletons.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCache.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRToastSink.h"
#include "net/QMBRTwitterClient.h"

// The archive file and what a timeline shares with its background writes, which may outlive it.
// `updated` says the rows changed since the last write; `changes` counts those changes, so a write
// only clears the flag when nothing changed after its copy was taken. These, and `nextCopy`, belong to
// the main thread. Copies are numbered, and a write never replaces the file with a copy older than
// the one already written: `lastWrittenCopy` is the writers' own, under `writeLock`.
struct QMBRTimeline::ArchiveState {
    std::string path;  // set at creation, read-only after
    bool updated = false;
    uint64_t changes = 0;
    uint64_t nextCopy = 0;
    std::mutex writeLock;
    uint64_t lastWrittenCopy = 0;
    // Saves after merges, at most one an interval (main thread): when the last one ran, and the one
    // waiting for the interval to pass.
    double lastMergeSave = -std::numeric_limits<double>::infinity();
    kit::Token pendingMergeSave;
};

namespace {


}  // namespace

// The newest rows as they were when the save was asked for. A save on the calling thread encodes the
// rows themselves; one in the background takes copies of their records on the main thread (much less
// work than encoding them) and encodes and writes the copies on its own thread.
struct QMBRTimeline::Snapshot {
    bool valid = false;
    Rows rows;  // none leaves the last file in place
    uint64_t copy = 0;
    uint64_t changes = 0;
};

namespace {

// The id read as a 64-bit integer in the platform's manner: leading blanks and a sign allowed, digits up
// to the first other character, saturating on overflow, 0 when there are none.
int64_t longLongValue(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    uint64_t v = 0;
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const uint64_t d = uint64_t(s[i] - '0');
        if (v > (limit - d) / 10) return negative ? std::numeric_limits<int64_t>::min()
                                                  : std::numeric_limits<int64_t>::max();
        v = v * 10 + d;
    }
    if (negative) return v == limit ? std::numeric_limits<int64_t>::min() : -int64_t(v);
    return int64_t(v);
}

// One below a positive decimal id ("%llu" of id - 1); nothing for anything else, so a marker is never
// built from an id that is not one.
std::optional<std::string> idMinusOne(const std::string& id) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), v);
    if (ec != std::errc() || end != id.data() + id.size() || v == 0) return std::nullopt;
    return std::to_string(v - 1);
}

bool isGapMarker(const QMBRMessage& m) { return m.screenName() == QMBRTimeline::kGapName; }

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

}  // namespace


// ---- Creation and lifecycle ----

QMBRTimeline::QMBRTimeline(Passkey, std::weak_ptr<QMBRTimelineDelegate> delegate, const std::string& archiveFilename,
                           bool loadArchive)
    : m_delegate(std::move(delegate)), m_archive(std::make_shared<ArchiveState>()) {
    if (!archiveFilename.empty()) {
        m_archive->path = QMBRCache::createArchiverCacheDirectory() + archiveFilename;
        m_loadArchive = loadArchive;
    }
}

QMBRTimeline::~QMBRTimeline() { stopTimer(); }

std::shared_ptr<QMBRTimeline> QMBRTimeline::initWithDelegate(std::weak_ptr<QMBRTimelineDelegate> delegate,
                                                             const std::string& archiveFilename) {
    return initWithDelegate(std::move(delegate), archiveFilename, true);
}

std::shared_ptr<QMBRTimeline> QMBRTimeline::initWithDelegate(std::weak_ptr<QMBRTimelineDelegate> delegate,
                                                             const std::string& archiveFilename, bool loadArchive) {
    QMBRUserColors::registerArchiveClass();
    auto t = std::make_shared<QMBRTimeline>(Passkey{}, std::move(delegate), archiveFilename, loadArchive);
    // Loaded once the object is shared, so the owner's report and later callbacks can reach it.
    if (!archiveFilename.empty()) t->loadArchive();
    t->m_firstSync = true;
    t->m_shouldBeRead = false;
    return t;
}

void QMBRTimeline::prefetch() {
    if (count() == 0) loadArchive();
    getTimelineWithPage(0, true);
}

void QMBRTimeline::activate() {
    if (m_timeline.empty()) loadArchive();
    restartTimer();
}

void QMBRTimeline::suspend() {
    stopTimer();
    saveArchive();
}

void QMBRTimeline::suspendInBackground() {
    saveArchiveInBackground();
}

void QMBRTimeline::disactivate() {
    suspend();
    clear();
}

void QMBRTimeline::disactivateNoArchive() {
    stopTimer();
    clear();
}

void QMBRTimeline::clear() {
    m_timeline.clear();
}

void QMBRTimeline::clearAndRemoveCache() {
    clear();
    if (!hasArchive()) return;
    const uint64_t copy = ++m_archive->nextCopy;
    std::lock_guard write(m_archive->writeLock);
    if (kit::KeyedArchiver::archiveRootObject(kit::Value(kit::Value::Array{}), m_archive->path)) {
        m_archive->lastWrittenCopy = copy;
    }
}

// ---- Paging ----

void QMBRTimeline::getTimelineWithPage(int32_t page, bool autoload) { requestPage(page, autoload, false); }

void QMBRTimeline::getNextTimelineWithPage(int32_t page, bool autoload) { requestPage(page, autoload, true); }

void QMBRTimeline::requestPage(int32_t page, bool autoload, bool next) {
    if (isClientActive() || !QMBRAccount::sharedInstance().valid()) return;
    m_shouldBeRead = page > 0;
    stopTimer();

    const kit::Date now = kit::Date::now();
    const std::optional<std::string> anchor = next ? bottomStatusId() : latestStatusId();
    const int32_t rows = count();

    std::string sinceId;
    if (autoload) {
        // A device clock set back must not stop automatic loads until it catches up again.
        if (m_lastReloadTime) {
            const double elapsed = now.timeIntervalSinceDate(*m_lastReloadTime);
            if (elapsed >= 0 && elapsed <= kMinimumAutoReloadSeconds) {
                restartTimer();
                return;
            }
        }
        if (rows >= kSinceIdMinimumRows) sinceId = anchor.value_or("");
    } else if (rows >= kSinceIdMinimumRows && !(m_getLatest20TweetOnHumanOperation && page < 2)) {
        sinceId = anchor.value_or("");
    }
    if (auto d = getDelegate()) d->timelineRequestForPageSince_id(*this, page, sinceId);

    m_lastReloadTime = now;
    if (!m_logTime.empty() && hasArchive()) {
        defaults().setObject(kit::Value(now), m_logTime);
        defaults().synchronize();
    }
    restartTimer();
}

bool QMBRTimeline::isClientActive() const { return m_activeTwitterClient != nullptr; }

void QMBRTimeline::clientCancel() {
    if (auto c = m_activeTwitterClient) c->cancel();
}

std::optional<std::string> QMBRTimeline::latestStatusId() const {
    if (m_timeline.empty()) return std::nullopt;
    return m_timeline.front()->message()->statusId();
}

std::optional<std::string> QMBRTimeline::bottomStatusId() const {
    if (m_timeline.empty()) return std::nullopt;
    return m_timeline.back()->message()->statusId();
}

std::optional<std::string> QMBRTimeline::secondLatestStatusId() const {
    if (m_timeline.empty()) return std::nullopt;
    return m_timeline[m_timeline.size() > 1 ? 1 : 0]->message()->statusId();
}

// ---- Rows ----

int32_t QMBRTimeline::count() const {
    return int32_t(m_timeline.size());
}

QMBRTimeline::Row QMBRTimeline::statusAtIndex(int32_t index) const {
    if (index < 0 || size_t(index) >= m_timeline.size()) return nullptr;
    return m_timeline[size_t(index)];
}

void QMBRTimeline::removeAtIndex(int32_t index) {
    if (index < 0 || size_t(index) >= m_timeline.size()) return;
    m_timeline.erase(m_timeline.begin() + index);
}

int32_t QMBRTimeline::indexFromStatusId(const std::string& statusId) const {
    for (size_t i = 0; i < m_timeline.size(); ++i) {
        if (m_timeline[i]->message()->hasStatusId(statusId)) return int32_t(i);
    }
    return -1;
}

int32_t QMBRTimeline::getIndexForStatus(const std::string& statusId) const {
    for (size_t i = m_timeline.size(); i-- > 0;) {
        if (m_timeline[i]->message()->hasStatusId(statusId)) return int32_t(i);
    }
    return -1;
}

int32_t QMBRTimeline::insertStatusToSortedTimeline(const Row& row) {
    const QMBRMessage& added = *row->message();
    const std::string id = added.statusId();
    const bool popular = added.isPopular();
    const bool directMessage = added.replyType() == QMBRMessage::ReplyTypeDirectMessage;
    const std::optional<kit::Date> timestamp = added.timestamp();

    for (size_t i = 0; i < m_timeline.size(); ++i) {
        const QMBRMessage& held = *m_timeline[i]->message();
        std::strong_ordering order = kit::compareDecimal(held.statusId(), id);
        if (order == std::strong_ordering::equal) return 0;

        const bool heldPopular = held.isPopular();
        if (heldPopular != popular) {
            if (heldPopular) continue;
            m_timeline.insert(m_timeline.begin() + std::ptrdiff_t(i), row);
            return -1;
        }
        // Direct messages and tweets have unrelated ids: they meet by time.
        if ((held.replyType() == QMBRMessage::ReplyTypeDirectMessage) != directMessage) {
            const std::optional<kit::Date> heldTime = held.timestamp();
            if (heldTime && timestamp && *heldTime != *timestamp) {
                order = *heldTime < *timestamp ? std::strong_ordering::less : std::strong_ordering::greater;
            }
        }
        if (order == std::strong_ordering::less) {
            m_timeline.insert(m_timeline.begin() + std::ptrdiff_t(i), row);
            return -1;
        }
    }
    m_timeline.push_back(row);
    return 1;
}

int32_t QMBRTimeline::insertStatusToSortedTimelineNoCompare(const Row& row) {
    m_timeline.push_back(row);
    return 1;
}

int32_t QMBRTimeline::insertStatusToSortedTimelineAtTop(const Row& row) {
    m_timeline.insert(m_timeline.begin(), row);
    return 1;
}

void QMBRTimeline::appendStatuses(const Rows& rows) {
    int32_t above = 0;
    for (const auto& row : rows) {
        if (!row || !row->message()) continue;
        const int32_t result = insertStatusToSortedTimeline(row);
        if (result == 0) continue;
        if (!m_readTracker) row->message()->setStatus(1);
        if (result == -1) ++above;
    }
    if (above % 2 != 0) m_evenInv = !m_evenInv;
    setUpdated(true);
}

// ---- Archive ----

const std::string& QMBRTimeline::archiverCachePath() const { return m_archive->path; }

bool QMBRTimeline::updated() const { return m_archive->updated; }

void QMBRTimeline::setUpdated(bool v) {
    m_archive->updated = v;
    if (v) ++m_archive->changes;
}

void QMBRTimeline::loadArchive() {
    if (!hasArchive() || !m_loadArchive) return;
    Rows rows = kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRStatus>(m_archive->path);
    if (rows.empty()) return;
    // Stored read states survive the load even on a timeline without read tracking.
    const bool readTracker = m_readTracker;
    m_readTracker = true;
    appendStatuses(rows);
    if (auto d = getDelegate()) d->timelineClientSucceededInsertedStatuses(*this, nullptr, rows);
    m_readTracker = readTracker;
}

QMBRTimeline::Snapshot QMBRTimeline::takeSnapshot(bool onlyWhenUpdated) {
    Snapshot s;
    if (!hasArchive() || (onlyWhenUpdated && !m_archive->updated)) return s;
    const size_t n = std::min(m_timeline.size(), size_t(kArchiveRowLimit));
    s.rows.assign(m_timeline.begin(), m_timeline.begin() + std::ptrdiff_t(n));
    s.copy = ++m_archive->nextCopy;
    s.changes = m_archive->changes;
    s.valid = true;
    return s;
}

namespace {

// A record and the records it holds (retweeted, quoted), copied so that another thread can encode them
// while the main thread goes on changing the originals. Null past the depth an archive can hold (a
// record that holds itself): such a row cannot be saved, in the background or not.
std::shared_ptr<QMBRMessage> detachedCopy(const QMBRMessage& m, size_t depth) {
    if (depth >= kit::kMaxArchiveDepth) return nullptr;
    auto copy = std::make_shared<QMBRMessage>(m);
    for (auto [get, set] : {std::pair{&QMBRMessage::rt, &QMBRMessage::setRt}, std::pair{&QMBRMessage::qt, &QMBRMessage::setQt}}) {
        if (auto held = (m.*get)()) {
            auto heldCopy = detachedCopy(*held, depth + 1);
            if (!heldCopy) return nullptr;
            ((*copy).*set)(std::move(heldCopy));
        }
    }
    return copy;
}

// The outcome of one write job.
enum class WriteOutcome { Written, NotWritten, NotEncodable };

// A save in the background after a merge: at once when the last one is an interval old, else one
// save waits for the interval to pass and takes every change made meanwhile.
template <class ArchiveState>
void saveAfterMerge(const std::shared_ptr<ArchiveState>& state, std::weak_ptr<QMBRTimeline> weak) {
    if (state->path.empty() || state->pendingMergeSave) return;
    const double now = kit::Clock::current().monotonic();
    const double wait = state->lastMergeSave + QMBRTimeline::kMergeSaveInterval - now;
    if (wait <= 0) {
        state->lastMergeSave = now;
        if (auto self = weak.lock()) self->saveArchiveInBackground();
        return;
    }
    // The waiting call holds the state weakly: the state's token cancels the call when the timeline
    // goes, and a call dropped with the run loop's other work must not be what destroys the state.
    std::weak_ptr<ArchiveState> weakState = state;
    state->pendingMergeSave = kit::RunLoop::main().after(wait, [weakState, weak] {
        auto held = weakState.lock();
        if (!held) return;
        held->pendingMergeSave.detach();
        held->lastMergeSave = kit::Clock::current().monotonic();
        if (auto self = weak.lock()) self->saveArchiveInBackground();
    });
}

// A save that fails (a full disk, a folder that cannot be written) is told to the user once, however
// many timelines fail and however often they retry; a later save that succeeds clears it, so the next
// failure is told again. Main thread.
bool g_saveFailureTold = false;
constexpr const char* kArchiveSaveFailedTitle = "Timelines Not Saved";
constexpr const char* kArchiveSaveFailedMessage =
    "Corvana cannot write its timeline cache to disk. It keeps trying; check that the disk has free space.";

void tellSaveFailureOnce() {
    if (g_saveFailureTold) return;
    auto sink = QMBRToastSink::shared();
    if (!sink) return;  // nobody to tell yet: the next failure tries again
    g_saveFailureTold = true;
    kit::singletons::registerReset("QMBRTimeline.saveFailure", [] { g_saveFailureTold = false; });
    sink->showError(kArchiveSaveFailedTitle, kArchiveSaveFailedMessage);
}

}  // namespace

// The file is written from plain values, so the job may run on any thread; the outcome is applied to
// the changed flag back on the main thread.
void QMBRTimeline::write(Snapshot snapshot, bool inBackground) {
    if (!snapshot.valid) return;
    if (inBackground) {
        for (auto& row : snapshot.rows) {
            auto copy = detachedCopy(*row->message(), 0);
            if (!copy) return;  // a row that cannot be encoded: stays marked changed
            row = QMBRStatus::initWithMessage(std::move(copy));
        }
    }
    auto finish = [state = m_archive, changes = snapshot.changes, weak = weak_from_this()](WriteOutcome outcome) {
        if (outcome == WriteOutcome::Written) {
            g_saveFailureTold = false;
            if (state->changes == changes) state->updated = false;
            return;
        }
        // A row that cannot be encoded stays marked changed, and is not a disk to tell the user about.
        if (outcome == WriteOutcome::NotEncodable) return;
        // The rows stay marked changed and the save is tried again, quietly, on the merge pacing.
        state->updated = true;
        tellSaveFailureOnce();
        saveAfterMerge(state, weak);
    };
    auto writeFile = [state = m_archive, copy = snapshot.copy](const Rows& rows) -> WriteOutcome {
        // No rows leaves the last file in place.
        std::optional<std::vector<uint8_t>> bytes;
        if (!rows.empty()) {
            bytes = kit::KeyedArchiver::archivedDataWithRootObject(rows);
            if (!bytes) return WriteOutcome::NotEncodable;
        }
        std::lock_guard write(state->writeLock);
        if (copy < state->lastWrittenCopy) return WriteOutcome::Written;  // a newer copy is already on disk
        if (bytes && !kit::paths::writeFileAtomically(state->path, *bytes)) {
            kit::log::warning("archive", "cannot write " + state->path + ": " + std::strerror(errno));
            return WriteOutcome::NotWritten;
        }
        state->lastWrittenCopy = copy;
        return WriteOutcome::Written;
    };
    if (!inBackground) {
        finish(writeFile(snapshot.rows));
        return;
    }
    // The copies go back to the main thread with the outcome: the last hold on a record's shared
    // parts (its icon) is let go there, as it would be by the rows themselves.
    kit::dispatch::detachThread(
        [writeFile = std::move(writeFile), finish = std::move(finish), rows = std::move(snapshot.rows)]() mutable {
            const WriteOutcome outcome = writeFile(rows);
            kit::dispatch::toMain([finish = std::move(finish), outcome, rows = std::move(rows)] { finish(outcome); });
        },
        kArchiveSavePriority);
}

void QMBRTimeline::saveArchive() { write(takeSnapshot(true), false); }

void QMBRTimeline::saveArchiveActive() { write(takeSnapshot(false), false); }

void QMBRTimeline::saveArchiveInBackground() { write(takeSnapshot(true), true); }

void QMBRTimeline::saveArchiveActiveInBackground() { write(takeSnapshot(false), true); }


void QMBRTimeline::saveArchiveSoon() {
    setUpdated(true);
    saveAfterMerge(m_archive, weak_from_this());
}

// ---- Refresh timer ----

void QMBRTimeline::restartTimer() {
    stopTimer();
    const int32_t interval = QMBRConfiguration::refreshIntervalSeconds();
    if (!m_autoRefresh || interval < 60) return;
    m_refreshTimer = kit::Timer::scheduled(double(interval), true, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->timerExpired();
    });
}

void QMBRTimeline::stopTimer() { m_refreshTimer.invalidate(); }

void QMBRTimeline::timerExpired() { getTimelineWithPage(0, true); }

// ---- Client delegate ----

QMBRRequestCallbacks QMBRTimeline::requestCallbacks() {
    auto self = shared_from_this();
    // The request's client as its begin named it, for the owner's callbacks. Held weakly: the client
    // holds these callbacks.
    auto client = std::make_shared<std::weak_ptr<QMBRTwitterClient>>();
    return {
        .begin =
            [self, client](const Client& c) {
                *client = c;
                self->twitterClientBegin(c);
            },
        .messages = [self, client](const auto& messages) { self->twitterClientSucceededMessages(client->lock(), messages); },
        .embedded =
            [self, client](const auto& messages) { self->twitterClientSucceededEmbeddedMessages(client->lock(), messages); },
        .values = [self, client](const auto& results) { self->twitterSearchClientSucceededMessages(client->lock(), results); },
        .failed =
            [self, client](const QMBRRequestFailure& failure) {
                // A refusal the client has already shown the user; the timeline takes it as the end alone.
                if (failure.status != 0) return;
                if (failure.description.empty()) {
                    self->twitterClientFailed(client->lock());
                } else {
                    self->twitterClientFailedWithError(client->lock(), failure.description);
                }
            },
        .ended = [self, client] { self->twitterClientEnd(client->lock()); },
        .filterScope = [self, client] { return self->twitterClientFilterScope(client->lock()); },
    };
}

void QMBRTimeline::twitterClientBegin(const Client& client) {
    if (auto d = getDelegate()) d->timelineClientBegin(*this, client);
    m_activeTwitterClient = client;
}

void QMBRTimeline::twitterClientEnd(const Client& client) {
    m_activeTwitterClient.reset();
    kit::RunLoop::main().postAndWait([this, &client] {
        if (auto d = getDelegate()) d->timelineClientEnd(*this, client);
    });
}

void QMBRTimeline::twitterClientFailed(const Client& client) {
    if (auto d = getDelegate()) d->timelineClientFailed(*this, client);
}

void QMBRTimeline::twitterClientFailedWithError(const Client& client, const std::string& error) {
    if (auto d = getDelegate()) d->timelineClientFailedWithError(*this, client, error);
}

void QMBRTimeline::trimToCap() {
    Rows none;
    trimToCap(none);
}

size_t QMBRTimeline::rowsAllowed() const {
    if (m_rowsAllowed) return m_rowsAllowed;
    return m_whichTimeline == Home ? kHomeCapAbove : kOtherCapAbove;
}

void QMBRTimeline::trimToCap(Rows& inserted) {
    if (!hasArchive()) return;
    const bool home = m_whichTimeline == Home;
    const size_t above = home ? kHomeCapAbove : kOtherCapAbove;
    m_rowsAllowed = above;
    if (m_timeline.size() <= above) return;
    size_t keep = home ? kHomeCapKeep : kOtherCapKeep;
    if (auto d = getDelegate()) {
        if (const auto id = d->timelineReadingStatusId(*this)) {
            const int32_t k = indexFromStatusId(*id);
            if (k >= 0 && size_t(k) < kReadingRowCapFactor * above) keep = std::max(keep, size_t(k) + 1);
        }
    }
    m_rowsAllowed = std::max(above, keep);
    if (m_timeline.size() <= keep) return;
    if (!inserted.empty()) {
        std::unordered_set<const QMBRStatus*> cut;
        for (size_t i = keep; i < m_timeline.size(); ++i) cut.insert(m_timeline[i].get());
        std::erase_if(inserted, [&](const Row& r) { return cut.contains(r.get()); });
    }
    const size_t cut = m_timeline.size() - keep;
    m_timeline.resize(keep);
    // A cap reached drops hundreds of rows at once, in the middle of the heap: their pages go back
    // to the system rather than staying resident until rows fill them again.
    if (cut >= kReleaseAfterRows) kit::memory::releaseFreedPagesSoon();
}

void QMBRTimeline::insertGapMarker(const Messages& messages, Rows& inserted) {
    std::shared_ptr<QMBRMessage> oldest;
    for (auto it = messages.rbegin(); it != messages.rend() && !oldest; ++it) oldest = *it;
    if (!oldest) return;
    const int32_t index = indexFromStatusId(oldest->statusId());
    if (index < 0 || index + 1 >= count()) return;  // the page reached the bottom: nothing missing below it
    const auto below = m_timeline[size_t(index) + 1]->message();
    const auto id = idMinusOne(oldest->statusId());
    if (!id) return;

    auto gap = QMBRMessage::init();
    gap->setScreenName(kGapName);
    gap->setName(kGapName);
    gap->setText(kGapText);
    gap->setReplyType(QMBRMessage::ReplyTypeOther);
    gap->setStatus(1);
    gap->setStatusId(*id);
    gap->setSource(*id);
    gap->setTimestamp(oldest->timestamp());
    gap->setLocation(below->statusId());
    auto row = QMBRStatus::initWithMessage(gap);
    if (insertStatusToSortedTimeline(row) != 0) inserted.push_back(row);
}

void QMBRTimeline::finishMerge(int32_t countedAbove, bool changed, Rows inserted) {
    if (changed) setUpdated(true);
    // Rows already on screen keep their stripe when an odd number of rows arrived above them.
    if (countedAbove % 2 != 0) m_evenInv = !m_evenInv;
    saveAfterMerge(m_archive, weak_from_this());
    kit::RunLoop::main().post([weak = weak_from_this(), inserted = std::move(inserted)] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->getDelegate()) {
            const Client client = self->m_activeTwitterClient;
            d->timelineClientSucceededInsertedStatuses(*self, client, inserted);
        }
    });
}

namespace {

QMBRFilterScope scopeOf(const QMBRTimeline& timeline) {
    switch (timeline.whichTimeline()) {
        case QMBRTimeline::Home: return QMBRFilterScope::HomeTimeline;
        case QMBRTimeline::Mentions: return QMBRFilterScope::Mentions;
        case QMBRTimeline::DirectMessages: return QMBRFilterScope::DirectMessages;
        case QMBRTimeline::List: return QMBRFilterScope::ListTimeline;
        default: return QMBRFilterScope::Other;
    }
}

}  // namespace

QMBRFilterScope QMBRTimelineDelegate::timelineFilterScope(const QMBRTimeline& timeline) const {
    return scopeOf(timeline);
}

QMBRFilterScope QMBRTimeline::twitterClientFilterScope(const Client& /*client*/) const {
    if (auto d = getDelegate()) return d->timelineFilterScope(*this);
    return scopeOf(*this);
}

void QMBRTimeline::twitterClientSucceededMessages(const Client& /*client*/, const std::optional<Messages>& messages) {
    mergePage(messages ? *messages : Messages{});
}

void QMBRTimeline::twitterSearchClientSucceededMessages(const Client& /*client*/, const std::vector<kit::Value>& results) {
    Messages messages;
    for (const auto& v : results) {
        if (auto m = v.getObject<QMBRMessage>()) messages.push_back(std::move(m));
    }
    mergeSearchResults(messages);
}

namespace {

// True when every row held is plain for the sorted insert: ids strictly descending, none popular, and
// all of one kind (tweets or direct messages) with the records delivered. Only then does the insert
// reduce to "above the first row whose id is not larger", which one ordered pass can do for a whole
// page; anything else (popular rows on top, direct messages meeting tweets by time, rows a reverse
// sort left out of order) takes the insert row by row.
bool mergesInOnePass(const QMBRTimeline::Rows& held, const QMBRTimeline::Messages& messages,
                     std::vector<std::string>& heldIds) {
    std::optional<bool> directMessages;
    auto sameKind = [&](const QMBRMessage& m) {
        const bool dm = m.replyType() == QMBRMessage::ReplyTypeDirectMessage;
        if (!directMessages) directMessages = dm;
        return *directMessages == dm;
    };
    for (const auto& m : messages) {
        if (m && (m->isPopular() || !sameKind(*m))) return false;
    }
    heldIds.reserve(held.size());
    for (const auto& row : held) {
        const QMBRMessage& m = *row->message();
        if (m.isPopular() || !sameKind(m)) return false;
        heldIds.push_back(m.statusId());
        if (heldIds.size() > 1 &&
            kit::compareDecimal(heldIds[heldIds.size() - 2], heldIds.back()) != std::strong_ordering::greater) {
            return false;
        }
    }
    return true;
}

// The sorted insert of every record at once, for rows mergesInOnePass accepts: the records sorted by
// id (the first delivered of equal ids kept), then one pass over both lists. The outcome is the one
// of inserting them in turn: a record whose id a row or an earlier record has is dropped, and a
// record counts as above the rows when, at its turn, some row or earlier record was older. The rows
// that went in come back in delivery order.
struct OnePassMerge {
    QMBRTimeline::Rows inserted;
    int32_t above = 0;
    size_t delivered = 0;
};

OnePassMerge mergeInOnePass(QMBRTimeline::Rows& timeline, const std::vector<std::string>& heldIds,
                            const QMBRTimeline::Messages& messages, bool markRead) {
    OnePassMerge r;
    struct Candidate {
        std::string_view id;
        size_t order;  // place among the delivered records
        bool kept = false;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(messages.size());
    std::vector<std::string> ids(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        if (!messages[i]) continue;
        ids[i] = messages[i]->statusId();
        candidates.push_back({ids[i], i});
    }
    r.delivered = candidates.size();
    if (candidates.empty()) return r;

    std::vector<Candidate*> sorted;
    sorted.reserve(candidates.size());
    for (auto& c : candidates) sorted.push_back(&c);
    std::sort(sorted.begin(), sorted.end(), [](const Candidate* a, const Candidate* b) {
        const auto order = kit::compareDecimal(a->id, b->id);
        return order != 0 ? order > 0 : a->order < b->order;
    });

    QMBRTimeline::Rows merged;
    merged.reserve(timeline.size() + sorted.size());
    std::vector<QMBRTimeline::Row> made(messages.size());
    size_t h = 0;
    const Candidate* previous = nullptr;
    for (Candidate* c : sorted) {
        if (previous && kit::compareDecimal(previous->id, c->id) == 0) continue;  // delivered twice
        previous = c;
        std::strong_ordering order = std::strong_ordering::greater;
        while (h < timeline.size() && (order = kit::compareDecimal(heldIds[h], c->id)) > 0) {
            merged.push_back(std::move(timeline[h++]));
        }
        if (h < timeline.size() && order == 0) continue;  // already held
        c->kept = true;
        made[c->order] = QMBRStatus::initWithMessage(messages[c->order]);
        merged.push_back(made[c->order]);
    }
    for (; h < timeline.size(); ++h) merged.push_back(std::move(timeline[h]));
    timeline = std::move(merged);

    // In delivery order: appended at its turn means older than the oldest row held and every record
    // kept before it.
    std::optional<std::string_view> oldest;
    if (!heldIds.empty()) oldest = heldIds.back();
    for (const Candidate& c : candidates) {
        if (!c.kept) continue;
        if (markRead) messages[c.order]->setStatus(1);
        r.inserted.push_back(std::move(made[c.order]));
        if (oldest && kit::compareDecimal(c.id, *oldest) > 0) {
            ++r.above;
        } else {
            oldest = c.id;
        }
    }
    return r;
}

}  // namespace

QMBRTimeline::SortedIn QMBRTimeline::sortIn(const Messages& messages, bool markRead, bool atTopWhenReversed) {
    SortedIn r;
    const bool atTop = atTopWhenReversed && m_reverseSort;
    if (atTop) {
        // Each record in turn at index 0: the last delivered ends on top. One splice for the lot.
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            if (!*it) continue;
            ++r.delivered;
            if (!m_readTracker || markRead) (*it)->setStatus(1);
            r.inserted.push_back(QMBRStatus::initWithMessage(*it));
        }
        m_timeline.insert(m_timeline.begin(), r.inserted.begin(), r.inserted.end());
        return r;
    }
    if (std::vector<std::string> heldIds; mergesInOnePass(m_timeline, messages, heldIds)) {
        OnePassMerge merged = mergeInOnePass(m_timeline, heldIds, messages, !m_readTracker || markRead);
        r.inserted = std::move(merged.inserted);
        r.above = merged.above;
        r.delivered = merged.delivered;
        return r;
    }
    for (const auto& m : messages) {
        if (!m) continue;
        ++r.delivered;
        auto row = QMBRStatus::initWithMessage(m);
        const int32_t result = insertStatusToSortedTimeline(row);
        if (result == 0) continue;
        if (!m_readTracker || markRead) m->setStatus(1);
        r.inserted.push_back(row);
        if (result == -1) ++r.above;
    }
    return r;
}

void QMBRTimeline::mergePage(const Messages& messages) {
    trimToCap();
    m_isUpdating = true;
    m_fromGap = false;
    if (m_gapRow > 0) {
        m_fromGap = true;
        // Only the marker the owner asked to fill goes: if rows moved since, a tweet must not be lost.
        if (auto r = statusAtIndex(m_gapRow); r && isGapMarker(*r->message())) removeAtIndex(m_gapRow);
        m_gapRow = 0;
        m_shouldBeRead = false;
    }

    SortedIn r = sortIn(messages, m_shouldBeRead, true);
    if (r.delivered >= kGapPageSize && hasArchive()) insertGapMarker(messages, r.inserted);
    trimToCap(r.inserted);

    finishMerge(r.above, r.delivered > 0, std::move(r.inserted));
    m_isUpdating = false;
    m_shouldBeRead = false;
}

void QMBRTimeline::mergeStreamed(const Messages& messages) {
    trimToCap();
    m_isUpdating = true;
    SortedIn r = sortIn(messages, false, true);
    trimToCap(r.inserted);
    finishMerge(r.above, r.delivered > 0, std::move(r.inserted));
    m_isUpdating = false;
}

void QMBRTimeline::mergeSearchResults(const Messages& messages) {
    m_isUpdating = true;
    SortedIn r = sortIn(messages, false, false);
    finishMerge(r.above, r.delivered > 0, std::move(r.inserted));
    m_isUpdating = false;
}

void QMBRTimeline::twitterClientSucceededEmbeddedMessages(const Client& /*client*/, const Messages& messages) {
    bool attached = false;
    for (const auto& row : m_timeline) {
        const auto& m = row->message();
        const auto quoted = m->embeddedStatusId();
        if (!quoted || quoted->empty()) continue;
        if (auto qt = m->qt(); qt && !qt->text().empty()) continue;
        for (const auto& delivered : messages) {
            if (delivered && delivered->statusId() == *quoted) {
                m->setQt(delivered);
                attached = true;
                break;
            }
        }
    }
    if (attached) saveAfterMerge(m_archive, weak_from_this());
    kit::RunLoop::main().post([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->getDelegate()) {
            const Client client = self->m_activeTwitterClient;
            d->timelineClientRequiresRefresh(*self, client);
        }
    });
}

// ---- Read state ----

void QMBRTimeline::markAllAsRead() {
    for (const auto& row : m_timeline) row->message()->setStatus(1);
    setUpdated(true);
    saveArchiveActiveInBackground();
}

void QMBRTimeline::markAllAsReadInBackground() {
    for (const auto& row : m_timeline) row->message()->setStatus(1);
    saveArchiveActiveInBackground();
}

QMBRTimeline::Rows QMBRTimeline::unreadStatuses() const {
    Rows out;
    for (const auto& row : m_timeline) {
        if (row->message()->status() == 0) out.push_back(row);
    }
    return out;
}

QMBRTimeline::Rows QMBRTimeline::allStatuses() const {
    return m_timeline;
}

int32_t QMBRTimeline::firstUnread() const {
    for (size_t i = m_timeline.size(); i-- > 0;) {
        if (m_timeline[i]->message()->status() == 0) return int32_t(i);
    }
    return -1;
}

int32_t QMBRTimeline::badgeCount() const {
    int32_t n = 0;
    for (const auto& row : m_timeline) {
        const auto& m = row->message();
        const int32_t type = m->replyType();
        if (m->status() == 0 && type >= QMBRMessage::ReplyTypeOther && type <= QMBRMessage::ReplyTypeMentionsMe) ++n;
    }
    return n;
}

// ---- Read-position sync ----

void QMBRTimeline::markUpToId(int64_t statusId) {
    bool changed = false;
    for (const auto& row : m_timeline) {
        const auto& m = row->message();
        if (m->status() == 0 && longLongValue(m->statusId()) <= statusId) {
            m->setStatus(1);
            changed = true;
        }
    }
    if (!changed) return;
    setUpdated(true);
    saveArchiveActiveInBackground();
}

void QMBRTimeline::syncTimeline(int64_t statusId) {
    if (defaults().integerForKey("syncType") != 3) return;
    if (m_lastSyncId != 0 && m_lastSyncId >= statusId) return;
    markUpToId(statusId);
}

void QMBRTimeline::syncTimelineRemote(int64_t statusId) {
    if (defaults().integerForKey("syncType") < 1) return;
    markUpToId(statusId);
}

// ---- Users ----

void QMBRTimeline::hilightByScreenName(const std::string& screenName) {
    for (const auto& row : m_timeline) row->message()->hilightUserReplyWithScreenName(screenName);
}

void QMBRTimeline::removeStatusesForUser(const std::string& screenName) {
    std::vector<std::string> ids;
    for (const auto& row : m_timeline) {
        if (row->message()->screenName() == screenName) ids.push_back(row->message()->statusId());
    }
    for (const auto& id : ids) {
        const int32_t index = indexFromStatusId(id);
        if (index >= 0) removeAtIndex(index);
    }
}

std::string QMBRTimeline::mufflesFilePath() { return QMBRCache::createArchiverCacheDirectory() + kMufflesFileName; }

std::string QMBRTimeline::colorCategoriesFilePath() {
    return QMBRCache::createArchiverCacheDirectory() + kColorCategoriesFileName;
}

void QMBRTimeline::loadMuffleArchive() {
    m_userMuffles.emplace();
    const kit::Value root = kit::KeyedUnarchiver::unarchiveObjectWithFile(mufflesFilePath());
    for (const auto& entry : root.array()) {
        if (!entry.isString()) continue;
        // Typed as the service shows it ("@bob") or with a stray blank, the name is still the name.
        std::string_view name = entry.string();
        while (!name.empty() && (name.front() == ' ' || name.front() == '@')) name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (!name.empty()) m_userMuffles->push_back(kit::text::lowercase(name));
    }
}

bool QMBRTimeline::isUserMuffled(const std::string& screenName) const {
    if (!m_userMuffles) return false;
    const std::string name = kit::text::lowercase(screenName);
    for (const auto& muffled : *m_userMuffles) {
        if (muffled == name) return true;
    }
    return false;
}

bool QMBRTimeline::isStatusMuffled(const QMBRMessage& message) const {
    return QMBRConfiguration::instance().muffleRetweets() && !message.rtStatusId().empty();
}

void QMBRTimeline::loadColorArchive() {
    if (!m_useColorCategories || !defaults().boolForKey("timelineHighlights")) return;
    QMBRUserColors::registerArchiveClass();
    m_userColors.emplace(kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRUserColors>(colorCategoriesFilePath()));
}

std::optional<kit::Color> QMBRTimeline::colorForUser(const std::string& screenName) const {
    if (!m_userColors) return std::nullopt;
    const std::string name = kit::text::lowercase(screenName);
    for (const auto& entry : *m_userColors) {
        if (kit::text::lowercase(entry->screen_name()) == name) return entry->color();
    }
    return std::nullopt;
}

// ---- String utility ----

std::string QMBRTimeline::replacePattern(std::string_view pattern, std::string_view replacement, std::string_view text,
                                         std::string_view characterSet) {
    if (pattern.empty() || replacement.find(pattern) != std::string_view::npos) return std::string(text);
    std::string current(text);
    for (size_t at = current.find(pattern); at != std::string::npos; at = current.find(pattern)) {
        size_t end = current.find_first_of(characterSet, at + pattern.size());
        if (end == std::string::npos) end = current.size();
        std::string next;
        next.reserve(current.size() - (end - at) + replacement.size());
        next.append(current, 0, at);
        next.append(replacement);
        next.append(current, end, std::string::npos);
        current = std::move(next);
    }
    return current;
}
