#pragma once
// The owner of a timeline (every tweet-list screen, the profile screen, the media grid): it performs the
// page requests the timeline asks for and inserts the rows the timeline reports into its table.
//
// Every call comes on the main thread with the timeline as first argument. A page request hook is expected
// to borrow a client of pool type 0, make the timeline that client's delegate and start the page request;
// the timeline then hears begin, success or failure and end from the client and passes them on here.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/QMBRFilter.h"

class QMBRStatus;
class QMBRTimeline;
class QMBRTwitterClient;

class QMBRTimelineDelegate {
public:
    using Client = std::shared_ptr<QMBRTwitterClient>;
    using Rows = std::vector<std::shared_ptr<QMBRStatus>>;

    virtual ~QMBRTimelineDelegate() = default;

    // The timeline wants a page. Page 0 or 1 asks for the newest tweets, newer than sinceId when it is not
    // empty; page 2 and beyond asks for older tweets and sinceId then carries the timeline's bottom id,
    // which serves as the upper bound of the request.
    virtual void timelineRequestForPageSince_id(QMBRTimeline& timeline, int32_t page, const std::string& sinceId) = 0;
    // The owner's own hook for filling a gap marker: newer than sinceId (the marker's location), at most
    // maxId (the marker's source).
    virtual void timelineRequestForPageSince_idMax_id(QMBRTimeline& timeline, int32_t page,
                                                      const std::string& sinceId, const std::string& maxId) = 0;

    virtual void timelineClientBegin(QMBRTimeline& timeline, const Client& client) = 0;
    virtual void timelineClientEnd(QMBRTimeline& timeline, const Client& client) = 0;
    // Rows were inserted: after a merge (client = the one active when the report runs, normally null,
    // because the client's end is reported first) and after an archive load (null, every loaded row).
    virtual void timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline, const Client& client,
                                                         const Rows& insertedStatuses) = 0;
    virtual void timelineClientFailed(QMBRTimeline& timeline, const Client& client) = 0;
    virtual void timelineClientFailedWithError(QMBRTimeline& timeline, const Client& client,
                                               const std::string& error) = 0;
    // Optional: quoted tweets were attached to rows already shown; the owner redraws.
    virtual void timelineClientRequiresRefresh(QMBRTimeline& /*timeline*/, const Client& /*client*/) {}
    // Optional: the kind of screen the pages are read for (the mute rules' switches). Unless the owner
    // says otherwise it follows the timeline's whichTimeline: home, mentions, direct messages, list, other.
    virtual QMBRFilterScope timelineFilterScope(const QMBRTimeline& timeline) const;
    // Optional: the id of the lowest row the reader has in view. Trimming the timeline to its cap
    // keeps that row and the rows above it; nullopt when there is no such row.
    virtual std::optional<std::string> timelineReadingStatusId(QMBRTimeline& /*timeline*/) { return std::nullopt; }
};
