#pragma once
// Counts that show whether a long session stays flat: registrations on the notification centre,
// calls and timers waiting on the main run loop, clients lent by and resting in the client pool,
// the bytes the avatar and media-preview caches hold against their limits, and the rows of the
// home and mentions timelines against their caps. `corvana --stats` prints them every 10 seconds;
// the response log screen shows them at its top. Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>

struct CorvanaStats {
    size_t observers = 0;
    size_t textViews = 0;  // tweet text views alive: two of the observers are each one's
    size_t scheduled = 0, repeating = 0;
    size_t poolActive = 0, poolIdle = 0;
    int64_t poolMade = 0;  // clients the pool made so far: what any growth of the idle ones came from
    size_t avatarBytes = 0, avatarLimit = 0, avatars = 0;
    size_t previewBytes = 0, previewLimit = 0, previews = 0;
    // Every decoded image alive, in or out of a cache: pictures held past the caches' limits show here.
    int64_t images = 0;
    size_t imageBytes = 0;
    int64_t homeRows = -1, homeCap = 0;  // -1: no such timeline (signed out)
    int64_t mentionsRows = -1, mentionsCap = 0;
    // What the window painted so far: frames, and their area in thousands of square points (set by
    // whoever holds the window; -1 when nobody did).
    int64_t frames = -1, paintedKiloPoints = -1;
    // The C heap in kilobytes: what the program holds, and what the allocator keeps free or has handed
    // back to the system since. Memory that grows while the held part stays flat is the allocator's.
    size_t heapHeldKb = 0, heapFreeKb = 0;

    static CorvanaStats collect();
    // Switches between the light and the dark theme as leaving Look & Feel applies a new choice
    // (palette, "themeChanged", rebuilt interface). Returns the theme now in use.
    static int64_t switchTheme();
    // `corvana --stats` looks for this file in the home's tmp folder before each count line and, when
    // it is there, removes it and switches the theme: a long run switches themes without driving the
    // settings screens (a signal would not do: the web engine takes SIGUSR1 for itself).
    static constexpr const char* kSwitchThemeFile = "switch-theme";
    static bool switchThemeIfAsked();
    // One line of name=value pairs, "stats" first.
    std::string line() const;
    // The registrations on the notification centre by name, "observer-names" first: which names a
    // change in the count comes from.
    static std::string observerNamesLine();
};
