#pragma once
// "Add to List": the lists the current account owns; tapping one adds the given user to it (by
// screen name when the opener knows it, else by numeric id).
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Token.h"
#include "people/QMBRListPagedViewController.h"

class windowOverlay;

class QMBRListSubscribeUserViewController : public QMBRListPagedViewController {
public:
    static constexpr double kErrorShowTime = 2;
    static constexpr const char* kNoListsMessage = "You haven't created any lists yet";

    // Exactly one of userName and userId names the user to add.
    static std::shared_ptr<QMBRListSubscribeUserViewController> init(std::optional<std::string> userName,
                                                                     std::optional<std::string> userId);

    const std::string& screenName() const { return m_screenName; }
    const std::optional<std::string>& userName() const { return m_userName; }
    const std::optional<std::string>& userId() const { return m_userId; }
    const std::shared_ptr<windowOverlay>& overlay() const { return m_overlay; }
    // The opener presented the picker in a popover (closing dismisses that instead of a sheet).
    void setInPopover(bool v) { m_inPopover = v; }

    void saveButtonAction();
    void getListInfoWithCursor(const std::string& cursor) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

private:
    void close();
    void failed();
    std::shared_ptr<QMBRListSubscribeUserViewController> self();

    std::string m_screenName;
    std::optional<std::string> m_userName, m_userId;
    std::shared_ptr<windowOverlay> m_overlay;
    bool m_inPopover = false;
    bool m_closed = false;
    kit::Token m_hideOverlay;
};
