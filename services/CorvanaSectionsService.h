#pragma once
// What screens ask of the shell's section containers and accounts drawer: the home screen and the
// container the sections hang in, the drawer, the sign-in started from a screen, and the direct-message
// screens the shell opens conversations with.
#include <functional>
#include <memory>

#include "services/CorvanaHomeScreen.h"
#include "services/CorvanaInstalled.h"

class QMBRSignInPresenter;

namespace kit {
class ViewController;
}

// Where the shared thread screen and its companions come from (the message section).
struct CorvanaDirectMessageScreens {
    std::function<std::shared_ptr<CorvanaDMThreadScreen>()> messagesViewController;
    std::weak_ptr<kit::ViewController> inbox;
    std::weak_ptr<kit::ViewController> sent;
    std::weak_ptr<kit::ViewController> conversations;
};

class CorvanaSectionsService : public CorvanaInstalled<CorvanaSectionsService> {
public:
    virtual ~CorvanaSectionsService() = default;
    // The home section's screen, or null before the sections are built.
    virtual std::shared_ptr<CorvanaHomeScreen> homeScreen() const = 0;
    // The container of the sections (side bar or tab bar), or null before it is built.
    virtual std::shared_ptr<kit::ViewController> barController() const = 0;
    // Opens the accounts drawer, or closes it when it is open; the accounts list is read again.
    virtual void toggleAccountsDrawer() = 0;
    // A sign-in shown over the drawer container, or over `fallback` while there is none; a failed
    // step is shown to the user as an alert.
    virtual std::shared_ptr<QMBRSignInPresenter> makeSignInFlow(std::shared_ptr<kit::ViewController> fallback) = 0;
    virtual void setDirectMessageScreens(CorvanaDirectMessageScreens screens) = 0;
};
