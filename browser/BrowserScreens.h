#pragma once
// Registers the screens the browser and media subsystem owns with the screen factory: "link" (url,
// optional message: the link router; null when the link left the app), "browser" (url, optional
// status_id), "viewer" (url, or an info record: the full-screen image viewer) and "video" (url,
// repeat: the full-screen player).
void corvanaRegisterBrowserScreens();
// Registers "page.preview" and "video.preview", a page and a player as press previews
// (cells/QMBRPreviewScreens.h); the browser screens above register them too.
void corvanaRegisterBrowserPreviews();
