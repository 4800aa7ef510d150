#pragma once
// Registers the compose screen's pickers with the screen factory: "compose.people" (the people
// menu, params "composer" and optional "dm") and "compose.music" (the song list, param "composer").
void corvanaRegisterComposePickerScreens();
