#pragma once
// The "Theme Editor": one custom theme's name, dark flag and colours, changed in place, with three
// sample rows painted in the theme, and "Use Theme", "Duplicate", "Upload" and "Upload & Share".
// Only "Use Theme" and "Duplicate" reach the theme files, through the list that opened the editor.
#include <memory>
#include <optional>
#include <string>

#include "kit/ui/TableViewController.h"
#include "kit/ui/TextField.h"
#include "model/QMBRTheme.h"
#include "net/QMBRExternalServicesClient.h"
#include "settings/YLColorPicker.h"

namespace kit {
class ProgressOverlay;
}
class QMBRThemeListViewController;

class QMBRThemeEditViewController : public kit::TableViewController,
                                    public kit::TextFieldDelegate,
                                    public YLColorPickerDelegate,
                                    public QMBRExternalServicesClientDelegate {
public:
    // The codes of the colour fields the rows pick (2, 4 and 6 are the bottom stops no row shows).
    static QMBRTheme::OptColor QMBRTheme::* fieldForCode(int32_t code);
    // The absent colours an opened theme gets filled in, in memory.
    static void fillAbsentColors(QMBRTheme& theme);

    QMBRThemeEditViewController();
    const std::shared_ptr<QMBRTheme>& theme() const { return m_theme; }
    void setTheme(std::shared_ptr<QMBRTheme> theme) { m_theme = std::move(theme); }
    void setListViewController(std::shared_ptr<QMBRThemeListViewController> list) { m_list = std::move(list); }
    int32_t selectedRow() const { return m_selectedRow; }
    // Which sample row the table header shows: 0 ordinary, 1 mention, 2 own.
    int32_t shownSample() const { return m_shownSample; }
    void switchSample();

    void useButton();
    void duplicate();
    void upload(bool share);
    // Opens the colour picker for the field of this code.
    void pickColor(int32_t code);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    int64_t numberOfSectionsInTableView(kit::TableView&) override { return 5; }
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return 44.0; }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    void textFieldDidEndEditing(kit::TextField& field) override;
    bool textFieldShouldReturn(kit::TextField& field) override;
    void colorPickerDidFinishWithColor(YLColorPicker& picker, const std::optional<kit::Color>& color) override;
    void colorPickerViewControllerCleared(YLColorPicker& picker) override;
    void externalServicesClientSucceeded(QMBRExternalServicesClient& client) override;
    void externalServicesClientFailed(QMBRExternalServicesClient& client) override;

private:
    struct Row {
        const char* title;
        int32_t code;  // -1: no colour
    };
    static const Row* rowAt(const kit::IndexPath& path);
    std::shared_ptr<QMBRThemeEditViewController> self();
    void drawTweetPreview();
    void showOverlay(const std::string& text);
    void hideOverlaySoon();
    void alert(const std::string& title, const std::string& message);
    void pickerDone();

    std::shared_ptr<QMBRTheme> m_theme;
    std::shared_ptr<QMBRThemeListViewController> m_list;
    int32_t m_selectedRow = 0;
    std::shared_ptr<kit::ProgressOverlay> m_overlay;
    bool m_share = false;
    int32_t m_shownSample = 0;
    std::shared_ptr<kit::View> m_samples[3];
    std::shared_ptr<kit::TextField> m_nameField;
    kit::Token m_overlayHide;
};
