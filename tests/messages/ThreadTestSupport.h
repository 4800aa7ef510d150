/*
 * Supplies direct messages built from a few strings and a thread screen running over them. A test
 * merges rows with receive() and sendRows(), then calls open(), which puts a new thread above the
 * conversation list in a new window. The inbox, sent and list screens are shared by all threads a
 * test opens, so rows merged once appear in each of them. Rows must be merged before open() if the
 * thread is to contain them when it is built.
 */
#pragma once
// A thread screen over hand-made received and sent rows, against the fake Twitter of the
// signed-in fixture (account "me"), in a navigation controller in a window.
#include "kit/graphics/Image.h"
#include "kit/testing/ViewDriver.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"
#include "messages/DMModelData.h"
#include "tests/messages/MessagesTestSupport.h"

namespace corvana::testing {

// The id does triple duty: it names the message, fills in the default text and is added in seconds
// to a fixed base time. "30" therefore reads "message 30" and is 20 seconds newer than "10". Ids
// must be numeric, since atof turns other text into 0.
inline std::shared_ptr<QMBRMessage> dmFrom(const std::string& id, const std::string& from, const std::string& to,
                                           const std::string& text = {}) {
    auto m = message(id, from, text.empty() ? "message " + id : text);
    if (!text.empty()) m->setText(text);
    m->setScreenNameRecipient(to);
    m->setReplyType(1);
    // 42 matches the default partner id of open(), so ann's rows and her thread agree; every other
    // sender gets 7.
    m->setUserId(from == "ann" ? 42 : 7);
    m->setTimestamp(kit::Date(1767225600.0 + std::atof(id.c_str())));
    return m;
}

class ThreadTest : public TimelineScreenTest {
protected:
    ThreadTest() {
        QMBRAccount::sharedInstance().setScreenName(SignedInFixture::kScreenName);
        CorvanaScreenFactory::reset();
        kit::UserDefaults::standardUserDefaults().setBool(true, "tlTracker");
        inbox = QMBRDMInboxViewController::init();
        sent = QMBRDMSentViewController::init();
        // The list is built over the other two screens, so it has to come last.
        list = QMBRDMCombinedViewController::init(inbox, sent);
    }
    ~ThreadTest() override {
        // A test that never calls open() has no window. Otherwise the screens are detached first,
        // then running requests finish and their results are delivered, and only then are the
        // shared objects reset, so no late callback meets a reset account.
        if (window) window->setRootViewController(nullptr);
        settle();
        waitForIdleClients();
        settle();
        CorvanaScreenFactory::reset();
        QMBRAccount::resetSharedInstance();
    }

    void receive(std::vector<std::shared_ptr<QMBRMessage>> rows) { inbox->timeline()->mergePage(rows); settle(); }
    void sendRows(std::vector<std::shared_ptr<QMBRMessage>> rows) { sent->timeline()->mergePage(rows); settle(); }

    // The thread for a partner, pushed above the list in a window.
    std::shared_ptr<QMBRDMThreadViewController> open(const std::string& partner, int64_t id = 42) {
        auto t = QMBRDMThreadViewController::messagesViewController();
        t->setPassedUser(partner);
        t->setPassedUserId(id);
        // Partner, id and source screens are all set before the push, because the thread needs
        // them when its view loads.
        t->setMessageScreens(inbox, sent, list);
        // The list is the root, so popping the thread brings the list back.
        nav = kit::NavigationController::initWithRootViewController(list);
        window = kit::Window::make({0, 0, 1024, 768});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        settle();
        nav->pushViewController(t, false);
        settle();
        return t;
    }
    // Media items have no text to compare, so a fixed "[media]" marks their place and the order
    // stays visible.
    static std::vector<std::string> texts(const QMBRDMThreadViewController& t) {
        std::vector<std::string> out;
        for (const auto& item : t.data()->messages()) out.push_back(item->isMediaMessage() ? "[media]" : item->textValue);
        return out;
    }
    void typeAndSend(const std::shared_ptr<QMBRDMThreadViewController>& t, const std::string& text) {
        ASSERT_TRUE(kit::testing::type(*t->inputField(), text));
        // Tapping a disabled button would send nothing, so the test stops here with a clear cause.
        ASSERT_TRUE(t->sendButton()->isEnabled());
        ASSERT_TRUE(kit::testing::tap(*t->sendButton()));
    }
    static std::string eventReply() {
        // The time is in milliseconds and equals the base time used by dmFrom().
        return R"({"event":{"type":"message_create","id":"9000","created_timestamp":"1767225600000","message_create":{"target":{"recipient_id":"42"},"sender_id":"1","message_data":{"text":"hi"}}}})";
    }

    std::shared_ptr<QMBRDMInboxViewController> inbox;
    std::shared_ptr<QMBRDMSentViewController> sent;
    std::shared_ptr<QMBRDMCombinedViewController> list;
};

}  // namespace corvana::testing
