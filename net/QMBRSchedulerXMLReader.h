#pragma once
// The reader of the scheduling service's list reply.
#include <memory>
#include <string_view>
#include <vector>

#include "model/QMBRSchedule.h"

namespace QMBRSchedulerXMLReader {

// Every <status> element with its <id>, <text> and <time> ("%a %b %d %H:%M:%S %z %Y"), in document
// order; the same elements outside a status are ignored. A malformed document yields what came before
// the error.
std::vector<std::shared_ptr<QMBRSchedule>> parseXMLData(std::string_view data);

}  // namespace QMBRSchedulerXMLReader
