#pragma once
// Shows the pushes that arrive while the application is not in front as desktop notifications
// (GNotification), their quick actions as buttons. A chosen button or a click on the notification
// comes back to kit::PushNotifications as the user's response. The desktop's notifications offer
// no text field, so an action that wants typed text opens the application instead.
//
// GNotification needs the application registered on the session bus; without a bus (a bare X
// server, the test machines) install() reports false and nothing is shown.
#include <string>

namespace kit::host {

bool installDesktopNotifications(const std::string& applicationId);

}  // namespace kit::host
