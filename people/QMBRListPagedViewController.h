#pragma once
// The base of the screens that list Twitter lists page by page (the lists of a user, the Lists tab,
// the "Add to List" picker): one section of 44-point list rows, the "-1" first cursor, the loading
// footer, and the next page asked for when the user scrolls past the last row, never while a page
// is in flight and never once the cursor is "0". Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"

class QMBRList;
class QMBRTwitterListClient;

class QMBRListPagedViewController : public kit::TableViewController {
public:
    static constexpr double kRowHeight = 44;
    static constexpr const char* kFirstCursor = "-1";
    static constexpr const char* kLastCursor = "0";

    QMBRListPagedViewController();

    const std::vector<std::shared_ptr<QMBRList>>& lists() const { return m_lists; }
    const std::string& currentCursor() const { return m_currentCursor; }
    bool paging() const { return m_paging; }
    const std::shared_ptr<kit::View>& loadingView() const { return m_loadingView; }

    // Asks for a page; subclasses pick the request.
    virtual void getListInfoWithCursor(const std::string& cursor) = 0;
    void getListInfo() { getListInfoWithCursor(kFirstCursor); }

    // ---- Table ----
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override {
        return kRowHeight;
    }
    kit::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override {
        return kit::TableViewCellEditingStyle::None;
    }
    void scrollViewDidScroll(kit::ScrollView&) override;

protected:
    // The footer: a spinner centred in a 320 x 30 strip, or (with text) a centred line of text.
    void buildLoadingView(const std::string& text = {});
    // The plain table under the theme's separators and background.
    void setupTable(bool separatorsOnDarkTheme);
    // Scroll-indicator style, background and selection at each appearance.
    void applyAppearance();
    // Ends a page: paging off, footer removed, redraw.
    void endPage();
    // The table's bottom edge passed the end of the content.
    bool scrolledToEnd();

    std::vector<std::shared_ptr<QMBRList>> m_lists;
    std::string m_currentCursor = kFirstCursor;
    bool m_paging = true;
    std::shared_ptr<kit::View> m_loadingView;
};
