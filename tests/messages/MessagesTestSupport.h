/*
 * Runs direct-message screens against a service inside the test process and lets a test compare
 * both ends. loadAll() builds the two timelines and the list over them, and must run before a test
 * uses inbox, sent or list, which are null until then. ids() reads what a timeline shows and
 * serviceMessages() queries the service's own store, both as strings, so the results can be
 * compared directly. multipartParts() and fieldOf() do the same job for uploads, turning a
 * recorded request back into its fields.
 */
#pragma once
// What the direct-message tests share: the sandbox in the test process with alice signed in, the
// received and sent timelines and the conversation list as the Messages section makes them, and a
// reader of multipart bodies for the upload requests.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/NotificationCenter.h"
#include "messages/QMBRDMCombinedViewController.h"
#include "messages/QMBRDMInboxViewController.h"
#include "messages/QMBRDMSentViewController.h"
#include "messages/QMBRDMThreadViewController.h"
#include "messages/QMBRDirectMessageViewController.h"
#include "kit/ui/SegmentedControl.h"
#include "model/QMBRCache.h"
#include "net/QMBRIconRepository.h"
#include "net/QMBROAuthConsumer.h"
#include "tests/timelines/TimelineScreenTestSupport.h"
#include "tests/support/InProcessSandbox.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"

namespace corvana::testing {

// One part of a body; filename and contentType stay empty when the part's headers lack them, and
// an empty filename marks a plain field for fieldOf().
struct MultipartPart {
    std::string name, filename, contentType, data;
};

// The parts of a multipart/form-data body, in order.
inline std::vector<MultipartPart> multipartParts(const RecordedRequest& request) {
    // Walks from delimiter to delimiter. A request without a boundary gives an empty list, and a
    // body cut short gives the parts completed before the cut.
    std::vector<MultipartPart> out;
    const std::string type = request.header("Content-Type").value_or("");
    const size_t b = type.find("boundary=");
    if (b == std::string::npos) return out;
    // Skips the 9 characters of "boundary=" and takes the rest of the header, so the boundary must
    // be unquoted and the last parameter.
    const std::string delimiter = "--" + type.substr(b + 9);
    const std::string& body = request.body;
    size_t pos = body.find(delimiter);
    while (pos != std::string::npos) {
        pos += delimiter.size();
        // The delimiter that closes the body is followed by two dashes instead of a line break.
        if (body.compare(pos, 2, "--") == 0) break;
        pos += 2;  // CRLF
        const size_t headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos) break;
        const std::string head = body.substr(pos, headEnd - pos);
        // The line break before a delimiter belongs to the delimiter, so it is part of the search
        // and stays out of the data; binary content keeps its own trailing bytes.
        const size_t next = body.find("\r\n" + delimiter, headEnd + 4);
        if (next == std::string::npos) break;
        MultipartPart part;
        part.data = body.substr(headEnd + 4, next - headEnd - 4);
        // Takes the first match in the part's headers. The text name=" also occurs inside
        // filename=", so the name has to come first, as in name="media"; filename="a.gif".
        auto field = [&head](const std::string& key) {
            const size_t at = head.find(key + "=\"");
            if (at == std::string::npos) return std::string();
            const size_t start = at + key.size() + 2;
            return head.substr(start, head.find('"', start) - start);
        };
        part.name = field("name");
        part.filename = field("filename");
        // The value starts 14 characters on, after "Content-Type: ". When it is the last header no
        // line break follows, because head stops before the blank line, and the rest of head is
        // taken.
        if (size_t ct = head.find("Content-Type: "); ct != std::string::npos) {
            part.contentType = head.substr(ct + 14, head.find("\r\n", ct) == std::string::npos
                                                        ? std::string::npos
                                                        : head.find("\r\n", ct) - ct - 14);
        }
        out.push_back(std::move(part));
        // Steps over the line break only, so pos stands on the delimiter as the loop expects.
        pos = next + 2;
    }
    return out;
}

// Runs the main loop until no pooled client is busy, so no request outlives its test.
inline void waitForIdleClients() { corvana::testing::InProcessSandbox::waitForIdleClients(); }

// Skips file parts, even under the same name. A missing field and an empty one both give an empty
// string.
inline std::string fieldOf(const std::vector<MultipartPart>& parts, const std::string& name) {
    for (const auto& p : parts)
        if (p.name == name && p.filename.empty()) return p.data;
    return {};
}

class MessagesOnSandbox : public TimelineScreenTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sandbox.start()) << m_sandbox.error();
        alice = m_sandbox.signIn("alice").userId;
        auto& d = kit::UserDefaults::standardUserDefaults();
        d.setObject(kit::Value(std::string("alice")), "userId");
        d.setObject(kit::Value(std::string("1")), "accountId");
        d.setBool(true, "tlTracker");
        CorvanaScreenFactory::reset();
    }
    void TearDown() override {
        // The screens leave the window first, then requests still running are waited out, and only
        // then does the sandbox stop, so no client is left talking to a stopped service.
        if (window) window->setRootViewController(nullptr);
        settle();
        QMBRIconRepository::resetInstance();
        waitForIdleClients();
        settle();
        m_sandbox.stop();
        // These objects are shared across tests, so the signed-in state must not outlast this one.
        CorvanaScreenFactory::reset();
        QMBROAuthConsumer::resetSharedInstance();
        QMBRAccount::resetSharedInstance();
        kit::deployment::clearOverrides();
    }

    // The received and sent timelines loaded from the sandbox, and the list over them on screen.
    void loadAll() {
        inbox = QMBRDMInboxViewController::init();
        sent = QMBRDMSentViewController::init();
        list = QMBRDMCombinedViewController::init(inbox, sent);
        show(list);
        list->pulldownRefresh();
        // Needs at least one received and one sent message for alice in the sandbox; with either
        // timeline empty the wait fails.
        ASSERT_TRUE(waitFor([&] {
            return inbox->timeline()->count() > 0 && sent->timeline()->count() > 0 &&
                   !inbox->timeline()->isClientActive() && !sent->timeline()->isClientActive();
        }));
    }
    // Ids of a user's live messages as the service holds them, newest first.
    std::vector<std::string> serviceMessages(const char* column, int64_t user) {
        std::vector<std::string> out;
        // A column name cannot be a bound parameter, so it is joined into the text and must be a
        // column of dms, such as sender or recipient; the user id is bound.
        for (const auto& row : m_sandbox->store().rows(std::string("SELECT id FROM dms WHERE deleted = 0 AND ") + column +
                                                           " = ? ORDER BY id DESC",
                                                       {user})) {
            out.push_back(row[0]);
        }
        return out;
    }
    static std::vector<std::string> ids(const std::shared_ptr<QMBRTimeline>& t) {
        std::vector<std::string> out;
        for (const auto& r : t->timeline()) out.push_back(r->message()->statusId());
        return out;
    }

    corvana::testing::InProcessSandbox m_sandbox;
    int64_t alice = 0;
    std::shared_ptr<QMBRDMInboxViewController> inbox;
    std::shared_ptr<QMBRDMSentViewController> sent;
    std::shared_ptr<QMBRDMCombinedViewController> list;
};

}  // namespace corvana::testing
