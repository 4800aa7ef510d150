#pragma once
// Shows how much disk the timeline, avatar and direct-message media caches take and empties them,
// one at a time or all together, after a confirmation. Holds the switch that lets user timelines
// be cached.
#include <cstdint>
#include <optional>
#include <string>

#include "settings/UICTableViewController.h"

class QMBRCacheSettingsViewController : public UICTableViewController {
public:
    QMBRCacheSettingsViewController();
    void setupPrototypes() override;
    void viewDidAppear(bool animated) override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    // Measures the three folders on a worker; the texts are stored and the table reloaded on the
    // main thread.
    void getCacheSizes();
    // Total bytes of every file below the folder at any depth (64-bit: caches pass 2 GB).
    static uint64_t folderSize(const std::string& path);
    // The size text of a folder, or nullopt when the path does not exist.
    static std::optional<std::string> getMPSize(const std::string& path);
    // "Size: Zero KB" below one byte, else the number stepped down by 1024 up to three times.
    static std::string convertSize(uint64_t bytes);

    // Runs `empty` (a confirmed "Yes"), says the cache is empty and measures again.
    void emptyCache(void (*empty)());

    const std::optional<std::string>& cacheSize() const { return m_cacheSize; }
    const std::optional<std::string>& iconCacheSize() const { return m_iconCacheSize; }
    const std::optional<std::string>& videoCacheSize() const { return m_videoCacheSize; }

protected:
    bool setsRowAccessories() const override { return false; }

private:
    void confirm(const std::string& title, const std::string& message, void (*empty)());
    std::optional<std::string> m_cacheSize;
    std::optional<std::string> m_iconCacheSize;
    std::optional<std::string> m_videoCacheSize;
};
