#pragma once
// The "Themes" screen: the installed custom themes (the one in use checked), the door to the theme
// editor for a new or an installed theme, the theme gallery pages, and the installer of a theme link
// opened in a browser. The list lives in "themes.plist", the theme in use in "currenttheme.plist",
// both in the theme cache folder.
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/RunLoop.h"
#include "kit/net/UrlSession.h"
#include "kit/ui/TableViewController.h"
#include "model/QMBRTheme.h"

namespace kit {
class ProgressOverlay;
}

class QMBRThemeListViewController : public kit::TableViewController {
public:
    static constexpr const char* kThemesFile = "themes.plist";
    static constexpr const char* kDownloadFile = "themeToDownload.plist";
    // Longest theme name page and theme archive a link may give; a larger reply is no theme.
    static constexpr size_t kMaxNameBytes = 4 * 1024;
    static constexpr size_t kMaxArchiveBytes = 1024 * 1024;
    static constexpr double kFetchTimeoutSeconds = 20;

    QMBRThemeListViewController();

    const std::vector<std::shared_ptr<QMBRTheme>>& themes() const { return m_themes; }
    const std::shared_ptr<QMBRTheme>& currentTheme() const { return m_currentTheme; }
    const std::string& installUrl() const { return m_installUrl; }
    // A theme link to install once the screen is shown.
    void setInstallUrl(std::string url) { m_installUrl = std::move(url); }
    bool isPreview() const { return m_preview; }

    void addButton();
    // The editor's "Use Theme": replaces the installed theme of the same identity (or appends),
    // makes it the theme in use and repaints.
    void selectTheme(const std::shared_ptr<QMBRTheme>& theme);
    // The editor's "Duplicate": appends unless a theme of the same identity is installed.
    void duplicateTheme(const std::shared_ptr<QMBRTheme>& theme);

    void loadArchive();
    bool saveArchive() const;
    void loadCurrentTheme();
    bool saveCurrentTheme(const std::shared_ptr<QMBRTheme>& theme);

    // The theme archive address of a theme link: every "/d/" becomes "/i/".
    static std::string archiveUrlForLink(const std::string& link);
    // The gallery pages on the theme server, in row order.
    static std::vector<std::string> galleryUrls();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    int64_t numberOfSectionsInTableView(kit::TableView&) override { return 2; }
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::string tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::View> tableViewViewForHeaderInSection(kit::TableView& table, int64_t section) override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return 44.0; }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView&, const kit::IndexPath& path) override { return path.section == 0; }
    bool implementsCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&, kit::TableViewCellEditingStyle,
                                                      const kit::IndexPath&) override;

private:
    std::shared_ptr<QMBRThemeListViewController> self();
    void showOverlay(const std::string& text);
    void hideOverlay();
    void alert(const std::string& title, const std::string& message);
    void startInstall();
    void askToInstall(const std::string& name);
    void downloadTheme();
    void downloaded(const std::string& bytes);
    // Reads a URL on the network thread with the size cap; the body (empty on any failure) comes
    // back on the main thread.
    void fetch(const std::string& url, size_t maxBytes, std::function<void(std::string)> done);
    void themeInUseChanged();
    // Closes the presented stack the list belongs to; a message is shown as an error after.
    void close(const std::string& errorMessage = {});
    void openEditor(const std::shared_ptr<QMBRTheme>& theme);

    std::vector<std::shared_ptr<QMBRTheme>> m_themes;
    std::shared_ptr<QMBRTheme> m_currentTheme;
    std::string m_installUrl;
    std::shared_ptr<kit::ProgressOverlay> m_overlay;
    bool m_preview = false;
    bool m_installing = false;
    kit::Token m_delay;
    std::shared_ptr<kit::UrlSession> m_session;
};
