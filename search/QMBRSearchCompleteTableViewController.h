#pragma once
// The list the search tab's field shows while the user types: for the scope under the field, ready-made
// actions on the typed text (search tweets, as a hashtag, find people, go to a profile, its tweets,
// photos or mentions, search nearby), the account's recent hashtags and the matching friends. It keeps
// nothing of its own: every list is read from the menu when shown.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"

class QMBRSearchMenuViewController;
class QMBRUser;

class QMBRSearchCompleteTableViewController : public kit::TableViewController {
public:
    enum Scope : int64_t { Tweets = 0, People = 1, Nearby = 2 };

    struct Row {
        std::string text;
        std::string detail;
        bool highlighted = false;  // the first row of a scope stands out
    };
    struct Section {
        std::string header;
        std::vector<Row> rows;
    };

    // What the list shows for a scope and typed text. U is the text with blanks as "_".
    static std::vector<Section> sectionsFor(int64_t scope, const std::string& text,
                                            const std::vector<std::string>& hashTags,
                                            const std::vector<std::shared_ptr<QMBRUser>>& filteredUsers,
                                            const std::string& locationText);
    static std::string screenNameFromText(std::string text);

    static std::shared_ptr<QMBRSearchCompleteTableViewController> init();
    QMBRSearchCompleteTableViewController() : kit::TableViewController(kit::TableViewStyle::Plain) {}

    void setParentViewControllers(std::weak_ptr<QMBRSearchMenuViewController> menu) { m_menu = std::move(menu); }
    // Rebuilds the rows from the menu's lists and reloads.
    void reload();
    const std::vector<Section>& sections() const { return m_sections; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    int64_t numberOfSectionsInTableView(kit::TableView&) override { return int64_t(m_sections.size()); }
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::string tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return 44; }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

private:
    void applyTheme();
    std::weak_ptr<QMBRSearchMenuViewController> m_menu;
    std::vector<Section> m_sections;
    int64_t m_scope = Tweets;
    int64_t m_theme = 0;
};
