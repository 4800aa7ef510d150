#pragma once
// The read positions kept with the sync service: screens ask for the remote position when they
// first show and send theirs when the user marks a timeline read.
#include "services/CorvanaInstalled.h"

class CorvanaSyncService : public CorvanaInstalled<CorvanaSyncService> {
public:
    virtual ~CorvanaSyncService() = default;
    // Asks the sync service for the remote read positions.
    virtual void getSync() = 0;
    // Sends the current read positions to the sync service.
    virtual void updateSync() = 0;
};
