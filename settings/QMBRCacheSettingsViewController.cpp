/*
 * Measures the cache folders, shows the sizes as section footers and empties caches on request.
 * Each appearance starts a measurement on a worker, whose texts come back to the main thread and
 * are stored before the table reloads. A tapped row is matched by its title against a table of
 * emptying rows, then goes through a confirmation to emptyCache, which runs the chosen function
 * and measures again.
 */
#include "settings/QMBRCacheSettingsViewController.h"

#include <array>
#include <filesystem>
#include <memory>
#include <system_error>

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "cells/QMBRMenu.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"

using P = UICPrototypeTableCell;
using G = UICPrototypeTableGroup;

namespace {

// Empties every cache and puts the list and theme choices back to their first state.
void cacheSettingsEmptyAll() {
    // The theme values are written and synchronized before setupColors runs, so the colours are
    // set up with the reset choice already in place.
    auto& d = kit::UserDefaults::standardUserDefaults();
    for (const char* key : {"listID", "listDefault", "listName", "listScreenName"}) d.removeObjectForKey(key);
    d.synchronize();
    d.setInteger(7, "uiThemeUse");
    d.setInteger(7, "uiTheme");
    d.synchronize();
    QMBRColors::instance().setupColors();
    QMBRCache::removeCachedIcons();
    QMBRCache::removeCachedTimelines();
    QMBRCache::removeCachedDrafts();
}

// Each emptying row: the confirmation it asks and what a "Yes" to it empties.
struct CacheSettingsEmptyingRow {
    // Must match the title given to cellForTitle in setupPrototypes, because a tap is resolved by
    // comparing these texts. Rename both together.
    const char* row;
    const char* title;
    const char* message;
    // A plain function pointer captures nothing, so the table can be constexpr and the pointer can
    // be copied into the alert's action without any ownership concern.
    void (*empty)();
};
// Static storage matters here: the menu actions keep references to these entries.
constexpr CacheSettingsEmptyingRow kCacheSettingsEmptyingRows[] = {
    {"Empty All Caches", "All Caches", "Are you sure you wish to empty all cached data?", &cacheSettingsEmptyAll},
    {"Empty Timeline cache", "Timeline Cache", "Are you sure you wish to empty the timeline cache?",
     &QMBRCache::removeCachedTimelines},
    {"Empty Icon & Preview cache", "Image Cache",
     "Are you sure you wish to delete all user avatars and image previews?", &QMBRCache::removeCachedIcons},
    {"Empty DM media cache", "DM Media Cache",
     "Are you sure you wish to delete all cached photos and videos for Direct Messages?", &QMBRCache::removeVideoCache},
};

// Carries the three texts from the worker to the main thread in one piece. An empty optional means
// that the folder does not exist, which differs from a folder holding nothing.
struct Sizes {
    std::optional<std::string> timeline, icon, video;
};

}  // namespace

QMBRCacheSettingsViewController::QMBRCacheSettingsViewController() { setTitle("Cache Settings"); }

void QMBRCacheSettingsViewController::setupPrototypes() {
    if (!groups().empty()) return;
    setGroups({G::groupWithCells({P::cellForTitle("Empty All Caches"), P::cellForSwitch("Cache User Timelines", "userCache")},
                                 "General"),
               G::groupWithCells({P::cellForTitle("Empty Timeline cache")}, "Timeline"),
               G::groupWithCells({P::cellForTitle("Empty Icon & Preview cache"), P::cellForTitle("Empty DM media cache")},
                                 "Images")});
}

// Measured on each appearance rather than once, since the caches can grow while other screens are
// in use.
void QMBRCacheSettingsViewController::viewDidAppear(bool animated) {
    UICTableViewController::viewDidAppear(animated);
    getCacheSizes();
}

uint64_t QMBRCacheSettingsViewController::folderSize(const std::string& path) {
    namespace fs = std::filesystem;
    uint64_t total = 0;
    std::error_code ec;
    // With an error code instead of exceptions, a missing folder gives an end iterator and a total
    // of 0. Linked directories are not descended into. If a step of the walk fails, the loop stops
    // and the bytes counted so far are returned.
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec so that a file vanishing between the listing and the size query is
        // skipped without ending the walk.
        std::error_code sizeError;
        if (!it->is_regular_file(sizeError)) continue;
        const auto size = it->file_size(sizeError);
        if (!sizeError) total += size;
    }
    return total;
}

std::string QMBRCacheSettingsViewController::convertSize(uint64_t bytes) {
    if (bytes < 1) return "Size: Zero KB";
    static constexpr std::array<const char*, 4> units = {"bytes", " KB", " MB", " GB"};
    uint64_t number = bytes;
    size_t unit = 0;
    // Integer division drops the remainder at each step, and the unit index stops at the last
    // entry. 5,000,000 becomes 4882, then 4, giving "4 MB"; 3000 becomes 2, giving "2 KB". Exactly
    // 1024 is not stepped down, as the comparison is strict.
    while (number > 1024 && unit + 1 < units.size()) {
        number /= 1024;
        ++unit;
    }
    return std::to_string(number) + units[unit];
}

std::optional<std::string> QMBRCacheSettingsViewController::getMPSize(const std::string& path) {
    std::error_code ec;
    // A check that fails with an error counts as a missing path too. An existing but empty folder
    // goes on to convertSize and reads "Size: Zero KB".
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    return convertSize(folderSize(path));
}

void QMBRCacheSettingsViewController::getCacheSizes() {
    std::weak_ptr<QMBRCacheSettingsViewController> weak =
        std::static_pointer_cast<QMBRCacheSettingsViewController>(shared_from_this());
    // The worker part uses only static functions and captures nothing, so the screen may be closed
    // while a large folder is being walked. The result then finds the weak pointer expired and is
    // dropped.
    kit::dispatch::async<Sizes>(
        [] {
            return Sizes{getMPSize(QMBRCache::createArchiverCacheDirectory()),
                         getMPSize(QMBRCache::createIconCacheDirectory()),
                         getMPSize(QMBRCache::createVideoCacheDirectory())};
        },
        [weak](Sizes sizes) {
            auto self = weak.lock();
            if (!self) return;
            self->m_cacheSize = std::move(sizes.timeline);
            self->m_iconCacheSize = std::move(sizes.icon);
            self->m_videoCacheSize = std::move(sizes.video);
            // The stored texts are enough if the view is not loaded; there is no table to refresh
            // yet.
            if (self->isViewLoaded()) self->tableView()->reloadData();
        },
        kit::dispatch::Priority::High);
}

std::string QMBRCacheSettingsViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    if (section == 0)
        return "After emptying any caches we recommend closing Corvana's window and then opening Corvana again";
    // No sizes are shown until the first measurement has arrived.
    if (!m_cacheSize) return {};
    if (section == 1) return "Timeline cache size: " + *m_cacheSize;
    if (section == 2)
        return "Image cache size: " + m_iconCacheSize.value_or("") + " DM cache size: " + m_videoCacheSize.value_or("");
    return {};
}

void QMBRCacheSettingsViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& path) {
    UICTableViewController::tableViewDidSelectRowAtIndexPath(table, path);
    auto prototype = prototypeAt(path);
    if (!prototype) return;
    // Chosen at once, so the actions may hold `this`.
    QMBRMenu rows;
    for (const auto& r : kCacheSettingsEmptyingRows) rows.add(r.row, [this, &r] { confirm(r.title, r.message, r.empty); });
    rows.choose(prototype->title());
}

// Nothing is emptied before "Yes"; "No" has no handler and just closes the alert. The weak pointer
// keeps a waiting alert from holding the screen alive.
void QMBRCacheSettingsViewController::confirm(const std::string& title, const std::string& message, void (*empty)()) {
    auto alert = kit::AlertController::make(title, message, kit::AlertControllerStyle::Alert);
    std::weak_ptr<QMBRCacheSettingsViewController> weak =
        std::static_pointer_cast<QMBRCacheSettingsViewController>(shared_from_this());
    alert->addAction({"No", kit::AlertActionStyle::Cancel, {}});
    alert->addAction({"Yes", kit::AlertActionStyle::Default, [weak, empty](const kit::AlertAction&) {
                          if (auto s = weak.lock()) s->emptyCache(empty);
                      }});
    presentViewController(alert, true);
}

void QMBRCacheSettingsViewController::emptyCache(void (*empty)()) {
    empty();
    auto done = kit::AlertController::make(
        "Cache", "The cache has been emptied.  You may need to reload Corvana by closing its window and opening it again",
        kit::AlertControllerStyle::Alert);
    done->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    presentViewController(done, true);
    // Must follow empty(), or the old sizes would be measured again. Until the new result arrives,
    // the footers keep the previous texts.
    getCacheSizes();
}
