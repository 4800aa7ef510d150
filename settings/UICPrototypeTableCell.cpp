/*
 * Models settings rows apart from the views that draw them. The static factories build a prototype
 * of each kind; a prototype given a key loads its value from the user defaults as it is
 * constructed. Later edits go through the setters, which update the member first and, for a bound
 * row, then write the defaults, synchronize and post the stored notification. The secret row
 * replaces that path with its own read and write callbacks. Each kind also makes the row view that
 * matches it.
 */
#include "settings/UICPrototypeTableCell.h"

#include "kit/foundation/Bundle.h"
#include "kit/media/SystemSound.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "settings/UICTableViewCellSelect.h"
#include "settings/UICTableViewCellSwitch.h"
#include "settings/UICTableViewCellTextInput.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// Setters call this last, after the write and the synchronize, so an observer that reads the key
// on being notified finds the new value. Only the key travels in the user info, not the value.
void announceStored(const std::string& key) {
    kit::Value::Dictionary info{{"key", kit::Value(key)}};
    kit::NotificationCenter::defaultCenter().post(UICPrototypeTableCell::kValueStoredNotification, {},
                                                kit::Value(std::move(info)));
}

}  // namespace

std::shared_ptr<UICPrototypeTableCell> UICPrototypeTableCell::cellForTitle(const std::string& title) {
    return std::make_shared<UICPrototypeTableCell>(title);
}

// Keeps the order of the titles, one unbound row for each; an empty list gives an empty result.
std::vector<std::shared_ptr<UICPrototypeTableCell>> UICPrototypeTableCell::cellsForTitles(
    const std::vector<std::string>& titles) {
    std::vector<std::shared_ptr<UICPrototypeTableCell>> cells;
    cells.reserve(titles.size());
    for (const auto& t : titles) cells.push_back(cellForTitle(t));
    return cells;
}

// The key must reach the constructor as a std::string. A bare string literal would convert to bool
// in preference to std::string and pick the unbound constructor instead.
std::shared_ptr<UICPrototypeTableCellSwitch> UICPrototypeTableCell::cellForSwitch(const std::string& title,
                                                                                  const std::string& key) {
    return std::make_shared<UICPrototypeTableCellSwitch>(title, key);
}

// Makes an unbound switch: with no key, setValue changes only the member and nothing is stored or
// announced.
std::shared_ptr<UICPrototypeTableCellSwitch> UICPrototypeTableCell::cellForSwitchWithSwitch(const std::string& title,
                                                                                            bool on) {
    return std::make_shared<UICPrototypeTableCellSwitch>(title, on);
}

std::shared_ptr<UICPrototypeTableCellTextInput> UICPrototypeTableCell::cellForTextInput(const std::string& title,
                                                                                        const std::string& placeholder,
                                                                                        const std::string& key) {
    auto cell = std::make_shared<UICPrototypeTableCellTextInput>(title, key);
    cell->setPlaceholder(placeholder);
    return cell;
}

// Unbound variant: the value starts absent, and edits stay in the prototype until the caller reads
// them.
std::shared_ptr<UICPrototypeTableCellTextInput> UICPrototypeTableCell::cellForTextInput(const std::string& title,
                                                                                        const std::string& placeholder) {
    auto cell = std::make_shared<UICPrototypeTableCellTextInput>(title);
    cell->setPlaceholder(placeholder);
    return cell;
}

// Passing no values makes the row store the chosen index itself, so reordering the titles changes
// the meaning of numbers already stored.
std::shared_ptr<UICPrototypeTableCellSelect> UICPrototypeTableCell::cellForSelect(const std::string& title,
                                                                                  std::vector<std::string> titles,
                                                                                  const std::string& key) {
    return std::make_shared<UICPrototypeTableCellSelect>(title, std::move(titles), std::nullopt, key);
}

// Pairs titles and values by position: the row shows titles[i] and stores values[i], so the two
// lists need the same order and length.
std::shared_ptr<UICPrototypeTableCellSelect> UICPrototypeTableCell::cellForSelect(const std::string& title,
                                                                                  std::vector<std::string> titles,
                                                                                  std::vector<int64_t> values,
                                                                                  const std::string& key) {
    return std::make_shared<UICPrototypeTableCellSelect>(title, std::move(titles), std::move(values), key);
}

std::shared_ptr<UICPrototypeTableCellSelectChange> UICPrototypeTableCell::cellForSelectChange(
    const std::string& title, std::vector<std::string> titles, std::vector<int64_t> values, const std::string& key) {
    return std::make_shared<UICPrototypeTableCellSelectChange>(title, std::move(titles), std::move(values), key);
}

std::shared_ptr<UICPrototypeTableCellSoundSelect> UICPrototypeTableCell::cellForSoundSelect(
    const std::string& title, std::vector<std::string> titles, std::vector<std::string> files, const std::string& key) {
    return std::make_shared<UICPrototypeTableCellSoundSelect>(title, std::move(titles), std::move(files), key);
}

// Stores the index of the font title, not its name, because no values are passed.
std::shared_ptr<UICPrototypeTableCellFontSelect> UICPrototypeTableCell::cellForFontSelect(const std::string& title,
                                                                                          std::vector<std::string> titles,
                                                                                          const std::string& key) {
    return std::make_shared<UICPrototypeTableCellFontSelect>(title, std::move(titles), std::nullopt, key);
}

std::shared_ptr<kit::TableViewCell> UICPrototypeTableCell::tableCellViewWithReuseId(const std::string& reuseId) {
    return kit::TableViewCell::make(kit::TableViewCellStyle::Default, reuseId);
}

// Switch.

UICPrototypeTableCellSwitch::UICPrototypeTableCellSwitch(std::string title, const std::string& key)
    : UICPrototypeTableCell(std::move(title)) {
    m_userDefaultsKey = key;
    // Sets the member directly instead of calling setValue, so loading a row neither writes the
    // defaults nor posts a notification.
    m_value = defaults().boolForKey(key);
}

void UICPrototypeTableCellSwitch::setValue(bool on) {
    m_value = on;
    // An empty key marks an unbound row, which keeps its value in memory only.
    if (m_userDefaultsKey.empty()) return;
    defaults().setBool(on, m_userDefaultsKey);
    defaults().synchronize();
    announceStored(m_userDefaultsKey);
}

std::shared_ptr<kit::TableViewCell> UICPrototypeTableCellSwitch::tableCellViewWithReuseId(const std::string& reuseId) {
    return UICTableViewCellSwitch::make(reuseId);
}

// Text input.

UICPrototypeTableCellTextInput::UICPrototypeTableCellTextInput(std::string title, const std::string& key)
    : UICPrototypeTableCell(std::move(title)) {
    m_userDefaultsKey = key;
    m_value = defaults().stringForKey(key);
}

// After this call the value is present even for empty text, which is stored as an empty string and
// not removed.
void UICPrototypeTableCellTextInput::setValue(const std::string& text) {
    m_value = text;
    if (m_userDefaultsKey.empty()) return;
    defaults().setObject(kit::Value(text), m_userDefaultsKey);
    defaults().synchronize();
    announceStored(m_userDefaultsKey);
}

std::shared_ptr<kit::TableViewCell> UICPrototypeTableCellTextInput::tableCellViewWithReuseId(const std::string& reuseId) {
    return UICTableViewCellTextInput::make(reuseId);
}

// Uses the base constructor without a key, so m_userDefaultsKey stays empty. The initial secret is
// assigned straight to m_value, because going through setValue would write it back to the store.
// Either callback may be unset: without read the value starts absent.
UICPrototypeTableCellSecretInput::UICPrototypeTableCellSecretInput(std::string title, std::string placeholder, Store store)
    : UICPrototypeTableCellTextInput(std::move(title)), m_store(std::move(store)) {
    setPlaceholder(std::move(placeholder));
    setSecure(true);
    if (m_store.read) m_value = m_store.read();
}

// Replaces the base setter entirely, so no notification is posted for a secret. Empty text reaches
// the store as nullopt, while m_value keeps the empty string.
void UICPrototypeTableCellSecretInput::setValue(const std::string& text) {
    m_value = text;
    if (m_store.write) m_store.write(text.empty() ? std::nullopt : std::optional<std::string>(text));
}

// List kinds.

UICPrototypeTableCellSelect::UICPrototypeTableCellSelect(std::string title, std::vector<std::string> titles,
                                                         std::optional<std::vector<int64_t>> values,
                                                         const std::string& key)
    : UICPrototypeTableCell(std::move(title)), m_titles(std::move(titles)), m_values(std::move(values)) {
    m_userDefaultsKey = key;
    if (key.empty()) return;
    const int64_t stored = defaults().integerForKey(key);
    int64_t index = 0;
    if (m_values) {
        // A stored value that matches no choice shows the first one and stays stored until the user
        // chooses: it may be a value a newer version wrote.
        for (size_t i = 0; i < m_values->size(); ++i) {
            // Turns the stored value back into a position: with values {10, 20, 30} and 20 stored,
            // the index becomes 1. If a value occurs twice, the first position wins.
            if ((*m_values)[i] == stored) {
                index = static_cast<int64_t>(i);
                break;
            }
        }
    } else {
        // Compared whole: a huge stored number must not wrap into a valid index.
        index = stored;
    }
    // The limit is the number of titles: with three titles and 7 stored, the row shows the first
    // choice and the key is rewritten to 0. This repair posts no notification.
    if (index < 0 || index >= static_cast<int64_t>(m_titles.size())) {
        // An index outside the choices is repaired at once.
        index = 0;
        defaults().setInteger(0, key);
        defaults().synchronize();
    }
    // Narrowing comes after the range check, so it cannot change the index.
    m_selectedIndex = static_cast<int32_t>(index);
}

// Takes the index unchecked; selectedTitle does its own range check.
void UICPrototypeTableCellSelect::setSelectedIndex(int32_t index) {
    m_selectedIndex = index;
    if (m_userDefaultsKey.empty()) return;
    int64_t stored = index;
    // With values {10, 20, 30}, choosing index 2 stores 30; without values it stores 2.
    if (m_values && index >= 0 && static_cast<size_t>(index) < m_values->size()) stored = (*m_values)[index];
    defaults().setInteger(stored, m_userDefaultsKey);
    defaults().synchronize();
    announceStored(m_userDefaultsKey);
}

// Guards against an index the titles don't cover, as can happen after setTitles supplies a shorter
// list or when there are no titles.
std::string UICPrototypeTableCellSelect::selectedTitle() const {
    if (m_selectedIndex < 0 || static_cast<size_t>(m_selectedIndex) >= m_titles.size()) return {};
    return m_titles[m_selectedIndex];
}

std::shared_ptr<kit::TableViewCell> UICPrototypeTableCellSelect::tableCellViewWithReuseId(const std::string& reuseId) {
    return UICTableViewCellSelect::make<UICTableViewCellSelect>(reuseId);
}

std::shared_ptr<kit::TableViewCell> UICPrototypeTableCellSelectChange::tableCellViewWithReuseId(
    const std::string& reuseId) {
    return UICTableViewCellSelect::make<UICTableViewCellSelectChange>(reuseId);
}

std::shared_ptr<kit::TableViewCell> UICPrototypeTableCellFontSelect::tableCellViewWithReuseId(
    const std::string& reuseId) {
    return UICTableViewCellSelect::make<UICTableViewCellFontSelect>(reuseId);
}

// The base constructor restores the index without calling setSelectedIndex, so opening a screen
// plays no sound.
UICPrototypeTableCellSoundSelect::UICPrototypeTableCellSoundSelect(std::string title, std::vector<std::string> titles,
                                                                   std::vector<std::string> files,
                                                                   const std::string& key)
    : UICPrototypeTableCellSelect(std::move(title), std::move(titles), std::nullopt, key), m_files(std::move(files)) {}

// Overrides the base setter without calling it, so the storing steps are repeated here; a change
// to them must be made in both places.
void UICPrototypeTableCellSoundSelect::setSelectedIndex(int32_t index) {
    m_selectedIndex = index;
    // The files are checked separately because their count may differ from that of the titles.
    // Choosing "default" plays nothing and leaves the previous path and counter as they were.
    if (index >= 0 && static_cast<size_t>(index) < m_files.size() && m_files[index] != "default") {
        // A name without a resource plays nothing; the choice is still stored below.
        const std::string path = kit::SystemSound::resourcePath(m_files[index], "aiff");
        if (!path.empty()) {
            m_soundFileURLRef = path;
            // Goes up with each sound started, so picking the same file twice changes the counter
            // although the path stays equal.
            ++m_soundFileObject;
            kit::SystemSound::play(path);
        }
    }
    if (m_userDefaultsKey.empty()) return;
    defaults().setInteger(index, m_userDefaultsKey);
    defaults().synchronize();
    announceStored(m_userDefaultsKey);
}

std::shared_ptr<kit::TableViewCell> UICPrototypeTableCellSoundSelect::tableCellViewWithReuseId(
    const std::string& reuseId) {
    return UICTableViewCellSelect::make<UICTableViewCellSoundSelect>(reuseId);
}
