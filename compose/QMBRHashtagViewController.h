#pragma once
// The recent hashtags of the current account, kept in the table `hashtags`, and the picker that lists
// them (newest first, filtered by a keyword) and hands the chosen one to the composer.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"

namespace kit {
class Button;
class TextField;
class View;
}  // namespace kit
class QMBRTweetPostViewController;

class QMBRHashtagViewController : public kit::TableViewController {
public:
    static constexpr int kRecentLimit = 5;
    static constexpr int kListLimit = 50;

    static std::shared_ptr<QMBRHashtagViewController> initWithStyle(kit::TableViewStyle style);
    explicit QMBRHashtagViewController(kit::TableViewStyle style);

    // Stores the tag (every "#" removed) once per account, case-sensitively; a stored tag keeps its place.
    void addHashTag(const std::string& tag);
    // The five newest titles of the account, newest first.
    std::vector<std::string> getRecentHashTags() const;
    // Loads the newest 50 (containing the keyword, for the keyword form) into the list.
    void getHashTags();
    void getHashTagsWithKeyword();
    // Deletes the entry behind a row; the row goes only when the database change succeeded.
    bool deleteEntryAtRow(int64_t row);
    // A row was chosen: an entry's title, or the keyword (stored first), goes to the receiver as "#tag".
    void chooseRow(int64_t row);

    const std::string& keyword() const { return m_keyword; }
    void setKeyword(std::string keyword);
    const std::vector<std::string>& tagId() const { return m_tagId; }
    const std::vector<std::string>& tagTitle() const { return m_tagTitle; }
    void setPostViewController(std::weak_ptr<QMBRTweetPostViewController> controller) { m_postViewController = controller; }
    // Where the pick goes when no compose screen is the receiver (tests, other openers).
    void setPickHandler(std::function<void(const std::string&)> handler) { m_pickHandler = std::move(handler); }

    static constexpr const char* kSearchPlaceholder = "Recent hashtags";
    static constexpr const char* kFooter = "Swipe to delete a hash tag";

    // The picker: a search bar (the keyword field and its Cancel) over the list.
    const std::shared_ptr<kit::View>& searchBar() const { return m_searchBar; }
    const std::shared_ptr<kit::TextField>& searchField() const { return m_searchField; }
    const std::shared_ptr<kit::Button>& cancelButton() const { return m_cancelButton; }
    // Closes the picker without a pick.
    void cancel();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool tableViewCanEditRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) override;
    bool implementsCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&, kit::TableViewCellEditingStyle,
                                                      const kit::IndexPath& p) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) override;

private:
    void load(bool withKeyword);
    int64_t entryIndex(int64_t row) const { return m_keyword.empty() ? row : row - 1; }

    std::weak_ptr<QMBRTweetPostViewController> m_postViewController;
    std::function<void(const std::string&)> m_pickHandler;
    std::vector<std::string> m_tagId;
    std::vector<std::string> m_tagTitle;
    std::string m_keyword;
    std::shared_ptr<kit::View> m_searchBar;
    std::shared_ptr<kit::TextField> m_searchField;
    std::shared_ptr<kit::Button> m_cancelButton;
};
