#pragma once
// The screens of the people subsystem that others open through the screen factory.

// Registers kind "profile" (params: "screen_name", or "user_id" when no name is known, and an
// optional "message" record whose author is shown) and points the accounts and notification
// screens' profile openers at it.
void corvanaRegisterProfileScreens();
