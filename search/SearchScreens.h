#pragma once
// Registers the screens of search and discovery with the screen factory: "search.tab" (the section
// root), "search" (query), "search.users" (query), "search.moments", "search.trends", "search.nearby.list" (optional
// phrase); and the record classes their archives hold.
void corvanaRegisterSearchScreens();
