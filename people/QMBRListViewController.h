#pragma once
// "Lists": the lists a user owns, or (mentions) the lists that include the user, page by page; a
// tapped list opens its timeline. The profile screen pushes it.
#include <memory>
#include <string>

#include "people/QMBRListPagedViewController.h"

class QMBRListViewController : public QMBRListPagedViewController {
public:
    static std::shared_ptr<QMBRListViewController> init(std::string screenName, bool mentions);

    const std::string& screenName() const { return m_screenName; }
    bool mentions() const { return m_mentions; }
    int32_t currentPage() const { return m_currentPage; }

    void getListInfoWithCursor(const std::string& cursor) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

private:
    std::string m_screenName;
    bool m_mentions = false;
    int32_t m_currentPage = 1;
};
