#pragma once
// The saved reading position of each timeline per account: the status id of the row at the scroll
// position, kept in the user defaults under "position_<timeline>_<screen name>".
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMBRStatus;

class QMBRPosition {
public:
    static QMBRPosition& instance();

    // The timeline name is the class name of the timeline screen.
    std::optional<std::string> getPositionForTimeline(const std::string& timeline) const;
    // No id stores nothing and keeps the old value. The defaults are flushed by the application delegate.
    void setPositionForTimeline(const std::string& timeline, const std::optional<std::string>& statusId);
    // NO when one of the visible tweet rows shows exactly that status id; YES otherwise (also for no
    // rows). The caller passes the statuses of its visible tweet rows and leaves other cells out.
    bool shouldScrollToPosition(const std::vector<std::shared_ptr<QMBRStatus>>& visibleRows,
                                const std::string& statusId) const;

    static std::string keyForTimeline(const std::string& timeline);

private:
    QMBRPosition() = default;
};
