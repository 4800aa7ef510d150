#include "app/CorvanaScreenMakers.h"

#include <vector>

#include "detail/QMBRTweetShowViewController.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "model/QMBRTimeline.h"
#include "timelines/QMBRTimelineViewController.h"

std::shared_ptr<kit::ViewController> corvanaMakeTweetShow(const QMBRTweetShowRequest& request,
                                                          QMBRTimelineViewController& screen) {
    std::vector<std::shared_ptr<QMBRMessage>> neighbours;
    int32_t index = 0;
    std::shared_ptr<QMBRMessage> retweet;
    if (auto timeline = screen.timeline(); timeline && request.timelineIndex >= 0) {
        const int32_t count = timeline->count();
        for (int32_t row = 0; row < count; ++row) {
            auto status = timeline->statusAtIndex(row);
            // A gap row has nothing to show.
            if (!status || !status->message() || QMBRTimelineViewController::isGapMessage(*status->message())) continue;
            if (row == request.timelineIndex) {
                index = int32_t(neighbours.size());
                if (!request.tweetId.empty()) retweet = status->message();
            }
            auto m = status->message();
            // A retweet is shown as the tweet it carries, as the tapped row is.
            neighbours.push_back(!m->rtStatusId().empty() && m->rt() ? m->rt() : m);
        }
    }
    if (neighbours.empty() || size_t(index) >= neighbours.size() || neighbours[size_t(index)] != request.message) {
        // Opened from a link or a row that is gone: no previous and next.
        neighbours = {request.message};
        index = 0;
    }
    return makeTweetShowScreen(request.message, std::move(neighbours), index, retweet);
}

void corvanaInstallScreenMakers() { QMBRTimelineViewController::setTweetShowFactory(corvanaMakeTweetShow); }
