#pragma once
// The Messages section's screens as the rest of the app opens them: "messages" (the section root,
// the conversation list, with the received and sent timelines it reads, made once for the run) and
// "conversation" (a thread: "screen_name", optional "user_id", optional "conversations").
#include <memory>

class QMBRDMCombinedViewController;
class QMBRDMInboxViewController;
class QMBRDMSentViewController;

struct CorvanaMessageScreens {
    std::shared_ptr<QMBRDMInboxViewController> inbox;
    std::shared_ptr<QMBRDMSentViewController> sent;
    std::weak_ptr<QMBRDMCombinedViewController> conversations;
};
// The run's received and sent timelines and list, once the "messages" maker made them.
CorvanaMessageScreens& corvanaMessageScreens();

void corvanaRegisterMessagesScreens();
