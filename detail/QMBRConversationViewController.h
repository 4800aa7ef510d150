#pragma once
// The two tweet-list screens around one tweet. "Conversation" shows the tweet, the tweets it answers
// (walked up one parent per request) and the replies two searches find; "Replies" lists the related
// results the service gives for one status id. Both keep their rows in a private timeline without an
// archive file, and neither has a refresh control. Main thread only.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/components/ProgressOverlay.h"
#include "kit/foundation/Token.h"
#include "timelines/QMBRTimelineViewController.h"

class QMBRMessage;

class QMBRConversationViewController : public QMBRTimelineViewController {
public:
    using Messages = std::vector<std::shared_ptr<QMBRMessage>>;

    static std::shared_ptr<QMBRConversationViewController> init();

    const std::shared_ptr<QMBRMessage>& rootMessage() const { return m_rootMessage; }
    void setRootMessage(std::shared_ptr<QMBRMessage> m) { m_rootMessage = std::move(m); }
    bool isModal() const { return m_isModal; }
    void setIsModal(bool v) { m_isModal = v; }
    bool showOriginalTweet() const { return m_showOriginalTweet; }
    void setShowOriginalTweet(bool v) { m_showOriginalTweet = v; }

    // The two reply searches for a root: its author's replies, and the author or anyone the text
    // mentions, in the order they are mentioned.
    static std::string repliesQuery(const std::string& screenName);
    static std::string mentionsQuery(const std::string& screenName, const std::string& text);
    // The search results that belong to the conversation of rootId, in their order: those that answer
    // a tweet of the chain, and the chain's own tweets.
    static std::vector<std::shared_ptr<QMBRMessage>> keepConversation(
        const std::string& rootId, const std::vector<std::shared_ptr<QMBRMessage>>& results);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setupTableView() override;

    // Walks up: each parent that arrives alone brings the request for its own parent.
    void timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline, const Client& client,
                                                 const Rows& insertedStatuses) override;

    void closeButtonPushed();

    // ---- Story ----
    // The Action button: the "Create story" sheet ("Tweet Story", "Email Story", "Cancel").
    void postButton();
    // Turns the rows, oldest first, into a story on the story service; its address then goes into
    // a new tweet, or into an e-mail, as emailStory says.
    void createConversation();
    bool emailStory() const { return m_emailStory; }
    void setEmailStory(bool v) { m_emailStory = v; }
    // The overlay of story creation, once made.
    const std::shared_ptr<kit::ProgressOverlay>& hudoverlay() const { return m_hudoverlay; }
    // The story's e-mail as a mailto address: "@" + title as the subject, the address as the body.
    static std::string storyMailtoLink(const std::string& permalink, const std::string& title);
    // The story service's answer: its address and title; nullopt when the answer has no address.
    struct Story {
        std::string permalink, title;
    };
    static std::optional<Story> readStory(const std::string& reply);

private:
    class StoryAnswer;
    void storyCreated(const std::string& reply);
    void storyFailed();
    void showStoryOverlay(const std::string& text);
    void hideStoryOverlayAfter(double seconds);
    void loadConversation(const std::string& statusId);
    void loadSearch(const std::string& query, const std::string& statusId);
    // A reply search's results, kept to the conversation and merged into the timeline.
    void searchAnswered(const Messages& results);

    std::shared_ptr<QMBRMessage> m_rootMessage;
    bool m_isModal = false;
    bool m_showOriginalTweet = true;
    std::set<std::string> m_awaitedParents;  // walk-up requests in flight
    bool m_loaded = false;
    bool m_emailStory = false;
    std::shared_ptr<kit::ProgressOverlay> m_hudoverlay;
    kit::Token m_hudHide;
};

class QMBRRelatedTweetsViewController : public QMBRTimelineViewController {
public:
    static std::shared_ptr<QMBRRelatedTweetsViewController> initWithStatusId(const std::string& statusId);

    const std::string& statusId() const { return m_statusId; }

    void viewWillAppear(bool animated) override;
    void timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) override;
    void timelineRequestForPageSince_idMax_id(QMBRTimeline& t, int32_t page, const std::string& sinceId,
                                              const std::string& maxId) override;

private:
    void makePrivateTimeline();
    std::string m_statusId;
};

// Registers the "conversation.tweet" and "replies" screen kinds (message / status_id).
void corvanaRegisterDetailListScreens();
