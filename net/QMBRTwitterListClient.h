#pragma once
// The Twitter lists client (pool type 6): pages of the lists a user owns, subscribes to or belongs to,
// whether the signed-in user subscribes to a list, subscribing, creating and deleting lists, and adding
// and removing members. Replies become QMBRList records and a short answer text for one delegate.
//
// A screen borrows one with idleClientWithType<QMBRTwitterListClient>(), sets itself as delegate and
// calls one operation; the client reads the reply, calls one delegate method and gives itself back.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/QMBROAuthClient.h"
#include "net/QMBRServiceError.h"

class QMBRList;
class QMBRTwitterListClient;

class QMBRTwitterListClientDelegate {
public:
    virtual ~QMBRTwitterListClientDelegate() = default;
    // A reply was read: lists, cursors and returnText hold its result.
    virtual void twitterListClientSucceeded(QMBRTwitterListClient& client) = 0;
    // No usable reply: a transfer failure, a status other than 200 (or 404 to the subscriber check),
    // a refusal in a 200 reply, or a body that is neither XML nor JSON.
    virtual void twitterListClientFailed(QMBRTwitterListClient& client) = 0;
};

class QMBRTwitterListClient : public QMBROAuthClient {
public:
    // The pool lends this class for this type (QMBRHttpClientPool::idleClientWithType<QMBRTwitterListClient>()).
    static constexpr QMBRHttpClientType kPoolType = 6;
    std::string className() const override { return "QMBRTwitterListClient"; }

    static constexpr const char* kSubscribed = "SUB";
    static constexpr const char* kNotSubscribed = "NOTSUB";
    // The answer to a change whose reply carries nothing to read (delete, member add and removal).
    static constexpr const char* kDontHide = "DONT HIDE";

    // Held with ownership until replaced, so a screen closed while its request runs still gets the
    // callback safely. Dropped when the client goes back to the pool.
    const std::shared_ptr<QMBRTwitterListClientDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<QMBRTwitterListClientDelegate> d) { m_delegate = std::move(d); }

    // The user default "proxyTwitter" followed by "/" when set and not empty, else the API root "/1.1/".
    static std::string URLForTwitterWithAccount();

    // ---- Results of the last reply ----
    const std::vector<std::shared_ptr<QMBRList>>& lists() const { return m_lists; }
    const std::string& nextCursor() const { return m_nextCursor; }
    const std::string& previousCursor() const { return m_previousCursor; }
    const std::string& returnText() const { return m_returnText; }
    // What the service said when it refused the last request (an error status, or an error body at
    // status 200); nothing after a success. Failure callbacks show its message where there is one.
    const std::optional<QMBRServiceError>& serviceError() const { return m_serviceError; }
    bool dontParse() const { return m_dontParse; }
    bool isLists() const { return m_isLists; }
    bool isInfo() const { return m_isInfo; }

    // ---- Operations (screen names, slugs, names and descriptions are percent-encoded; cursors and
    // ids go as given) ----
    void getListsWithScreenName(const std::string& screenName, const std::string& cursor);
    void getListsSubscribedWithScreenName(const std::string& screenName, const std::string& cursor);
    void getListMentionsWithScreenName(const std::string& screenName, const std::string& cursor);
    void listInfo(const std::string& ownerScreenName, const std::string& slug, const std::string& userId);
    void getSubscribedToListWithScreenName(const std::string& ownerScreenName, const std::string& slug,
                                           const std::string& userId);
    void subscribeToList(const std::string& ownerScreenName, const std::string& slug);
    void unsubscribeToList(const std::string& ownerScreenName, const std::string& slug);
    // The screen name is not sent: a list is always created for the signed-in account.
    void createListWithNameAndType(const std::string& name, const std::string& screenName, bool privateMode);
    // The description goes only when it is not empty.
    void createListWithNameAndTypeAndDescription(const std::string& name, const std::string& screenName,
                                                 bool privateMode, const std::string& description);
    void deleteListWithNameAndType(const std::string& slug, const std::string& ownerScreenName);
    // The two selectors of adding a member share their first keyword, so both keep all of theirs.
    void subscribeUserToListScreen_nameUserName(const std::string& slug, const std::string& ownerScreenName,
                                   const std::string& userName);
    void subscribeUserToListScreen_nameUserid(const std::string& slug, const std::string& ownerScreenName,
                                 const std::string& userId);
    // Names the list by id; the owner's screen name is not sent.
    void unsubscribeUserToList(const std::string& listId, const std::string& ownerScreenName, const std::string& userId);

    void prepareForReuse() override;

protected:
    void requestSucceeded() override;
    void requestFailed(const std::optional<kit::UrlError>& error) override;

private:
    enum class Mode { None, Lists, Info, DontParse };
    void start(Mode mode);
    void get(Mode mode, const std::string& pathAndQuery);
    void post(Mode mode, const std::string& path, const std::string& body);
    void setDontHide();
    void readJson();
    void failed();

    std::shared_ptr<QMBRTwitterListClientDelegate> m_delegate;
    std::vector<std::shared_ptr<QMBRList>> m_lists;
    std::string m_nextCursor, m_previousCursor, m_returnText;
    std::optional<QMBRServiceError> m_serviceError;
    bool m_dontParse = false, m_isLists = false, m_isInfo = false;
    bool m_isSubscriberCheck = false;  // the one request whose 404 means "not subscribed"
};
