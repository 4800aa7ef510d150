#pragma once
// The list of what the composer has attached, for screen-reader users: images (with their size),
// video clips (with their length in bytes) and the audio clip, each in its own section. A row can be
// deleted, which detaches the same item from the composer; an image row opens the picture full
// screen. The list keeps its own copies, taken when it opens, and closes when it becomes empty.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"

namespace kit {
class Image;
}  // namespace kit
class QMBRComposeAttach;

class QMBRAttachmentsViewController final : public kit::TableViewController {
public:
    static constexpr const char* kSectionTitles[] = {"Images", "Videos", "Audio"};

    static std::shared_ptr<QMBRAttachmentsViewController> make(std::weak_ptr<QMBRComposeAttach> attach);
    QMBRAttachmentsViewController() : kit::TableViewController(kit::TableViewStyle::Plain) {}

    const std::vector<std::shared_ptr<kit::Image>>& photoArray() const { return m_photos; }
    const std::vector<size_t>& videoArray() const { return m_videoBytes; }
    bool selectedAudio() const { return m_selectedAudio; }
    // Detaches the row's item here and in the composer; the list closes once nothing is left.
    void deleteRowAtIndexPath(const kit::IndexPath& p);

    int64_t numberOfSectionsInTableView(kit::TableView&) override { return 3; }
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::string tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) override {
        return section >= 0 && section < 3 ? kSectionTitles[section] : "";
    }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool implementsCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView&, kit::TableViewCellEditingStyle,
                                                      const kit::IndexPath& p) override {
        deleteRowAtIndexPath(p);
    }
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& p) override;

private:
    std::weak_ptr<QMBRComposeAttach> m_attach;
    std::vector<std::shared_ptr<kit::Image>> m_photos;
    std::vector<size_t> m_videoBytes;
    bool m_selectedAudio = false;
};
