#pragma once
// The users and relationships client (pool type 4): profiles, user search, follower and friend pages,
// lookups, suggestions, list members, blocks, mutes, spam reports, friendships, profile edits, pending
// follower requests, retweeters, and the recent followers and likes kept by Corvana's profile server.
//
// A screen borrows one with idleClientWithType<QMBRTwitterUserClient>(), sets itself as delegate
// and calls one request method; the client reads the reply, calls one delegate method and gives
// itself back to the pool.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "net/QMBROAuthClient.h"
#include "net/QMBRServiceError.h"

class QMBRTwitterUserClient;
class QMBRUser;
class QMBRSuggestedCategory;

class QMBRTwitterUserClientDelegate {
public:
    enum class Optional { SucceededWithIdList, SucceededWithDictionary };

    virtual ~QMBRTwitterUserClientDelegate() = default;
    // Every successful reply except the retweeters and relationship replies. The delegate reads users,
    // categories, cursors, returnText and the marker flags from the client.
    virtual void twitterUserClientSucceeded(QMBRTwitterUserClient& client) = 0;
    // Transfer failure, a status other than 200 (returnText "403" after a refusal), or an unusable
    // recent-followers reply.
    virtual void twitterUserClientFailed(QMBRTwitterUserClient& client) = 0;
    // Optional: the retweeters reply's numeric ids, as the reply holds them.
    virtual void twitterUserClientSucceededWithIdList(QMBRTwitterUserClient&, const kit::Value& /*ids*/) {}
    // Optional: the relationship reply's "relationship" object.
    virtual void twitterUserClientSucceededWithDictionary(QMBRTwitterUserClient&, const kit::Value& /*relationship*/) {}
    // Which optional methods this delegate implements; a reply meant for one it lacks delivers nothing.
    virtual bool respondsTo(Optional) const { return false; }
};

class QMBRTwitterUserClient : public QMBROAuthClient {
public:
    // The pool lends this class for this type (QMBRHttpClientPool::idleClientWithType<QMBRTwitterUserClient>()).
    static constexpr QMBRHttpClientType kPoolType = 4;
    // Forgets the delegate and the request flags when the client goes back to the pool.
    void prepareForReuse() override;
    std::string className() const override { return "QMBRTwitterUserClient"; }

    // Held with ownership until replaced or the client is destroyed, so an idle pooled client keeps
    // its last delegate alive.
    const std::shared_ptr<QMBRTwitterUserClientDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<QMBRTwitterUserClientDelegate> d) { m_delegate = std::move(d); }

    // The user default "proxyTwitter" followed by "/" when it is set and not empty, else the Twitter
    // REST API root ending in "/1.1/".
    static std::string URLForTwitterWithAccount();
    // Deployment setting "corvana.profileBase": Corvana's profile server, no trailing "/".
    static std::string profileServerBase();

    // ---- Results of the last reply ----
    const std::vector<std::shared_ptr<QMBRUser>>& users() const { return m_users; }
    const std::vector<std::shared_ptr<QMBRSuggestedCategory>>& categories() const { return m_categories; }
    // The cursors of the last reply that carried them while this client was lent out; empty for a
    // client just borrowed from the pool.
    const std::string& nextCursor() const { return m_nextCursor; }
    const std::string& previousCursor() const { return m_previousCursor; }
    // "403" after a refusal, "RTChanged" after a retweet-setting change, the body of an unrecognised
    // reply, empty after a read reply.
    const std::string& returnText() const { return m_returnText; }
    // What the service said when it refused the last request (an error status, or an error body at
    // status 200); nothing after a success. Failure callbacks show its message where there is one.
    const std::optional<QMBRServiceError>& serviceError() const { return m_serviceError; }
    // For a failure callback: what to tell the user, in the service's words where it gave some (a spent
    // rate limit with the time it resets), else `fallback` (a lost connection, a bare error page).
    std::string failureText(const std::string& fallback) const;

    bool similarUsers() const { return m_similarUsers; }
    void setSimilarUsers(bool v) { m_similarUsers = v; }
    bool incoming() const { return m_incoming; }
    void setIncoming(bool v) { m_incoming = v; }
    bool isFollowing() const { return m_isFollowing; }
    void setIsFollowing(bool v) { m_isFollowing = v; }

    // ---- Requests ----
    void getUserInfo(const std::string& screenName);
    void getUserInfoForScreenName(const std::string& screenName);
    // The value goes in screen_name, as the service's older form of this request took either.
    void getUserInfoForUserId(const std::string& value);
    void getUsersWithQuery(const std::string& query, int32_t page);
    void getFollowersWithScreenNamePage(const std::string& screenName, int32_t page);
    void getFollowersWithScreenNameCursor(const std::string& screenName, const std::string& cursor);
    void getFollowingsWithScreenNamePage(const std::string& screenName, int32_t page);
    void getFollowingsWithScreenNameCursor(const std::string& screenName, const std::string& cursor);
    void getRetweetsOfStatusId(const std::string& statusId, const std::string& cursor);
    // A comma list of names, as the caller gives it.
    void lookupUsersByScreenName(const std::string& screenNames);
    void getFollowingsWithList(const std::string& userIds);
    void getFollowersWithList(const std::string& userIds);
    void getMySuggestedUsers(const std::string& cursor);
    void getSimilarUsers(const std::string& screenName, int32_t count);
    void getSimilarUsers(const std::string& screenName) { getSimilarUsers(screenName, 20); }
    // The list belongs to the current account; the first argument is not used.
    void getListMembers(const std::string& ignored, const std::string& listId, const std::string& cursor);
    void getListSubscribers(const std::string& ignored, const std::string& listId, const std::string& cursor);
    // Both post "blockUser" ({"screenName": name}) once the service has done it, so the lists drop
    // the user's rows only then; a refusal goes to the delegate's failure like any other.
    void createBlockWithScreenName(const std::string& screenName);
    void reportSpamWithScreenName(const std::string& screenName);
    void destroyBlockWithScreenName(const std::string& screenName);
    void changeRetweet(bool on, const std::string& screenName);
    void createFriendShipWithScreenName(const std::string& screenName);
    void destroyFriendShipWithScreenName(const std::string& screenName);
    // The relationship of source b to target a.
    void getFriendShipsWithScreenName(const std::string& a, const std::string& b);
    void createMuteWithScreenName(const std::string& screenName);
    void destroyMuteWithScreenName(const std::string& screenName);
    void getMutesWithCursor(const std::string& cursor);
    void getBlocksWithCursor(const std::string& cursor);
    void getBlocksWithPage(int32_t page);
    void getSuggestedUserCategories();
    void getSuggestedUsers(const std::string& slug);
    void getFollowerRequests();
    // The caller's ready form body, sent unchanged.
    void updateLocation(const std::string& body);
    void updateProfile(const std::string& name, const std::string& url, const std::string& location,
                       const std::string& description);
    void updateProfileName(const std::string& value);
    void updateProfileWebsite(const std::string& value);
    void updateProfileLocation(const std::string& value);
    void updateProfileDescription(const std::string& value);
    void getRecentFollowers(const std::string& screenName);
    void getRecentFavorites(const std::string& screenName);

    static constexpr const char* kBlockUserNotification = "blockUser";

protected:
    void requestSucceeded() override;
    void requestFailed(const std::optional<kit::UrlError>& error) override;

private:
    struct Flags {
        bool suggestedCategory = false, similarUsers = false, followingList = false, relationShip = false,
             customJSON = false, incoming = false;
    };
    // Every request starts by choosing its reply mode.
    void setFlags(Flags flags);
    void get(const std::string& pathAndQuery);
    void post(const std::string& path, const std::string& body);
    void postBlockUser(const std::string& screenName);
    void readJson(const std::string& body);
    void readRecentUsers(const std::string& body);
    void succeeded();
    void failed();

    std::shared_ptr<QMBRTwitterUserClientDelegate> m_delegate;
    std::vector<std::shared_ptr<QMBRUser>> m_users;
    std::vector<std::shared_ptr<QMBRSuggestedCategory>> m_categories;
    std::string m_nextCursor, m_previousCursor, m_returnText;
    std::optional<QMBRServiceError> m_serviceError;
    int32_t m_failedStatus = 0;     // the status of the refusal being reported; 0 for a lost connection
    std::string m_blockOnSuccess;  // the user a block or spam report in flight is about
    bool m_suggestedCategory = false, m_similarUsers = false, m_followingList = false, m_relationShip = false,
         m_customJSON = false, m_incoming = false, m_isFollowing = false;
};
