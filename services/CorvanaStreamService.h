#pragma once
// How the timelines are kept fresh: the one user stream of the run, the automatic refresh the
// settings turn on, and the reload of Home after the user's own post.
#include <memory>

#include "services/CorvanaInstalled.h"

class QMBRTwitterStreamClient;

class CorvanaStreamService : public CorvanaInstalled<CorvanaStreamService> {
public:
    virtual ~CorvanaStreamService() = default;
    // The stream client, or null while no stream was made.
    virtual const std::shared_ptr<QMBRTwitterStreamClient>& streamClient() const = 0;
    // Applies the auto-refresh settings to the inbox, home and mentions timelines.
    virtual void setupAutoRefresh() = 0;
    // Home loads its newer tweets now, as a pull would.
    virtual void refreshFriends() = 0;
};
