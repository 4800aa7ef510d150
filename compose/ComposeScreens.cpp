/*
 * Turns a loosely typed parameter dictionary into a composer on screen. The "compose" maker builds
 * a composer from a request of its own and hands it back without showing it, while the two openers
 * work on the shared QMBRTwitterPost state and present at once. Because that state is shared
 * between composers, an opener finishes preparing it before it calls present.
 */
#include "compose/ComposeScreens.h"

#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/Log.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRMessage.h"

namespace {

// A missing key, a null, an object, or params that are not a dictionary all read as an empty
// string, so callers cannot tell these cases apart. Other values go through toString, so an
// account id given as a number is accepted too.
std::string composeParam(const kit::Value& params, const char* key) {
    if (!params.isDictionary() || !params.contains(key)) return {};
    const kit::Value& v = params[key];
    return v.isString() ? v.string() : v.isNull() || v.isObject() ? std::string() : v.toString();
}

}  // namespace

// pickRecipient may be null. Otherwise it is written on every path, false first, so the caller's
// old value does not survive even when the mode is unknown. "dm_picker" comes back as Mode::New
// with the flag set, so a caller that ignores the flag gets a plain new tweet.
std::optional<QMBRComposeRequest> corvanaComposeRequestFromParams(const kit::Value& params, bool* pickRecipient) {
    using Mode = QMBRComposeRequest::Mode;
    QMBRComposeRequest request;
    const std::string mode = composeParam(params, "mode");
    if (pickRecipient) *pickRecipient = false;
    if (mode.empty() || mode == "new") {
        request.mode = Mode::New;
    } else if (mode == "reply") {
        request.mode = Mode::Reply;
    } else if (mode == "quote") {
        request.mode = Mode::Quote;
    } else if (mode == "edit") {
        request.mode = Mode::Edit;
    } else if (mode == "dm") {
        request.mode = Mode::DM;
    } else if (mode == "dm_picker") {
        request.mode = Mode::New;
        if (pickRecipient) *pickRecipient = true;
    } else {
        return std::nullopt;
    }
    // For a reply "@ann " ends up as "@ann"; in the other modes trailing blanks are kept.
    request.text = composeParam(params, "text");
    // The compose state puts its own blank after the names a reply answers.
    if (request.mode == Mode::Reply)
        while (!request.text.empty() && request.text.back() == ' ') request.text.pop_back();
    if (params.isDictionary() && params.contains("message")) request.message = params["message"].getObject<QMBRMessage>();
    request.screenName = composeParam(params, "screen_name");
    request.quoteLink = composeParam(params, "quote_link");
    request.accountId = composeParam(params, "account_id");
    return request;
}

void corvanaRegisterComposeScreen() {
    CorvanaScreenFactory::registerMaker("compose", [](const kit::Value& params) -> std::shared_ptr<kit::ViewController> {
        bool pickRecipient = false;
        auto request = corvanaComposeRequestFromParams(params, &pickRecipient);
        if (!request) {
            kit::log::error("compose", "no composer for the mode \"" + composeParam(params, "mode") + "\"");
            return nullptr;
        }
        auto screen = makeComposeScreen(*request);
        // The request has to reach the composer inside the navigation controller, not the
        // container. If either cast fails, composer is null and the screen is still returned, only
        // without the recipient picker.
        if (pickRecipient) {
            auto navigation = std::dynamic_pointer_cast<kit::NavigationController>(screen);
            if (auto composer = navigation ? std::dynamic_pointer_cast<QMBRTweetPostViewController>(
                                                 navigation->topViewController())
                                           : nullptr)
                QMBRTweetPostViewController::pickRecipientOnAppearance(composer);
        }
        return screen;
    });
    // The composer over the shared compose state as it stands (the draft kept between openings), from
    // a screen that does not prepare one of its own; a "text" replaces the draft's text first.
    CorvanaScreenFactory::registerOpener("compose.draft", [](kit::ViewController& from, const kit::Value& params) {
        // Tested with contains rather than read through composeParam, so an explicit empty "text"
        // empties the draft while a missing one leaves it alone.
        if (params.isDictionary() && params.contains("text"))
            QMBRTwitterPost::shardInstance()->updateText(params["text"].toString());
        return std::static_pointer_cast<kit::ViewController>(QMBRTweetPostViewController::present(from.shared_from_this()));
    });
    CorvanaScreenFactory::registerOpener("compose.row", [](kit::ViewController& from, const kit::Value& params) {
        auto state = QMBRTwitterPost::shardInstance();
        const std::string kind = composeParam(params, "kind");
        const std::string text = composeParam(params, "text");
        const auto message = params.contains("message") ? params["message"].getObject<QMBRMessage>() : nullptr;
        if (kind == "reply") {
            state->createReplyPostWithReplyMessage(text, message);
            // Only an explicit false turns this off; a missing key leaves whatever the call above
            // set up.
            if (params.contains("auto_populate") && !params["auto_populate"].toBool())
                state->setAutoPopulateReplyMetadata(false);
        } else if (kind == "dm") {
            state->createDMPostWithReplyMessage(text, message);
        } else if (kind == "retweet_comment") {
            // This kind works from "status_id" and the message; "text" plays no part in it.
            state->createRetweetWithCommentPostWithMessage(composeParam(params, "status_id"), message);
        } else {
            // A quote or a posted link starts a tweet of its own: nothing of an earlier reply stays.
            state->resetDM();
            state->setReplyMessage(nullptr);
            state->setAttachmentUrl("");
            state->updateText(text);
        }
        const bool withBuffer = params.contains("buffer") && params["buffer"].toBool();
        return std::static_pointer_cast<kit::ViewController>(
            QMBRTweetPostViewController::present(from.shared_from_this(), withBuffer, composeParam(params, "link")));
    });
}
