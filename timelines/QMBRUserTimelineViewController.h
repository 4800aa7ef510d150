#pragma once
// The tweets of one user, or of several users merged into one list (each name asked for the same page,
// all answers merged by the one timeline, replies between the listed users highlighted). Opened from
// profiles, the tweet detail and the tweet menus; lives while it is on the navigation stack. Kept in
// memory, or in "timeline_<name>.plist" when the user cache is on. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "timelines/QMBRTimelineViewController.h"

class QMBRUserTimelineViewController : public QMBRTimelineViewController {
public:
    static constexpr const char* kCacheArchiveFormat = "timeline_%@.plist";

    static std::shared_ptr<QMBRUserTimelineViewController> init() {
        return std::make_shared<QMBRUserTimelineViewController>();
    }

    const std::string& screenName() const { return m_screenName; }
    void setScreenName(std::string name) { m_screenName = std::move(name); }
    const std::vector<std::string>& screenNames() const { return m_screenNames; }
    void setScreenNames(std::vector<std::string> names) { m_screenNames = std::move(names); }

    // "@a", or "@a + @b + @c" for several names.
    std::string titleForNames() const;
    // What the compose button starts with: "@name", "@a @b" for exactly two names, else nothing.
    std::string composeText() const;
    // Opens compose with composeText.
    void postButton();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override;
    void timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline, const Client& client,
                                                 const Rows& insertedStatuses) override;

private:
    void applySettings(const std::shared_ptr<QMBRTimeline>& t);
    std::vector<std::string> names() const;

    std::string m_screenName;
    std::vector<std::string> m_screenNames;
};
