#include "settings/QMBRCacheSettingsViewController.h"

#include <array>
#include <filesystem>
#include <memory>
#include <system_error>

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"

using P = UICPrototypeTableCell;
using G = UICPrototypeTableGroup;

namespace {

struct Confirmation {
    const char* title;
    const char* message;
};

// The confirmation each emptying row asks, by row title.
std::optional<Confirmation> confirmationForRow(const std::string& row) {
    if (row == "Empty All Caches") return Confirmation{"All Caches", "Are you sure you wish to empty all cached data?"};
    if (row == "Empty Timeline cache")
        return Confirmation{"Timeline Cache", "Are you sure you wish to empty the timeline cache?"};
    if (row == "Empty Icon & Preview cache")
        return Confirmation{"Image Cache", "Are you sure you wish to delete all user avatars and image previews?"};
    if (row == "Empty DM media cache")
        return Confirmation{"DM Media Cache",
                            "Are you sure you wish to delete all cached photos and videos for Direct Messages?"};
    return std::nullopt;
}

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

void QMBRCacheSettingsViewController::viewDidAppear(bool animated) {
    UICTableViewController::viewDidAppear(animated);
    getCacheSizes();
}

uint64_t QMBRCacheSettingsViewController::folderSize(const std::string& path) {
    namespace fs = std::filesystem;
    uint64_t total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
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
    while (number > 1024 && unit + 1 < units.size()) {
        number /= 1024;
        ++unit;
    }
    return std::to_string(number) + units[unit];
}

std::optional<std::string> QMBRCacheSettingsViewController::getMPSize(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    return convertSize(folderSize(path));
}

void QMBRCacheSettingsViewController::getCacheSizes() {
    std::weak_ptr<QMBRCacheSettingsViewController> weak =
        std::static_pointer_cast<QMBRCacheSettingsViewController>(shared_from_this());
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
            if (self->isViewLoaded()) self->tableView()->reloadData();
        },
        kit::dispatch::Priority::High);
}

std::string QMBRCacheSettingsViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    if (section == 0)
        return "After emptying any caches we recommend closing Corvana from the iOS multitasking tray and then opening "
               "again";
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
    if (auto c = confirmationForRow(prototype->title())) confirm(c->title, c->message);
}

void QMBRCacheSettingsViewController::confirm(const std::string& title, const std::string& message) {
    auto alert = kit::AlertController::make(title, message, kit::AlertControllerStyle::Alert);
    std::weak_ptr<QMBRCacheSettingsViewController> weak =
        std::static_pointer_cast<QMBRCacheSettingsViewController>(shared_from_this());
    alert->addAction({"No", kit::AlertActionStyle::Cancel, {}});
    alert->addAction({"Yes", kit::AlertActionStyle::Default, [weak, title](const kit::AlertAction&) {
                          if (auto s = weak.lock()) s->emptyCacheWithTitle(title);
                      }});
    presentViewController(alert, true);
}

void QMBRCacheSettingsViewController::emptyCacheWithTitle(const std::string& title) {
    auto& d = kit::UserDefaults::standardUserDefaults();
    if (title == "All Caches") {
        for (const char* key : {"listID", "listDefault", "listName", "listScreenName"}) d.removeObjectForKey(key);
        d.synchronize();
        d.setInteger(7, "uiThemeUse");
        d.setInteger(7, "uiTheme");
        d.synchronize();
        QMBRColors::instance().setupColors();
        QMBRCache::removeCachedIcons();
        QMBRCache::removeCachedTimelines();
        QMBRCache::removeCachedDrafts();
    } else if (title == "Timeline Cache") {
        QMBRCache::removeCachedTimelines();
    } else if (title == "Image Cache") {
        QMBRCache::removeCachedIcons();
    } else if (title == "DM Media Cache") {
        QMBRCache::removeVideoCache();
    } else {
        return;
    }
    auto done = kit::AlertController::make(
        "Cache", "The cache has been emptied.  You may need to reload Corvana by closing from the multitasking tray",
        kit::AlertControllerStyle::Alert);
    done->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    presentViewController(done, true);
    getCacheSizes();
}
