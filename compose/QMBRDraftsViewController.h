#pragma once
// Unsent tweet texts kept for later per account in the table `drafts`, and the list that hands a chosen
// draft back to the composer (and removes it from the store).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"

class QMBRTweetPostViewController;

class QMBRErrorViewController;

class QMBRDraftsViewController : public kit::TableViewController {
public:
    static constexpr const char* kCreatedFormat = "MMM dd, yyyy HH:mm";

    static std::shared_ptr<QMBRDraftsViewController> initWithStyle(kit::TableViewStyle style);
    explicit QMBRDraftsViewController(kit::TableViewStyle style);

    // Stores the text for the current account unless the same text is there already. False when the
    // draft is not in the store afterwards (the database could not be opened or written).
    bool saveDraft(const std::string& body, const std::optional<std::string>& hiddenLink);
    bool saveDraft(const std::string& body) { return saveDraft(body, std::nullopt); }
    // Fills the lists with the account's drafts, newest first.
    void getDrafts();
    // Deletes a draft; the row goes only when the database change succeeded.
    bool deleteDraftAtRow(int64_t row);
    // Hands the draft to the receiver and removes it from the store.
    void chooseRow(int64_t row);
    bool isEmpty() const { return m_draftId.empty(); }
    // The empty-state screen laid over the list while it has no draft, else null.
    std::shared_ptr<QMBRErrorViewController> emptyState() const { return m_emptyState; }

    const std::vector<std::string>& draftId() const { return m_draftId; }
    const std::vector<std::string>& draftTitle() const { return m_draftTitle; }
    const std::vector<std::string>& draftCreated() const { return m_draftCreated; }
    const std::vector<std::string>& draftHiddenLink() const { return m_draftHiddenLink; }
    void setPostViewController(std::weak_ptr<QMBRTweetPostViewController> controller) { m_postViewController = controller; }
    using ChoiceHandler = std::function<void(const std::string& body, int64_t draftId, const std::string& hiddenLink)>;
    void setChoiceHandler(ChoiceHandler handler) { m_choiceHandler = std::move(handler); }

    // The detail line of a row: the body, marked when the draft quotes a tweet.
    std::string detailTextAtRow(int64_t row) const;

    void viewDidLoad() override;
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override { return int64_t(m_draftId.size()); }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool implementsCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&, kit::TableViewCellEditingStyle,
                                                      const kit::IndexPath& p) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) override;

private:
    static bool deleteDraftWithId(const std::string& id);
    void updateEmptyState();

    std::weak_ptr<QMBRTweetPostViewController> m_postViewController;
    ChoiceHandler m_choiceHandler;
    std::vector<std::string> m_draftId, m_draftTitle, m_draftCreated, m_draftHiddenLink;
    std::shared_ptr<QMBRErrorViewController> m_emptyState;
};
