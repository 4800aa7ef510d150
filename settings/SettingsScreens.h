#pragma once
// Registers the settings screens other subsystems open through the screen factory: "themes" (the
// theme list; "install_url" names a theme link to install once it is shown), "settings.media" and
// "settings.link" (the media upload and link shortening settings).
void corvanaRegisterSettingsScreens();
