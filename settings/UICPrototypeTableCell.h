#pragma once
// The description of one settings row: its title, its kind, the user-defaults key it is bound to and
// its current value. A bound prototype reads the key when created and writes (and synchronizes) on
// every change; the table asks it for the row view that shows it. Groups hold the rows of a section.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/TableViewCell.h"

class UICPrototypeTableCell : public std::enable_shared_from_this<UICPrototypeTableCell> {
public:
    // Posted (no object; user info "key") after a row stored a new value in the user defaults, so a
    // screen that sends its settings somewhere can follow every change made on it.
    static constexpr const char* kValueStoredNotification = "UICPrototypeTableCellValueStored";
    explicit UICPrototypeTableCell(std::string title) : m_title(std::move(title)) {}
    virtual ~UICPrototypeTableCell() = default;

    static std::shared_ptr<UICPrototypeTableCell> cellForTitle(const std::string& title);
    static std::vector<std::shared_ptr<UICPrototypeTableCell>> cellsForTitles(const std::vector<std::string>& titles);
    static std::shared_ptr<class UICPrototypeTableCellSwitch> cellForSwitch(const std::string& title, const std::string& key);
    static std::shared_ptr<class UICPrototypeTableCellSwitch> cellForSwitchWithSwitch(const std::string& title, bool on);
    static std::shared_ptr<class UICPrototypeTableCellTextInput> cellForTextInput(const std::string& title,
                                                                                   const std::string& placeholder,
                                                                                   const std::string& key);
    static std::shared_ptr<class UICPrototypeTableCellTextInput> cellForTextInput(const std::string& title,
                                                                                   const std::string& placeholder);
    static std::shared_ptr<class UICPrototypeTableCellSelect> cellForSelect(const std::string& title,
                                                                             std::vector<std::string> titles,
                                                                             const std::string& key);
    static std::shared_ptr<class UICPrototypeTableCellSelect> cellForSelect(const std::string& title,
                                                                             std::vector<std::string> titles,
                                                                             std::vector<int64_t> values,
                                                                             const std::string& key);
    static std::shared_ptr<class UICPrototypeTableCellSelectChange> cellForSelectChange(
        const std::string& title, std::vector<std::string> titles, std::vector<int64_t> values, const std::string& key);
    static std::shared_ptr<class UICPrototypeTableCellSoundSelect> cellForSoundSelect(const std::string& title,
                                                                                       std::vector<std::string> titles,
                                                                                       std::vector<std::string> files,
                                                                                       const std::string& key);
    static std::shared_ptr<class UICPrototypeTableCellFontSelect> cellForFontSelect(const std::string& title,
                                                                                     std::vector<std::string> titles,
                                                                                     const std::string& key);

    const std::string& title() const { return m_title; }
    const std::string& userDefaultsKey() const { return m_userDefaultsKey; }
    virtual std::string cellIdentifier() const { return "TBC"; }
    // A new row view of this kind; the table keeps it for reuse.
    virtual std::shared_ptr<kit::TableViewCell> tableCellViewWithReuseId(const std::string& reuseId);

protected:
    std::string m_title;
    std::string m_userDefaultsKey;  // empty: not bound
};

class UICPrototypeTableCellSwitch : public UICPrototypeTableCell {
public:
    UICPrototypeTableCellSwitch(std::string title, bool on) : UICPrototypeTableCell(std::move(title)), m_value(on) {}
    UICPrototypeTableCellSwitch(std::string title, const std::string& key);
    bool value() const { return m_value; }
    void setValue(bool on);
    std::string cellIdentifier() const override { return "TBCSW"; }
    std::shared_ptr<kit::TableViewCell> tableCellViewWithReuseId(const std::string& reuseId) override;

private:
    bool m_value = false;
};

class UICPrototypeTableCellTextInput : public UICPrototypeTableCell {
public:
    explicit UICPrototypeTableCellTextInput(std::string title) : UICPrototypeTableCell(std::move(title)) {}
    UICPrototypeTableCellTextInput(std::string title, const std::string& key);
    // Absent means nil: no stored string.
    const std::optional<std::string>& value() const { return m_value; }
    virtual void setValue(const std::string& text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string p) { m_placeholder = std::move(p); }
    bool secure() const { return m_secure; }
    void setSecure(bool s) { m_secure = s; }
    std::string cellIdentifier() const override { return "TBCTI"; }
    std::shared_ptr<kit::TableViewCell> tableCellViewWithReuseId(const std::string& reuseId) override;

protected:
    std::optional<std::string> m_value;

private:
    std::string m_placeholder;
    bool m_secure = false;
};

// A secure text row whose value is a secret: it lives wherever `store` puts it (the keychain),
// never in the user defaults. An empty text removes the secret.
class UICPrototypeTableCellSecretInput : public UICPrototypeTableCellTextInput {
public:
    struct Store {
        std::function<std::optional<std::string>()> read;
        std::function<void(const std::optional<std::string>&)> write;
    };
    UICPrototypeTableCellSecretInput(std::string title, std::string placeholder, Store store);
    void setValue(const std::string& text) override;

private:
    Store m_store;
};

// The list kinds: a choice among titles, storing the index or the value paired with it.
class UICPrototypeTableCellSelect : public UICPrototypeTableCell {
public:
    UICPrototypeTableCellSelect(std::string title, std::vector<std::string> titles,
                                std::optional<std::vector<int64_t>> values = std::nullopt, const std::string& key = {});
    int32_t selectedIndex() const { return m_selectedIndex; }
    virtual void setSelectedIndex(int32_t index);
    const std::vector<std::string>& titles() const { return m_titles; }
    void setTitles(std::vector<std::string> t) { m_titles = std::move(t); }
    const std::optional<std::vector<int64_t>>& values() const { return m_values; }
    void setValues(std::optional<std::vector<int64_t>> v) { m_values = std::move(v); }
    // The title of the current choice; empty when the index has no title.
    std::string selectedTitle() const;
    std::string cellIdentifier() const override { return "TBCSL"; }
    std::shared_ptr<kit::TableViewCell> tableCellViewWithReuseId(const std::string& reuseId) override;

protected:
    std::vector<std::string> m_titles;
    std::optional<std::vector<int64_t>> m_values;
    int32_t m_selectedIndex = 0;
};

class UICPrototypeTableCellSelectChange : public UICPrototypeTableCellSelect {
public:
    using UICPrototypeTableCellSelect::UICPrototypeTableCellSelect;
    std::shared_ptr<kit::TableViewCell> tableCellViewWithReuseId(const std::string& reuseId) override;
};

class UICPrototypeTableCellFontSelect : public UICPrototypeTableCellSelect {
public:
    using UICPrototypeTableCellSelect::UICPrototypeTableCellSelect;
    std::shared_ptr<kit::TableViewCell> tableCellViewWithReuseId(const std::string& reuseId) override;
};

class UICPrototypeTableCellSoundSelect : public UICPrototypeTableCellSelect {
public:
    UICPrototypeTableCellSoundSelect(std::string title, std::vector<std::string> titles, std::vector<std::string> files,
                                     const std::string& key = {});
    void setSelectedIndex(int32_t index) override;
    const std::vector<std::string>& files() const { return m_files; }
    void setFiles(std::vector<std::string> f) { m_files = std::move(f); }
    const std::string& soundFileURLRef() const { return m_soundFileURLRef; }
    uint32_t soundFileObject() const { return m_soundFileObject; }
    std::shared_ptr<kit::TableViewCell> tableCellViewWithReuseId(const std::string& reuseId) override;

private:
    std::vector<std::string> m_files;
    std::string m_soundFileURLRef;
    uint32_t m_soundFileObject = 0;
};

class UICPrototypeTableGroup {
public:
    UICPrototypeTableGroup(std::vector<std::shared_ptr<UICPrototypeTableCell>> cells, std::string title)
        : m_cells(std::move(cells)), m_title(std::move(title)) {}
    static std::shared_ptr<UICPrototypeTableGroup> groupWithCells(std::vector<std::shared_ptr<UICPrototypeTableCell>> cells,
                                                                  std::string title = {}) {
        return std::make_shared<UICPrototypeTableGroup>(std::move(cells), std::move(title));
    }
    const std::vector<std::shared_ptr<UICPrototypeTableCell>>& cells() const { return m_cells; }
    // Empty: the group has no header.
    const std::string& title() const { return m_title; }

private:
    const std::vector<std::shared_ptr<UICPrototypeTableCell>> m_cells;
    const std::string m_title;
};
