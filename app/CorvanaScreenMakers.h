#pragma once
// The screens one subsystem opens in another are made through makers the app installs once at
// launch, so that no subsystem has to know how another one builds its screens.

class QMBRMessage;
struct QMBRTweetShowRequest;
class QMBRTimelineViewController;

#include <memory>

namespace kit {
class ViewController;
}

// Installs every maker the app has: today the tweet detail opened from the timeline screens.
void corvanaInstallScreenMakers();

// The detail screen for a tapped row: the tweet, the timeline's tweets around it for previous and
// next (gap rows left out), its place among them, and the retweet it came in as.
std::shared_ptr<kit::ViewController> corvanaMakeTweetShow(const QMBRTweetShowRequest& request,
                                                          QMBRTimelineViewController& screen);
