/*
 * Takes a snapshot of the program's counts and memory figures, writes it as one line of text, and
 * can switch the theme during a run. collect() asks the owner of each figure for its present value
 * but leaves the painting counts alone, so whoever knows them sets them before calling line().
 * switchThemeIfAsked() turns a marker file into one call of switchTheme().
 */
#include "app/CorvanaStats.h"

#include "cells/HXCoreTextView.h"

#include <filesystem>

#include <malloc.h>

#include "app/CorvanaAppDelegate.h"
#include "services/CorvanaHomeScreen.h"
#include "cells/PreviewImageCache.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "net/QMBRIconRepository.h"
#include "net/QMBRTimeline.h"
#include "net/QMBRHttpClientPool.h"

namespace {

// Rows of a section's timeline and the most its caps allowed at its last merge.
void timelineCounts(const CorvanaTimelineSection* section, int64_t& rows, int64_t& cap) {
    auto timeline = section ? section->timeline() : nullptr;
    // Without a section or a timeline both outputs keep what they held, so the struct's defaults
    // of -1 rows and cap 0 show through.
    if (!timeline) return;
    rows = timeline->count();
    cap = int64_t(timeline->rowsAllowed());
}

}  // namespace

int64_t CorvanaStats::switchTheme() {
    constexpr int64_t kLight = 7, kDark = 8;
    auto& d = kit::UserDefaults::standardUserDefaults();
    // 8 gives 7, and any other value gives 8, so an unexpected setting still leads to one of the
    // two themes.
    const int64_t next = d.integerForKey(QMBRColors::kThemeUseKey) == kDark ? kLight : kDark;
    d.setInteger(next, "uiTheme");
    d.setInteger(next, QMBRColors::kThemeUseKey);
    d.synchronize();
    // The choice is stored first, and the configuration and palette are renewed before anyone is
    // told, so that observers of "themeChanged" and the rebuilt interface find the new colours.
    QMBRConfiguration::instance().reload();
    QMBRColors::instance().setupColors();
    kit::NotificationCenter::defaultCenter().post("themeChanged");
    if (auto app = CorvanaAppDelegate::getAppDelegate()) app->resetUI();
    return next;
}

bool CorvanaStats::switchThemeIfAsked() {
    std::error_code error;
    // remove() returns false both when there is no file and when removing fails; the error
    // argument keeps a failure from throwing. Switching only after a successful removal makes each
    // file count once, where a file that stayed behind would switch the theme at every check.
    if (!std::filesystem::remove(kit::paths::temporary() + "/" + kSwitchThemeFile, error)) return false;
    switchTheme();
    return true;
}

CorvanaStats CorvanaStats::collect() {
    CorvanaStats s;
    s.observers = kit::NotificationCenter::defaultCenter().observerCount();
    s.textViews = HXCoreTextView::liveCount();
    s.scheduled = kit::RunLoop::main().scheduledCount();
    s.repeating = kit::RunLoop::main().repeatingCount();
    auto& pool = QMBRHttpClientPool::sharedInstance();
    s.poolActive = pool.activeClientCount();
    s.poolIdle = pool.idleClientCount();
    s.poolMade = pool.madeClientCount();
    auto& avatars = QMBRIconRepository::instance();
    s.avatarBytes = avatars.memoryCost();
    s.avatarLimit = avatars.memoryLimitBytes();
    s.avatars = avatars.containerCount();
    auto previews = PreviewImageCache::sharedInstance();
    s.previewBytes = previews->memoryCost();
    s.previewLimit = previews->options().memoryLimitBytes;
    s.previews = previews->memoryCount();
    s.images = kit::Image::liveCount();
    s.imageBytes = kit::Image::liveBytes();
    const struct mallinfo2 heap = mallinfo2();
    // uordblks counts the bytes in use inside the allocator's arenas and hblkhd those in
    // separately mapped blocks, so large allocations are missed without the second. The division
    // rounds down: 2047 bytes give 1.
    s.heapHeldKb = (heap.uordblks + heap.hblkhd) / 1024;
    s.heapFreeKb = heap.fordblks / 1024;
    if (auto delegate = CorvanaAppDelegate::getAppDelegate()) {
        timelineCounts(delegate->homeScreen().get(), s.homeRows, s.homeCap);
        timelineCounts(delegate->mentionsScreen().get(), s.mentionsRows, s.mentionsCap);
    }
    return s;
}

std::string CorvanaStats::line() const {
    // Each pair brings its own leading space, so "stats" followed by 12 observers reads "stats
    // observers=12".
    auto pair = [](const char* name, auto value) { return std::string(" ") + name + "=" + std::to_string(value); };
    return "stats" + pair("observers", observers) + pair("text_views", textViews) + pair("scheduled", scheduled) + pair("repeating", repeating) +
           pair("pool_active", poolActive) + pair("pool_idle", poolIdle) + pair("pool_made", poolMade) + pair("avatar_bytes", avatarBytes) +
           pair("avatar_limit", avatarLimit) + pair("avatars", avatars) + pair("preview_bytes", previewBytes) +
           pair("preview_limit", previewLimit) + pair("previews", previews) + pair("images", images) + pair("image_bytes", imageBytes) + pair("home_rows", homeRows) +
           pair("home_cap", homeCap) + pair("mentions_rows", mentionsRows) + pair("mentions_cap", mentionsCap) +
           pair("frames", frames) + pair("painted_kpt", paintedKiloPoints) +
           pair("heap_held_kb", heapHeldKb) + pair("heap_free_kb", heapFreeKb);
}

std::string CorvanaStats::observerNamesLine() {
    std::string out = "observer-names";
    for (const auto& [name, count] : kit::NotificationCenter::defaultCenter().observerCountsByName()) {
        // The name is copied because the map's key cannot be changed. Spaces and equals signs
        // separate the fields of the line, so a name like "a b=c" is written "a_b_c".
        std::string word = name;
        for (char& c : word)
            if (c == ' ' || c == '=') c = '_';
        out += " " + word + "=" + std::to_string(count);
    }
    return out;
}
