#pragma once
// Push notifications: the permission step and the device registration with the push service.
#include "services/CorvanaInstalled.h"

class CorvanaPushService : public CorvanaInstalled<CorvanaPushService> {
public:
    virtual ~CorvanaPushService() = default;
    virtual void registerForPush() = 0;
    virtual void unregisterForPush() = 0;
};
