/*
 * Stores one status id per timeline in the user defaults and tells a screen whether it must still
 * scroll there. Reading and writing share keyForTimeline, so they always meet at the same entry.
 */
#include "model/QMBRPosition.h"

#include "kit/foundation/UserDefaults.h"
#include "model/QMBRAccount.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"

QMBRPosition& QMBRPosition::instance() {
    static QMBRPosition shared;  // holds no state, so tests need no reset
    return shared;
}

std::string QMBRPosition::keyForTimeline(const std::string& timeline) {
    // The screen name is read on every call: "Home" with account "anna" gives
    // "position_Home_anna", and another account gets its own entry.
    return "position_" + timeline + "_" + QMBRAccount::sharedInstance().screenName();
}

std::optional<std::string> QMBRPosition::getPositionForTimeline(const std::string& timeline) const {
    return kit::UserDefaults::standardUserDefaults().stringForKey(keyForTimeline(timeline));
}

void QMBRPosition::setPositionForTimeline(const std::string& timeline, const std::optional<std::string>& statusId) {
    if (!statusId) return;
    kit::UserDefaults::standardUserDefaults().setObject(kit::Value(*statusId), keyForTimeline(timeline));
}

bool QMBRPosition::shouldScrollToPosition(const std::vector<std::shared_ptr<QMBRStatus>>& visibleRows,
                                          const std::string& statusId) const {
    for (const auto& row : visibleRows) {
        // Compares the message's own id; a retweet wrapper does not match by its rtStatusId.
        if (row && row->message() && row->message()->statusId() == statusId) return false;
    }
    return true;
}
