#pragma once
// Registers the screens of search and discovery with the screen factory: "search.tab" (the section
// root), "search" (query), "search.users" (query), "search.moments", "search.trends", "search.nearby.list" (optional
// phrase), "search.nearby" (the map), "search.suggested", "location" (location string or message,
// screen_name), "location.map" (location, screen_name), "map" (lat, lon, title, optional subtitle and
// span: one pinned place); and the record classes their archives hold.
void corvanaRegisterSearchScreens();
