#pragma once
// The screens of the people subsystem that others open through the screen factory.

// Registers kind "profile" (params: "screen_name", or "user_id" when no name is known, and an
// optional "message" record whose author is shown) and points the accounts and notification
// screens' profile openers at it.
void corvanaRegisterProfileScreens();
// Registers "profile.preview", the profile as a press preview (cells/QMBRPreviewScreens.h); the
// profile screens above register it too.
void corvanaRegisterProfilePreviews();

// Registers the list screens with the screen factory:
//   "lists"      the Lists section's root;
//   "list"       a list's timeline: "list" (a QMBRList record), or "screen_name" and "slug" (and
//                optionally "name") for a list known only by its owner and slug;
//   "user.lists" the lists "screen_name" owns, or with "mentions" true the lists that include them;
//   "list.add"   the "Add to List" picker (also "list_subscribe") adding "user_name", or "user_id"
//                when no name is known, to one of the signed-in account's lists;
//   "list.info"  the information screen of "list";
//   "users"      a list of people: "kind" "listMembers" or "listSubscribers" with "screen_name" (the
//                list's owner), "list_id" and, for members, "slug"; or "kind" "retweeters" with
//                "status_id" (the retweeted tweet's id for a retweet); "blocks", "suggestions",
//                "recentFollowers"; "likers" with "status_id"; "similar" with "screen_name"; "mentioned" with "text" (the
//                people the text names).
void corvanaRegisterListScreens();
