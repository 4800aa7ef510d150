#pragma once
// The timeline screens of the Mentions, Likes, Retweets and Stacked sections and the tweet lists opened
// from rows and profiles: their makers for the screen factory, and the little they share (per-account
// archive names, the section's side-bar badge). Main thread only.
#include <cstdint>
#include <string>

namespace kit {
class ViewController;
}

// Registers "mentions", "likes" (own, or a user's with screen_name), "retweets", "stacked",
// "user.timeline" (screen_name, or screen_names joined by ",") and "collection" (timeline_id).
void corvanaRegisterOtherTimelineScreens();

namespace corvana::timelines {

// The format with its "%@" replaced by the value.
std::string withValue(std::string format, const std::string& value);
// The first-account name for account "1", the other-account format filled with the id otherwise.
std::string perAccountArchive(const char* firstAccount, const char* otherAccountFormat, const std::string& accountId);
// Writes the count into the section's side-bar entry (badge and glow) and asks the column to redraw.
void showSectionBadge(kit::ViewController& screen, int32_t count);

}  // namespace corvana::timelines
