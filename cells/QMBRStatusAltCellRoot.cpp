// The row actions every tweet list shares. They reach the screens of other subsystems through the
// route table: the share sheet, the tweet's conversation, the direct-message thread and the
// composer.
#include "cells/QMBRStatusAltCellRoot.h"

#include "cells/PreviewImageCache.h"
#include "cells/QMBRStatusAltCell.h"
#include "cells/QMBRStatusAltCellView.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ViewController.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "services/CorvanaScreenFactory.h"
#include "services/CorvanaSectionsService.h"

namespace {

// The sheet hangs from the row's content view, the part of the row the user pressed.
void anchorAt(kit::Value::Dictionary& params, QMBRStatusAltCell& cell) {
    std::shared_ptr<kit::View> anchor = cell.statusContentView();
    if (!anchor) anchor = std::static_pointer_cast<kit::View>(cell.shared_from_this());
    params["view"] = kit::Value::object(anchor);
    params["rect"] = kit::Value::object(std::make_shared<const kit::Rect>(anchor->bounds()));
}

// Presents the share sheet on a later turn, so the menu that asked for it has gone; by then the
// screen may have gone too.
void presentShareLater(std::weak_ptr<kit::ViewController> screen, kit::Value::Dictionary params) {
    kit::RunLoop::main().post([screen = std::move(screen), params = std::move(params)] {
        if (auto s = screen.lock()) CorvanaScreenFactory::present(*s, "share", kit::Value(params));
    });
}

}  // namespace

void QMBRStatusAltCellRoot::statusCellMenuShare(QMBRStatusAltCell& cell) {
    auto screen = statusCellScreen();
    if (!screen || !cell.status() || !cell.status()->message()) return;
    normalScreenTimeline();
    const auto items = cell.shareItems();
    kit::Value::Dictionary params{{"text", kit::Value(items.text)}};
    if (items.url) params["url"] = kit::Value(*items.url);
    params["subject"] = kit::Value("@" + cell.shownTweet()->screenName());
    anchorAt(params, cell);
    std::weak_ptr<kit::ViewController> weak = screen;
    const auto media = cell.status()->message()->media();
    if (media.empty()) {
        presentShareLater(std::move(weak), std::move(params));
        return;
    }
    // The first picture goes along at its large size; the text and link are shared without it when
    // it cannot be fetched.
    PreviewImageCache::sharedInstance()->loadImage(
        media.front() + ":large", [weak = std::move(weak), params](std::shared_ptr<kit::Image> image, bool) mutable {
            if (image) params["image"] = kit::Value::object(image);
            presentShareLater(std::move(weak), std::move(params));
        });
}

void QMBRStatusAltCellRoot::statusCellShareLink(QMBRStatusAltCell& cell, const std::string& link) {
    auto screen = statusCellScreen();
    if (!screen || link.empty()) return;
    kit::Value::Dictionary params{{"url", kit::Value(link)}, {"kind", kit::Value("link")}};
    anchorAt(params, cell);
    // The row has already waited for its menu to go; the sheet comes now.
    CorvanaScreenFactory::present(*screen, "share", kit::Value(std::move(params)));
}

void QMBRStatusAltCellRoot::statusCellViewConversation(const std::shared_ptr<QMBRMessage>& message) {
    auto screen = statusCellScreen();
    if (!screen || !message) return;
    kit::Value::Dictionary params{{"message", kit::Value::object(message)}};
    CorvanaScreenFactory::push(*screen, "conversation.tweet", kit::Value(std::move(params)));
}

void QMBRStatusAltCellRoot::goToRetweeted(const std::string& statusId) {
    auto screen = statusCellScreen();
    if (!screen || statusId.empty()) return;
    kit::Value::Dictionary params{{"kind", kit::Value("retweeters")}, {"status_id", kit::Value(statusId)}};
    CorvanaScreenFactory::push(*screen, "users", kit::Value(std::move(params)));
}

void QMBRStatusAltCellRoot::statusCellOpenDMConversation(const std::string& screenName, int64_t userId) {
    auto screen = statusCellScreen();
    if (!screen || screenName.empty()) return;
    kit::Value::Dictionary params{{"screen_name", kit::Value(screenName)}, {"user_id", kit::Value(userId)}};
    CorvanaScreenFactory::push(*screen, "conversation", kit::Value(std::move(params)));
}

void QMBRStatusAltCellRoot::statusCellCompose(const QMBRStatusAltCellCompose& request) {
    std::shared_ptr<kit::ViewController> from = statusCellScreen();
    if (!from) return;
    if (request.overSectionContainer) {
        auto sections = CorvanaSectionsService::shared();
        if (auto container = sections ? sections->barController() : nullptr) from = container;
    }
    using Kind = QMBRStatusAltCellCompose::Kind;
    const char* kind = "text";
    switch (request.kind) {
    case Kind::Text: kind = "text"; break;
    case Kind::Reply: kind = "reply"; break;
    case Kind::DirectMessage: kind = "dm"; break;
    case Kind::RetweetWithComment: kind = "retweet_comment"; break;
    }
    kit::Value::Dictionary params{{"kind", kit::Value(kind)},
                                  {"text", kit::Value(request.text)},
                                  {"status_id", kit::Value(request.statusId)},
                                  {"link", kit::Value(request.link)},
                                  {"auto_populate", kit::Value(request.autoPopulateReplyMetadata)},
                                  {"buffer", kit::Value(request.withBuffer)}};
    if (request.message) params["message"] = kit::Value::object(request.message);
    CorvanaScreenFactory::present(*from, "compose.row", kit::Value(std::move(params)));
}
