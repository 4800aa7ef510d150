#pragma once
// The compose text area's autocomplete: after "@" or "#" a bar of candidate screen names or tags
// slides over the toolbar, narrowed by each edit; a tap completes the word in the text. Users come
// from the account's contacts archive and the home timeline, tags from the stored hashtags and the
// home timeline.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/foundation/Token.h"

#include "kit/foundation/Text.h"
#include "kit/ui/ScrollView.h"

namespace kit {
class Button;
class Image;
class ImageView;
class Label;
class TextView;
class View;
}  // namespace kit
class QMBRIconContainer;
class QMBRTimeline;
class QMBRUser;

// The candidate strip: a sideways scroller whose ground is a picture repeated from the content's
// origin, so the texture travels with the candidates as they scroll.
class QMBRAutocompleteBar final : public kit::ScrollView {
public:
    static std::shared_ptr<QMBRAutocompleteBar> make(kit::Rect frame);
    std::string className() const override { return "QMBRAutocompleteBar"; }
    const std::shared_ptr<kit::Image>& patternImage() const { return m_pattern; }
    void setPatternImage(std::shared_ptr<kit::Image> image);
    void drawRect(kit::Context& context, kit::Rect rect) override;

private:
    std::shared_ptr<kit::Image> m_pattern;
};

class QMBRComposeAutocomplete final : public std::enable_shared_from_this<QMBRComposeAutocomplete> {
public:
    static constexpr const char* kRefreshFollowing = "refreshFollowing";
    static constexpr const char* kReloadText = "No contacts found, reload?";

    // What the home timeline offers: the users and the tags of its tweets.
    struct TimelineCandidates {
        std::vector<std::shared_ptr<QMBRUser>> users;
        std::vector<std::string> tags;
    };
    // The app installs the home timeline's source once it exists; none gives nothing.
    static void setTimelineSource(std::function<TimelineCandidates()> source);
    // The authors of a timeline's rows (and of the tweets they retweet or quote), in row order, and
    // the tags its screen found in them.
    static TimelineCandidates candidatesFromTimeline(std::vector<std::string> tags,
                                                     const std::shared_ptr<QMBRTimeline>& timeline);

    static std::shared_ptr<QMBRComposeAutocomplete> make(std::weak_ptr<kit::TextView> textView);

    // The toolbar the bar slides over.
    void setToolbar(std::weak_ptr<kit::View> toolbar) { m_toolbar = std::move(toolbar); }
    // The compose screen's contacts finder ("Find User...").
    void setFindUser(std::function<void()> find) { m_findUser = std::move(find); }
    // Whether the compose state is a new direct message (where "@" and "#" are plain characters).
    void setIsNewDirectMessage(std::function<bool()> f) { m_isNewDM = std::move(f); }

    // ---- Edit handling ----
    // Called for every edit of the text view before it happens (the edit is never refused).
    void textViewShouldChangeTextInRangeReplacementText(const std::string& replacement);
    void beginAutocomplete(bool hashtags);
    void showReloadBar();
    void removeAc();

    // ---- Pools ----
    void reloadAutocomplete();
    void loadArchive();
    void loadHashArchive();
    void setUsers(std::vector<std::shared_ptr<QMBRUser>> users);
    void setHash(std::vector<std::string> tags) { m_hash = std::move(tags); }
    const std::vector<std::shared_ptr<QMBRUser>>& users() const { return m_users; }
    const std::vector<std::string>& hash() const { return m_hash; }
    static std::vector<std::shared_ptr<QMBRUser>> removeDuplicateUsersInArray(
        const std::vector<std::shared_ptr<QMBRUser>>& users);

    // ---- Matching ----
    void filterContentForUser(const std::string& search);
    void filterContentForHash(const std::string& search);
    const std::vector<std::shared_ptr<QMBRUser>>& filteredUsers() const { return m_filteredUsers; }
    const std::vector<std::string>& filteredHash() const { return m_filteredHash; }

    // ---- Picking ----
    // The text after completing the word that `marker` began before the cursor (or inserting at
    // the cursor when none did) with marker + word + " ", and the cursor after it.
    struct Completion {
        std::string text;
        kit::utf16::Range cursor;
    };
    static Completion complete(const std::string& text, kit::utf16::Range cursor, char marker, const std::string& word);
    void selectUser(const std::string& screenName);
    void selectHash(const std::string& tag);
    void refreshFollowing();

    bool acEnable() const { return m_acEnable; }
    bool acHashEnable() const { return m_acHashEnable; }
    const std::optional<std::string>& acSearch() const { return m_acSearch; }
    const std::shared_ptr<QMBRAutocompleteBar>& autoCompeteView() const { return m_bar; }

private:
    explicit QMBRComposeAutocomplete(std::weak_ptr<kit::TextView> textView) : m_textView(std::move(textView)) {}
    struct Keys {
        std::string screenName, name;  // ASCII lower case; empty when the field is not ASCII
        bool asciiScreenName = true, asciiName = true;
    };
    // One candidate button of a bar. The bar keeps its buttons from one edit to the next and only
    // re-labels those whose candidate changed: rebuilding every button on each keystroke was the
    // bulk of the time an edit took.
    struct Candidate {
        std::shared_ptr<kit::Button> button;
        std::shared_ptr<kit::Label> label;
        std::shared_ptr<kit::ImageView> avatar;  // users only
        std::string value;                       // the screen name or tag it completes
        std::string imageUrl;
    };
    void endAutocomplete();
    void makeBar();
    void dropBar();
    // Leaves exactly `keep` in the bar, in this order (the bar's other subviews go).
    void setBarSubviews(const std::vector<std::shared_ptr<kit::View>>& keep);
    std::shared_ptr<kit::Button> refreshButton();
    Candidate makeUserCandidate(size_t slot);
    Candidate makeHashCandidate(size_t slot);
    void bindUser(Candidate& c, const QMBRUser& user);
    void showAvatar(const std::shared_ptr<QMBRIconContainer>& container);
    void rebuildUserBar();
    void rebuildHashBar();
    bool newDM() const { return m_isNewDM && m_isNewDM(); }

    std::weak_ptr<kit::TextView> m_textView;
    std::weak_ptr<kit::View> m_toolbar;
    std::function<void()> m_findUser;
    std::function<bool()> m_isNewDM;
    bool m_acEnable = false;
    bool m_acHashEnable = false;
    std::optional<std::string> m_acSearch;
    std::vector<std::shared_ptr<QMBRUser>> m_users;
    std::vector<Keys> m_keys;
    std::vector<std::shared_ptr<QMBRUser>> m_filteredUsers;
    std::vector<std::string> m_hash;
    std::vector<std::string> m_filteredHash;
    std::shared_ptr<QMBRAutocompleteBar> m_bar;
    std::vector<Candidate> m_userSlots;  // the i-th is the user bar's i-th candidate
    std::vector<Candidate> m_hashSlots;
    std::shared_ptr<kit::Button> m_refresh;
    std::shared_ptr<kit::Button> m_find;
    std::shared_ptr<kit::Image> m_defaultIcon;
    bool m_defaultIconLoaded = false;
    // Avatars asked for once each while the view lives; an arrival updates the buttons showing it.
    std::unordered_map<std::string, std::shared_ptr<QMBRIconContainer>> m_avatars;
    kit::Token m_avatarObserver;
};
