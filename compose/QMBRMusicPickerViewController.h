#pragma once
// "Pick a Song": the audio files of the user's music folder (the user default "musicFolder", else
// ~/Music), each named by the "Artist - Title" of its file name or, failing that, by its name and
// its folder. Choosing one hands title and artist to the compose screen, which adds the
// "#NowPlaying" line. It opens when no desktop player is playing or paused, and from the music
// sheet's "Pick a Song".
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/TableViewController.h"

class QMBRTweetPostViewController;
namespace kit {
class Label;
}

class QMBRMusicPickerViewController : public kit::TableViewController {
public:
    struct Song {
        std::string title;
        std::string artist;
        std::string path;
    };

    QMBRMusicPickerViewController() : kit::TableViewController(kit::TableViewStyle::Plain) {}
    static std::shared_ptr<QMBRMusicPickerViewController> init(std::weak_ptr<QMBRTweetPostViewController> composer);

    // The folder listed: the "musicFolder" setting when set, else "Music" in the user's home.
    static std::string musicFolder();
    // The songs under a folder (sub-folders included), sorted by artist, then title.
    static std::vector<Song> songsInFolder(const std::string& folder);
    // Title and artist of one file: "Artist - Title.ext", else the file's name and its folder's
    // name (none for a file right in the music folder: "Unknown Artist").
    static Song songForFile(const std::string& path, const std::string& root);

    const std::vector<Song>& songs() const { return m_songs; }
    const std::shared_ptr<kit::Label>& emptyLabel() const { return m_emptyLabel; }
    void cancelButton();

    void viewDidLoad() override;
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t) override { return int64_t(m_songs.size()); }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return 52; }
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

private:
    std::weak_ptr<QMBRTweetPostViewController> m_composer;
    std::vector<Song> m_songs;
    std::shared_ptr<kit::Label> m_emptyLabel;
};
