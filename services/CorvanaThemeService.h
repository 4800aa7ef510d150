#pragma once
// The theme settings screens apply a new theme through the shell: the timelines take its colours,
// and the whole interface is rebuilt in it.
#include "services/CorvanaInstalled.h"

class CorvanaThemeService : public CorvanaInstalled<CorvanaThemeService> {
public:
    virtual ~CorvanaThemeService() = default;
    // The section timelines make their rows anew in the current theme.
    virtual void changeTimelineTheme() = 0;
    // Rebuilds the interface in the current theme.
    virtual void resetUI() = 0;
};
