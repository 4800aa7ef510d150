/*
 * Edits one theme object in place and shows the result in a table of rows and a sample header.
 * Each colour row carries a code that fieldForCode turns into a member of the theme; pickColor
 * remembers that code, and the picker's callbacks write to the member and then redraw rows and
 * samples. Name and dark flag are written by their own controls. A theme leaves the editor through
 * the list that opened it or as an archive handed to the upload client, whose answer arrives later
 * in the delegate methods.
 */
#include "settings/QMBRThemeEditViewController.h"

#include <algorithm>

#include "kit/graphics/TextFrame.h"

#include "compose/QMBRTweetPostViewController.h"
#include "kit/components/ProgressOverlay.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Switch.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "net/QMBRHttpClientPool.h"
#include "settings/QMBRThemeListViewController.h"
#include "settings/UICTableViewCellSelect.h"

namespace {

using Field = QMBRTheme::OptColor QMBRTheme::*;

// The editable rows by section; code -1 marks the name, dark and action rows.
const std::vector<std::vector<std::pair<const char*, int32_t>>>& sections() {
    // A code is an index into the table in fieldForCode. Positions matter too: the cell and tap
    // handlers expect the name at section 0, row 0, the dark switch at row 1 and the actions in
    // section 4. Moving rows or adding a section means changing those checks and the section count
    // of 5 as well.
    static const std::vector<std::vector<std::pair<const char*, int32_t>>> s = {
        {{"Name", -1}, {"Dark Theme", -1}, {"NavBar Highlight", 0}, {"NavBar Background", 26}},
        {{"Tweet Background", 1}, {"Mention Background", 3}, {"Own Background", 5}, {"Tweet Seperator", 7},
         {"Timeline Background", 8}},
        {{"Tweet Text", 9}, {"Highlighted Text", 10}, {"Links", 11}, {"Mention Links", 12}, {"Own Tweet Links", 13},
         {"Time", 14}, {"Annotation/Sub-text", 18}, {"Name", 19}, {"Name (mentions)", 20}, {"Name (mine)", 21},
         {"Text (mentions)", 22}, {"Text (mine)", 23}, {"Time (mentions)", 24}, {"Time (mine)", 25}},
        {{"Compose Text", 15}, {"Background Top", 16}, {"Background Bottom", 17}},
        {{"Duplicate", -1}, {"Upload", -1}, {"Upload & Share", -1}},
    };
    return s;
}

double screenWidth() {
    // The editor sits in the settings sheet, narrower than the window.
    const double w = QMBRConfiguration::getScreenWidth();
    // Caps the width at 540 and uses 540 when no width is known: 375 stays 375, 1024 becomes 540,
    // and 0 becomes 540.
    return w > 0 ? std::min(w, 540.0) : 540.0;
}

// A swatch: the colour (clear when absent) in a rounded box with a white border.
class QMBRColorPickerView : public kit::View {
public:
    QMBRColorPickerView(kit::Rect frame, const QMBRTheme::OptColor& color) : kit::View(frame) {
        setBackgroundColor(color.value_or(kit::Color::clearColor()));
        setCornerRadius(5);
    }
    // The border is drawn whatever the fill, so a clear or absent colour still shows as an empty
    // frame.
    void drawRect(kit::Context& ctx, kit::Rect) override {
        ctx.setStrokeColor(kit::Color::whiteColor());
        ctx.setLineWidth(1);
        ctx.strokeRect(bounds());
    }
};

// The theme's name: right-aligned against the row's end, with a button that empties it while it
// is being edited.
class QMBRThemeNameField : public kit::TextField {
public:
    static constexpr double kClearSide = 19;
    explicit QMBRThemeNameField(kit::Rect frame) : kit::TextField(frame) {}
    // Drawing and tap handling both ask this, so the button can only be hit while it is visible.
    bool showsClearButton() const { return isEditing() && !text().empty(); }
    kit::Rect clearButtonRect() const {
        const kit::Rect b = bounds();
        // Flush with the right edge and centred in height. In the 180 by 27 field used here it
        // starts at x 161, y 4.
        return kit::Rect(b.maxX() - kClearSide, b.minY() + (b.height() - kClearSide) / 2, kClearSide, kClearSide);
    }
    void drawRect(kit::Context& ctx, kit::Rect) override {
        kit::Rect room = bounds();
        if (showsClearButton()) {
            const kit::Rect x = clearButtonRect();
            // Text gives up the button's width plus a gap of 4, so a 180 wide field leaves 157 for
            // the name.
            room.size.width -= kClearSide + 4;
            ctx.setFillColor(kit::Color::gray(0.6));
            ctx.fillEllipse(x);
            ctx.setStrokeColor(kit::Color::whiteColor());
            ctx.setLineWidth(1.5);
            ctx.beginPath();
            // The cross keeps 6 points from each side of the 19 point circle, which leaves strokes
            // spanning 7 by 7.
            ctx.moveTo({x.minX() + 6, x.minY() + 6});
            ctx.lineTo({x.maxX() - 6, x.maxY() - 6});
            ctx.moveTo({x.maxX() - 6, x.minY() + 6});
            ctx.lineTo({x.minX() + 6, x.maxY() - 6});
            ctx.strokePath();
        }
        const kit::Size used = kit::TextFrame::sizeOfText(text(), font());
        // Centres the line in the field's height. The limits on offset and height keep text taller
        // than the field starting at its top edge instead of above it.
        const kit::Rect line(room.minX(), room.minY() + std::max(0.0, (room.height() - used.height) / 2), room.width(),
                             std::min(room.height(), used.height));
        // A name too long for the room loses its beginning, so the end being typed stays in view.
        ctx.drawText(text(), line, font(), textColor(), kit::TextAlignment::Right, kit::LineBreakMode::TruncateHead);
    }

protected:
    void tapped(kit::Point p) override {
        // The hit area reaches 6 points beyond the circle on each side, 31 by 31 in place of 19 by
        // 19. A tap that clears stops here; others go on to the ordinary text field.
        if (showsClearButton() && clearButtonRect().insetBy(-6, -6).contains(p)) {
            clear();
            setNeedsDisplay();
            return;
        }
        kit::TextField::tapped(p);
    }
    void didBecomeFirstResponder() override {
        kit::TextField::didBecomeFirstResponder();
        // Whether the clear button shows depends on the editing state, so both the start and the
        // end of editing need a repaint.
        setNeedsDisplay();
    }
    void didResignFirstResponder() override {
        kit::TextField::didResignFirstResponder();
        setNeedsDisplay();
    }
};

// The "Dark Theme" switch: on, its track is a dark grey rather than the usual green, in keeping
// with what it turns on.
class QMBRThemeDarkSwitch : public kit::Switch {
public:
    static kit::Color onTint() { return kit::Color::gray8(45); }
    void drawRect(kit::Context& ctx, kit::Rect dirty) override {
        // The off state is left to the standard switch; only the on state is painted here.
        if (!isOn()) {
            kit::Switch::drawRect(ctx, dirty);
            return;
        }
        const kit::Rect b = bounds();
        // The track is at most 51 by 31 and centred in the frame. For the 94 by 44 frame used
        // below it starts at 21.5, 6.5, and its 27 point knob sits 2 points in from the right end,
        // at x 43.5.
        const double h = std::min(b.height(), 31.0), w = std::min(b.width(), 51.0);
        const kit::Rect track(b.minX() + (b.width() - w) / 2, b.minY() + (b.height() - h) / 2, w, h);
        ctx.setFillColor(onTint());
        ctx.fillRoundedRect(track, h / 2);
        const double knob = h - 4;
        const kit::Rect k(track.maxX() - 2 - knob, track.minY() + 2, knob, knob);
        ctx.setFillColor(kit::Color::gray8(0, 40));
        ctx.fillEllipse(k.offsetBy(0, 1));
        ctx.setFillColor(kit::Color::whiteColor());
        ctx.fillEllipse(k);
    }
};

}  // namespace

Field QMBRThemeEditViewController::fieldForCode(int32_t code) {
    // The order is the code itself, so an entry may not move without changing the rows that name
    // it. Code 9 gives textColor and code 26 navBarBackground. The dm members serve the rows
    // labelled as one's own: code 5, "Own Background", is dmColorTop.
    static const Field fields[27] = {
        &QMBRTheme::navBarColor,       &QMBRTheme::homeColorTop,      &QMBRTheme::homeColorBottom,
        &QMBRTheme::mentionColorTop,   &QMBRTheme::mentionColorBottom, &QMBRTheme::dmColorTop,
        &QMBRTheme::dmColorBottom,     &QMBRTheme::timelineSeperatorColor, &QMBRTheme::timelineBackground,
        &QMBRTheme::textColor,         &QMBRTheme::highlightTextColor, &QMBRTheme::linkColor,
        &QMBRTheme::mentionTextColor,  &QMBRTheme::dmTextColor,       &QMBRTheme::timeColor,
        &QMBRTheme::composeTextColor,  &QMBRTheme::composeColorTop,   &QMBRTheme::composeColorBottom,
        &QMBRTheme::annotationColor,   &QMBRTheme::homeNameColor,     &QMBRTheme::mentionNameColor,
        &QMBRTheme::dmNameColor,       &QMBRTheme::textMention,       &QMBRTheme::textDm,
        &QMBRTheme::timeMention,       &QMBRTheme::timeDm,            &QMBRTheme::navBarBackground,
    };
    return code >= 0 && code < 27 ? fields[code] : nullptr;
}

// Only absent colours are touched. Text and time colours for mentions and own tweets start as
// copies of the ordinary ones, so later changes to textColor or timeColor do not carry over to
// them. If the ordinary colour is absent too, the copy stays absent.
void QMBRThemeEditViewController::fillAbsentColors(QMBRTheme& t) {
    if (!t.homeNameColor) t.homeNameColor = kit::Color::blackColor();
    if (!t.mentionNameColor) t.mentionNameColor = kit::Color::rgb8(133, 105, 70);
    if (!t.dmNameColor) t.dmNameColor = kit::Color::rgb8(39, 74, 120);
    if (!t.textMention) t.textMention = t.textColor;
    if (!t.textDm) t.textDm = t.textColor;
    if (!t.timeMention) t.timeMention = t.timeColor;
    if (!t.timeDm) t.timeDm = t.timeColor;
}

QMBRThemeEditViewController::QMBRThemeEditViewController() : kit::TableViewController(kit::TableViewStyle::Grouped) {}

std::shared_ptr<QMBRThemeEditViewController> QMBRThemeEditViewController::self() {
    // Works only while a shared_ptr owns the controller, so it cannot be called from the
    // constructor.
    return std::static_pointer_cast<QMBRThemeEditViewController>(shared_from_this());
}

void QMBRThemeEditViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("Theme Editor");
    // The button's action holds a weak reference, because the controller owns the button through
    // its navigation item and a strong one would keep both alive.
    std::weak_ptr<QMBRThemeEditViewController> weak = self();
    navigationItem().setRightBarButtonItem(kit::BarButtonItem::withTitle(
        "Use Theme", kit::BarButtonItemStyle::Done, [weak](kit::BarButtonItem&) { if (auto s = weak.lock()) s->useButton(); }));
    // A theme set before the view loads is used as it is; without one a new theme is made. This
    // must come before the next two calls, which dereference m_theme.
    if (!m_theme) m_theme = QMBRTheme::themeWithNewThemeColors();
    fillAbsentColors(*m_theme);
    drawTweetPreview();
}

void QMBRThemeEditViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    UICSettingsLook::styleTable(*tableView());
    UICSettingsLook::styleNavigationBar(*this);
    // Reloading builds the cells again, and each passes through styleCell, so rows follow the same
    // look as the table and bar styled above.
    tableView()->reloadData();
}

void QMBRThemeEditViewController::viewDidAppear(bool animated) {
    kit::TableViewController::viewDidAppear(animated);
    // Fills in the creator only where none is recorded. Uploading, by contrast, replaces it with
    // the current account's name.
    if (m_theme && !m_theme->creator) m_theme->creator = QMBRAccount::sharedInstance().screenName();
}

int64_t QMBRThemeEditViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) {
    // A section outside 0 to 4 has no rows, which keeps the index into the row table in range.
    return section >= 0 && section < 5 ? static_cast<int64_t>(sections()[static_cast<size_t>(section)].size()) : 0;
}

std::shared_ptr<kit::TableViewCell> QMBRThemeEditViewController::tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                                                               const kit::IndexPath& p) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = kit::TableViewCell::make(kit::TableViewCellStyle::Subtitle, "Cell");
    // Controls left from the row's earlier use go.
    for (const auto& v : cell->contentView()->subviews()) {
        if (v != cell->textLabel() && v != cell->detailTextLabel() && v != cell->imageView()) v->removeFromSuperview();
    }
    // A reused cell still carries its former row's look, so detail text, image and accessory are
    // reset before the position check. A path out of range therefore returns a blank cell.
    UICSettingsLook::styleCell(*cell);
    cell->detailTextLabel()->setTextColor(UICSettingsLook::detailColor());
    cell->detailTextLabel()->setText({});
    cell->imageView()->setImage(nullptr);
    cell->setAccessoryType(kit::TableViewCellAccessoryType::None);
    if (p.section < 0 || p.section >= 5 || p.row < 0 || p.row >= tableViewNumberOfRowsInSection(table, p.section))
        return cell;
    const auto& [title, code] = sections()[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)];
    cell->textLabel()->setText(title);
    const double w = screenWidth();
    if (p.section == 0 && p.row == 0) {
        // Each build of this row makes a new field, and m_nameField moves on to the newest, which
        // is the one useButton asks about editing. At width 540 the field runs from x 320 to 500.
        m_nameField = std::make_shared<QMBRThemeNameField>(kit::Rect(w - 220, 10, 180, 27));
        m_nameField->setKeyboardType(kit::KeyboardType::ASCIICapable);
        m_nameField->setReturnKeyType(kit::ReturnKeyType::Done);
        m_nameField->setTextColor(QMBRColors::instance().themeIsDark() ? kit::Color::whiteColor()
                                                                        : kit::Color::rgb8(50, 79, 133));
        m_nameField->setText(m_theme->title.value_or("<no name>"));
        m_nameField->setDelegate(std::weak_ptr<kit::TextFieldDelegate>(self()));
        cell->contentView()->addSubview(m_nameField);
    } else if (p.section == 0 && p.row == 1) {
        auto sw = std::make_shared<QMBRThemeDarkSwitch>();
        sw->setOn(m_theme->isDark);
        sw->setFrame(kit::Rect(w - 125, 8, 94, 44));
        sw->setBackgroundColor(kit::Color::clearColor());
        std::weak_ptr<QMBRThemeEditViewController> weak = self();
        // The change goes straight into the theme. The cast holds because this handler is attached
        // to this switch alone.
        sw->addTarget([weak](kit::Control& c) {
            auto s = weak.lock();
            if (s && s->m_theme) s->m_theme->isDark = static_cast<kit::Switch&>(c).isOn();
        }, kit::ControlEventValueChanged);
        cell->contentView()->addSubview(sw);
    } else if (code >= 0) {
        QMBRTheme::OptColor color = m_theme.get()->*fieldForCode(code);
        // Affects only the swatch: an absent bar background is shown black or white by the dark
        // flag, while the theme's own field stays absent.
        if (code == 26 && !color) color = m_theme->isDark ? kit::Color::blackColor() : kit::Color::whiteColor();
        cell->contentView()->addSubview(std::make_shared<QMBRColorPickerView>(kit::Rect(w - 125, 12, 94, 20), color));
    }
    return cell;
}

void QMBRThemeEditViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    table.deselectRowAtIndexPath(p, true);
    if (p.section < 0 || p.section >= 5 || p.row < 0 || p.row >= tableViewNumberOfRowsInSection(table, p.section)) return;
    if (p.section == 4) {
        if (p.row == 0) duplicate();
        else upload(p.row == 2);
        return;
    }
    const int32_t code = sections()[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)].second;
    // The name and dark rows have code -1 and are handled by the controls inside them, so a tap on
    // the row itself does nothing more.
    if (code < 0) return;
    if (code == 26 && !m_theme->navBarBackground) m_theme->navBarBackground = kit::Color::whiteColor();
    pickColor(code);
}

void QMBRThemeEditViewController::pickColor(int32_t code) {
    const Field field = fieldForCode(code);
    if (!field) return;
    // Holds a colour code, not a table row. The picker reports back only a colour, so this is how
    // its callbacks know which field to write.
    m_selectedRow = code;
    auto picker = std::make_shared<YLColorPicker>();
    picker->setDelegate(std::weak_ptr<YLColorPickerDelegate>(self()));
    picker->setColor(m_theme.get()->*field);
    // The picker becomes the root of its own navigation controller, which gives the presented
    // screen a bar to style.
    auto nav = kit::NavigationController::initWithRootViewController(picker);
    QMBRColors::instance().styleNavigationBar(*nav->navigationBar());
    presentViewController(nav, true);
}

void QMBRThemeEditViewController::pickerDone() {
    // Swatches and samples take their colours when they are built, so both are made again after a
    // change.
    tableView()->reloadData();
    drawTweetPreview();
    dismissViewControllerAnimated(true);
}

void QMBRThemeEditViewController::colorPickerDidFinishWithColor(YLColorPicker&, const std::optional<kit::Color>& color) {
    // No colour means nothing was chosen: the picker closes and the theme keeps its value.
    if (!color) {
        dismissViewControllerAnimated(true);
        return;
    }
    if (const Field field = fieldForCode(m_selectedRow)) m_theme.get()->*field = color;
    pickerDone();
}

// What gets stored is a clear colour, not an absent one. For other codes the theme is left alone,
// yet the screen is still redrawn and the picker closed.
void QMBRThemeEditViewController::colorPickerViewControllerCleared(YLColorPicker&) {
    // Only the bar highlight can be cleared: a clear highlight leaves the bar untinted.
    if (m_selectedRow == 0) m_theme->navBarColor = kit::Color::clearColor();
    pickerDone();
}

// An empty name is stored here as well; useButton is where an empty title is turned away.
void QMBRThemeEditViewController::textFieldDidEndEditing(kit::TextField& field) { m_theme->title = field.text(); }

bool QMBRThemeEditViewController::textFieldShouldReturn(kit::TextField& field) {
    // The return key only works with a name in the field: a theme is kept by its title.
    if (field.text().empty()) return false;
    m_theme->title = field.text();
    field.resignFirstResponder();
    return true;
}

void QMBRThemeEditViewController::alert(const std::string& title, const std::string& message) {
    auto a = kit::AlertController::make(title, message, kit::AlertControllerStyle::Alert);
    a->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    presentViewController(a, true);
}

void QMBRThemeEditViewController::useButton() {
    // Ending the edit first lets a name still being typed reach the theme through
    // textFieldDidEndEditing before the title is tested.
    if (m_nameField && m_nameField->isEditing()) m_nameField->resignFirstResponder();
    if (!m_theme->title || m_theme->title->empty()) {
        alert("Error", "You must enter a title for this theme");
        return;
    }
    // The list is given the edited object itself, not a copy.
    if (m_list) m_list->selectTheme(m_theme);
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void QMBRThemeEditViewController::duplicate() {
    if (m_list) {
        auto copy = std::make_shared<QMBRTheme>();
        // "Dusk" becomes "Dusk (copy)"; a theme with no title yields just the suffix.
        copy->title = m_theme->title.value_or("") + " (copy)";
        copy->creator = QMBRAccount::sharedInstance().screenName();
        copy->isDark = m_theme->isDark;
        copy->isDarkNavBar = m_theme->isDarkNavBar;
        // Walks the theme's own list of colour fields, so a colour added there is copied without a
        // change here. Absent colours stay absent in the copy.
        for (const auto& f : QMBRTheme::colorFields()) copy.get()->*f.field = m_theme.get()->*f.field;
        m_list->duplicateTheme(copy);
    }
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void QMBRThemeEditViewController::showOverlay(const std::string& text) {
    if (!m_overlay) m_overlay = kit::ProgressOverlay::make(1);
    m_overlay->setText(text);
    // One overlay is made on first need and used again. If it is already showing, only its text
    // changes.
    if (auto v = view(); v && !m_overlay->isShown()) m_overlay->showInView(*v);
}

void QMBRThemeEditViewController::hideOverlaySoon() {
    // The delayed action holds the overlay weakly, so it does nothing if the overlay is gone by
    // the time the second has passed.
    std::weak_ptr<kit::ProgressOverlay> overlay = m_overlay;
    m_overlayHide = kit::RunLoop::main().after(1.0, [overlay] { if (auto o = overlay.lock()) o->hide(true); });
}

void QMBRThemeEditViewController::upload(bool share) {
    showOverlay("Uploading theme...");
    // The answer comes in a later callback, so the wish to share is kept in a member. Each upload
    // sets it afresh, and a value left by a failed one does not carry over.
    m_share = share;
    m_theme->creator = QMBRAccount::sharedInstance().screenName();
    const std::string path = QMBRCache::createThemeCacheDirectory() + "themeToUpload.plist";
    // The client uploads from a file, so the theme is archived first. If that fails the upload
    // ends here with the overlay hidden and the same message a failed upload gives.
    if (!kit::KeyedArchiver::archiveRootObject(std::static_pointer_cast<const kit::Archivable>(m_theme), path)) {
        hideOverlaySoon();
        alert("Error", "Your theme upload failed");
        return;
    }
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRExternalServicesClient>();
    client->setDelegate(self());
    client->uploadTheme(path, m_theme->title.value_or(""), m_theme->creator.value_or(""));
}

void QMBRThemeEditViewController::externalServicesClientSucceeded(QMBRExternalServicesClient& client) {
    if (m_overlay) m_overlay->setText("Theme uploaded");
    hideOverlaySoon();
    // For a theme upload the client's translatedText holds the address of the uploaded theme.
    const std::string address = client.translatedText();
    if (!m_share) {
        alert("Upload successful", "Your theme has been uploaded to " + address);
        return;
    }
    m_share = false;
    QMBRComposeRequest request;
    // A theme titled "Dusk" gives "Dusk", a space, the address and then the two tags.
    request.text = m_theme->title.value_or("") + " " + address + " #CorvanaTheme #iOS";
    presentViewController(makeComposeScreen(request), true);
}

void QMBRThemeEditViewController::externalServicesClientFailed(QMBRExternalServicesClient&) {
    hideOverlaySoon();
    alert("Error", "Your theme upload failed");
}

// Sample rows.

void QMBRThemeEditViewController::drawTweetPreview() {
    // Positions are counted from both edges. At width 540 the name runs from 60 to 468, the words
    // from 60 to 524, and the right-aligned time ends at 517 beside "am".
    const double w = screenWidth();
    const auto& t = *m_theme;
    struct Sample {
        QMBRTheme::OptColor background, name, text, time;
        const char* words;
    };
    const Sample samples[3] = {
        {t.homeColorTop, t.homeNameColor, t.textColor, t.timeColor, "This is the tweet itself"},
        {t.mentionColorTop, t.mentionNameColor, t.textMention, t.timeMention, "This is the tweet itself for a mention"},
        {t.dmColorTop, t.dmNameColor, t.textDm, t.timeDm, "This is the tweet itself for a sent tweet"},
    };
    std::weak_ptr<QMBRThemeEditViewController> weak = self();
    for (int i = 0; i < 3; ++i) {
        const Sample& s = samples[i];
        auto v = kit::View::make(kit::Rect(0, 0, w, 60));
        // Colours the theme lacks fall back to a white background here and black text in the
        // labels, for the sample alone.
        v->setBackgroundColor(s.background.value_or(kit::Color::whiteColor()));
        auto icon = kit::ImageView::make(kit::imageNamed("Icon-114.png"), kit::Rect(4, 6, 48, 48));
        icon->setCornerRadius(5);
        v->addSubview(icon);
        auto label = [&](kit::Rect frame, const std::string& text, kit::Font font, const QMBRTheme::OptColor& color,
                         bool right) {
            auto l = kit::Label::make(frame, text);
            l->setFont(std::move(font));
            l->setTextColor(color.value_or(kit::Color::blackColor()));
            l->setBackgroundColor(kit::Color::clearColor());
            if (right) l->setTextAlignment(kit::TextAlignment::Right);
            v->addSubview(l);
        };
        label(kit::Rect(60, 4, w - 132, 12), "Screen Name", kit::Font::boldSystemFont(13), s.name, false);
        label(kit::Rect(60, 21, w - 76, 24), s.words, kit::Font::systemFont(13), s.text, false);
        label(kit::Rect(w - 25, 5, 22, 12), "am", kit::Font::systemFont(9), s.time, true);
        label(kit::Rect(w - 98, 4, 75, 12), "11:05", kit::Font::boldSystemFont(13), s.time, true);
        // A button the size of the whole sample is added last, above the labels, so a tap anywhere
        // switches samples. Its action is weak because the controller keeps these views in
        // m_samples.
        auto button = kit::Button::make(kit::ButtonType::Custom, kit::Rect(0, 0, w, 60));
        button->addTarget([weak](kit::Control&) { if (auto s = weak.lock()) s->switchSample(); },
                          kit::ControlEventTouchUpInside);
        v->addSubview(button);
        m_samples[i] = v;
    }
    // Every redraw returns to the ordinary sample, whichever one was showing before.
    m_shownSample = 0;
    tableView()->setTableHeaderView(m_samples[0]);
}

void QMBRThemeEditViewController::switchSample() {
    // Goes 0, 1, 2 and back to 0. All three views exist once drawTweetPreview has run, so only the
    // header is exchanged.
    m_shownSample = (m_shownSample + 1) % 3;
    tableView()->setTableHeaderView(m_samples[m_shownSample]);
}
