#pragma once
// One tweet waiting at the scheduling service.
#include <string>

#include "kit/foundation/Date.h"

class QMBRSchedule {
public:
    std::string schedule_id;
    std::string text;  // entity-decoded
    kit::Date time;
};
