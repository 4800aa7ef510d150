#pragma once
// The screens of the timelines folder that the app opens by kind through CorvanaScreenFactory.

// Registers "home": the Home section's root, one screen for the whole run.
void corvanaRegisterHomeTimelineScreens();
