#pragma once
// The Messages section's screens as the rest of the app opens them: "messages" (the section root,
// the conversation list, with the received and sent timelines it reads, made once for the run) and
// "conversation" (a thread: "screen_name", optional "user_id", optional "conversations"),
// "messages.people" (the Find People menu in message mode for a new message; the chosen person's
// conversation opens on "conversations", the list) and "gifs" (the GIF picker for "target", a thread;
// the chosen GIF is attached to its next message).
#include <memory>

class QMBRDMCombinedViewController;
class QMBRDMInboxViewController;
class QMBRDMSentViewController;

inline constexpr const char* kMessagesPeopleScreen = "messages.people";
inline constexpr const char* kMessagesGifScreen = "gifs";

struct CorvanaMessageScreens {
    std::shared_ptr<QMBRDMInboxViewController> inbox;
    std::shared_ptr<QMBRDMSentViewController> sent;
    std::weak_ptr<QMBRDMCombinedViewController> conversations;
};
// The run's received and sent timelines and list, once the "messages" maker made them.
CorvanaMessageScreens& corvanaMessageScreens();

void corvanaRegisterMessagesScreens();
