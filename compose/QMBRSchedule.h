#pragma once
// One tweet waiting at the scheduling service, and the reader of the service's list reply.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/Date.h"

class QMBRSchedule {
public:
    std::string schedule_id;
    std::string text;  // entity-decoded
    kit::Date time;
};

namespace QMBRSchedulerXMLReader {

// Every <status> element with its <id>, <text> and <time> ("%a %b %d %H:%M:%S %z %Y"), in document
// order; the same elements outside a status are ignored. A malformed document yields what came before
// the error.
std::vector<std::shared_ptr<QMBRSchedule>> parseXMLData(std::string_view data);

}  // namespace QMBRSchedulerXMLReader
