/*
 * Declares the cell that a table asks of its data source, shows for one row and later hands out
 * again by identifier. Style and identifier are fixed at construction, while content, accessory
 * and state may change at any time. Setters that affect the arrangement only store the value and
 * request layout, where the frames are worked out.
 */
#pragma once
// One row of a table: a content view with the standard text, detail text and image (made on first
// use), an accessory, selection and highlight, and a reuse identifier.
#include <memory>
#include <string>

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

namespace kit {

// Default has the text alone; Value1 puts the detail in the right half, Value2 puts a narrow
// right-aligned text before it, and Subtitle stacks the detail under the text.
enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
// The table's delegate answers with one of these per row, Delete unless overridden, and the data
// source receives one when an edit is committed.
enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewCell : public View {
public:
    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
    static std::shared_ptr<TableViewCell> make(TableViewCellStyle style, std::string reuseIdentifier) {
        return std::make_shared<TableViewCell>(style, std::move(reuseIdentifier));
    }

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    TableViewCellStyle style() const { return m_style; }
    // Add a row's own views here rather than to the cell: this view is narrowed to leave room for
    // the accessory.
    std::shared_ptr<View> contentView();
    std::shared_ptr<Label> textLabel();
    // Null for the default style, which has none.
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();

    TableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    // The glyph is created, switched or hidden during layout, so nothing is drawn differently
    // until that pass runs.
    void setAccessoryType(TableViewCellAccessoryType t) {
        m_accessoryType = t;
        setNeedsLayout();
    }
    std::shared_ptr<View> accessoryView() const { return m_accessoryView; }
    // Takes the place of the standard glyph whatever the accessory type; null removes it.
    void setAccessoryView(std::shared_ptr<View> v);
    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { m_selectionStyle = s; }
    std::shared_ptr<View> backgroundView() const { return m_backgroundView; }
    void setBackgroundView(std::shared_ptr<View> v);
    std::shared_ptr<View> selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<View> v) { m_selectedBackgroundView = std::move(v); }

    bool isSelected() const { return m_selected; }
    // An override should call this one, which keeps the flag and the labels' highlight in step.
    // The animated argument has no effect here.
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false) { (void)animated; m_editing = editing; }

    // Called when the table hands the cell out again.
    virtual void prepareForReuse() {}
    void layoutSubviews() override;
    std::string debugDetail() const override;

private:
    TableViewCellStyle m_style;
    std::string m_reuseIdentifier;
    // This and the next three stay null until their getter is first called, so code inside the
    // cell tests the label and image pointers instead of calling the getters, which would create
    // them.
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<Label> m_detailTextLabel;
    std::shared_ptr<ImageView> m_imageView;
    std::shared_ptr<View> m_accessoryView;
    // Draws the standard accessory when no accessory view replaces it.
    std::shared_ptr<View> m_accessoryGlyph;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<View> m_selectedBackgroundView;
    TableViewCellAccessoryType m_accessoryType = TableViewCellAccessoryType::None;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Default;
    // Kept apart from m_highlighted so that either can end without clearing the other.
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_editing = false;
};

}  // namespace kit
