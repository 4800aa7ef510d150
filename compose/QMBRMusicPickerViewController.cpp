/*
 * Scans a folder tree for audio files once, when the view loads, and shows the result as a
 * two-line table whose rows index straight into m_songs. Title and artist are worked out from the
 * path alone; no file is opened. A tap copies the song, closes the picker and passes the two names
 * to the compose screen. That screen is held weakly, so the picker neither keeps it alive nor
 * needs it to exist. An empty scan puts a label naming the searched folder over the table.
 */
#include "compose/QMBRMusicPickerViewController.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "compose/QMBRTweetPostViewController.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRColors.h"

namespace fs = std::filesystem;

namespace {

// Entries must be lower case and keep their dot, since isAudio compares them with a lower-cased
// extension: "Song.MP3" gives ".mp3" and matches.
constexpr const char* kAudioExtensions[] = {".mp3", ".ogg", ".oga", ".opus", ".flac", ".m4a", ".aac", ".wav", ".wma"};
// Entries right in the folder have depth 0, so a/b/c/d/song.mp3 (depth 4) is still listed, while a
// folder lying beside that song is not entered.
constexpr int kMaxDepth = 4;
constexpr size_t kMaxSongs = 5000;

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes of non-ASCII names.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Underscores count as blanks at both ends but stay inside the text: "_My_Song " becomes
// "My_Song". Text made only of blanks gives an empty string, which songForFile replaces.
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t_");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t_") - b + 1);
}

bool isAudio(const fs::path& p) {
    const std::string ext = lower(p.extension().string());
    return std::find_if(std::begin(kAudioExtensions), std::end(kAudioExtensions),
                        [&](const char* e) { return ext == e; }) != std::end(kAudioExtensions);
}

}  // namespace

std::shared_ptr<QMBRMusicPickerViewController> QMBRMusicPickerViewController::init(
    std::weak_ptr<QMBRTweetPostViewController> composer) {
    auto picker = std::make_shared<QMBRMusicPickerViewController>();
    picker->m_composer = std::move(composer);
    return picker;
}

std::string QMBRMusicPickerViewController::musicFolder() {
    const std::string configured = kit::UserDefaults::standardUserDefaults().stringForKey("musicFolder").value_or("");
    // An empty setting counts as unset. Without HOME the result is "/Music".
    if (!configured.empty()) return configured;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/Music";
}

QMBRMusicPickerViewController::Song QMBRMusicPickerViewController::songForFile(const std::string& path,
                                                                                const std::string& root) {
    const fs::path p(path);
    Song song{trim(p.stem().string()), "", path};
    // The first " - " splits the name, so "A - B - C" gives artist "A" and title "B - C". A hyphen
    // without spaces around it does not split.
    const size_t dash = song.title.find(" - ");
    if (dash != std::string::npos && dash > 0) {
        song.artist = trim(song.title.substr(0, dash));
        song.title = trim(song.title.substr(dash + 3));
    } else {
        std::error_code ec;
        const fs::path parent = p.parent_path();
        // Comparing with equivalent rather than by text recognises the root even when it is
        // spelled differently. The call must come before the test of ec, which it sets; on an
        // error the artist stays empty and gets the fallback below.
        if (!fs::equivalent(parent, fs::path(root), ec) && !ec) song.artist = parent.filename().string();
    }
    // A stem such as "___" trims to nothing, so the untrimmed stem is shown instead of a blank
    // row.
    if (song.title.empty()) song.title = p.stem().string();
    if (song.artist.empty()) song.artist = "Unknown Artist";
    return song;
}

std::vector<QMBRMusicPickerViewController::Song> QMBRMusicPickerViewController::songsInFolder(const std::string& folder) {
    std::vector<Song> out;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // A missing or unreadable folder gives an empty list, not an exception.
    if (ec) return out;
    // The cap applies before sorting, so in a larger collection the songs kept depend on the order
    // in which the file system lists them. If advancing fails, the walk ends and the songs found
    // so far are kept.
    for (; it != fs::recursive_directory_iterator() && out.size() < kMaxSongs; it.increment(ec)) {
        if (ec) break;
        if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
        // A separate error code lets one unreadable entry be skipped without ending the whole
        // walk.
        std::error_code fileError;
        if (!it->is_regular_file(fileError) || !isAudio(it->path())) continue;
        out.push_back(songForFile(it->path().string(), folder));
    }
    // Comparing lower-cased copies keeps "abba" and "ABBA" together while the rows show the
    // original spelling.
    std::sort(out.begin(), out.end(), [](const Song& a, const Song& b) {
        const std::string la = lower(a.artist), lb = lower(b.artist);
        if (la != lb) return la < lb;
        return lower(a.title) < lower(b.title);
    });
    return out;
}

void QMBRMusicPickerViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("Pick a Song");
    // The button's handler holds the picker weakly, because the picker owns the button through its
    // navigation item and a strong pointer would form a cycle.
    std::weak_ptr<QMBRMusicPickerViewController> weak =
        std::static_pointer_cast<QMBRMusicPickerViewController>(shared_from_this());
    navigationItem().setLeftBarButtonItem(
        kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Cancel, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->cancelButton();
        }));
    const QMBRColors& colors = QMBRColors::instance();
    tableView()->setBackgroundColor(colors.scrollViewBackground());
    const std::string folder = musicFolder();
    m_songs = songsInFolder(folder);
    if (m_songs.empty()) {
        m_emptyLabel = kit::Label::make(kit::Rect(20, 40, view()->bounds().width() - 40, 80),
                                        "No songs were found in " + folder);
        m_emptyLabel->setNumberOfLines(0);
        m_emptyLabel->setTextAlignment(kit::TextAlignment::Center);
        m_emptyLabel->setTextColor(colors.textForground());
        m_emptyLabel->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
        view()->addSubview(m_emptyLabel);
    }
    tableView()->reloadData();
}

std::shared_ptr<kit::TableViewCell> QMBRMusicPickerViewController::tableViewCellForRowAtIndexPath(
    kit::TableView&, const kit::IndexPath& path) {
    auto cell = kit::TableViewCell::make(kit::TableViewCellStyle::Subtitle, "Song");
    const QMBRColors& colors = QMBRColors::instance();
    cell->setBackgroundColor(path.row % 2 ? colors.evenBackground() : colors.oddBackground());
    // A row outside the list still gets a coloured cell, just without text.
    if (path.row >= 0 && size_t(path.row) < m_songs.size()) {
        const Song& song = m_songs[size_t(path.row)];
        cell->textLabel()->setText(song.title);
        cell->detailTextLabel()->setText(song.artist);
    }
    cell->textLabel()->setTextColor(colors.textForground());
    cell->textLabel()->setBackgroundColor(std::nullopt);
    cell->detailTextLabel()->setTextColor(colors.textAnnotateForground());
    cell->detailTextLabel()->setBackgroundColor(std::nullopt);
    return cell;
}

void QMBRMusicPickerViewController::cancelButton() {
    // Inside a navigation controller it is that controller which gets dismissed, otherwise the
    // picker itself.
    kit::ViewController* shown = navigationController() ? static_cast<kit::ViewController*>(navigationController()) : this;
    shown->dismissViewControllerAnimated(true);
}

void QMBRMusicPickerViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.row < 0 || size_t(path.row) >= m_songs.size()) return;
    // The song is copied and the composer locked before the dismissal, so the last call does not
    // depend on the picker's own members. If the composer is gone, the picker just closes.
    const Song song = m_songs[size_t(path.row)];
    auto composer = m_composer.lock();
    cancelButton();
    if (composer) composer->nowPlayingWithTitleArtist(song.title, song.artist);
}
