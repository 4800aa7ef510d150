#pragma once
// "Response Log": the HTTP exchanges recorded in the debug log file, newest first; a row opens the
// record's reply, "Clear" empties the log.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"
#include "net/QMBRDebugObject.h"

class QMBRDebugViewController : public kit::TableViewController {
public:
    static constexpr const char* kCellIdentifier = "CellDebug";
    // logPath empty: the log file in the archive cache folder.
    static std::shared_ptr<QMBRDebugViewController> make(std::string logPath = {});
    explicit QMBRDebugViewController(std::string logPath) : m_logPath(std::move(logPath)) {}

    const std::vector<std::shared_ptr<QMBRDebugObject>>& debugObjs() const { return m_debugObjs; }
    void setDebugObjs(std::vector<std::shared_ptr<QMBRDebugObject>> objs) { m_debugObjs = std::move(objs); }
    std::shared_ptr<QMBRDebugObject> debugObj() const { return m_debugObj; }
    void setDebugObj(std::shared_ptr<QMBRDebugObject> obj) { m_debugObj = std::move(obj); }

    // Takes the file's records when it has any; a missing or empty file leaves the list alone.
    void loadDebugCache();
    // Writes the first 50 records.
    void saveDebugCache();
    void clearButtonPushed(kit::BarButtonItem& sender);

    // The session's counts (observers, timers, pooled clients, caches), shown above the records each
    // time the screen appears; the app installs it. Unset or empty: no header.
    static void setStatsProvider(std::function<std::string()> provider);
    // The header's text as of the last appearance (empty without a provider).
    const std::string& statsText() const { return m_statsText; }

    // The row's main text: status and request time ("200 05 Mar 2026 14:07").
    static std::string rowTitle(const QMBRDebugObject& record);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

private:
    std::string path() const;
    std::string m_logPath;
    std::vector<std::shared_ptr<QMBRDebugObject>> m_debugObjs;
    std::shared_ptr<QMBRDebugObject> m_debugObj;
    std::string m_statsText;
};
