#pragma once
// The screens one subsystem opens in another are made through makers the app installs once at
// launch, so that no subsystem has to know how another one builds its screens.

class QMBRMessage;

#include <memory>

namespace kit {
class ViewController;
}

class CorvanaAppDelegate;
struct QMBRComposeRequest;
struct QMBRTweetShowComposeRequest;

// Installs every maker and opener the app has, for every subsystem's screens; the app calls it once
// at launch.
void corvanaInstallScreenMakers();

// Lets the application delegate open a new tweet (the "/post" entry, "openInCompose") over
// whatever the window shows, the side bar or the compact tab bar.
void corvanaInstallComposeOpener(CorvanaAppDelegate& delegate);

// The composer request for what the detail asks to write: a reply, a quote in the text, a retweet
// with comment, an edit or a direct message.
QMBRComposeRequest corvanaComposeRequest(const QMBRTweetShowComposeRequest& request);
