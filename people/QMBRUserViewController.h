#pragma once
// The profile screen of one Twitter user: a header with banner, avatar, names, join line,
// relationship label and Follow button; a grouped table of details, counts, the newest tweets, a
// media grid, people and lists; a bottom bar of actions (reply, message, colour group, block menu,
// services); and the Mute/Unmute or Edit item in the navigation bar.
//
// The user shown is passedName when set, else the author of `message`, else the signed-in account.
// Main thread only, except the media-grid builder, which works on its own copy of the rows.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cells/QMBRPreviewable.h"
#include "cells/QMBRStatusAltCellRoot.h"
#include "kit/foundation/Token.h"
#include "kit/graphics/Color.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "net/QMBRTimelineDelegate.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRImageClient.h"
#include "net/QMBRTwitterUserClient.h"
#include "settings/YLColorPicker.h"

class QMBRMessage;
class QMBRUser;
class QMBRTimeline;
class QMBRProfileMediaGrid;
class PreviewImageView;
namespace kit {
class AlertController;
class BarButtonItem;
class GestureRecognizer;
class Image;
}  // namespace kit

// The screen's progress overlay: a dimmed box with a spinner and a line of text over the view.
class QMBRProfileOverlay : public kit::View {
public:
    QMBRProfileOverlay();
    std::string className() const override { return "QMBRProfileOverlay"; }
    void showInView(kit::View& view);
    void setText(const std::string& text);
    const std::string& text() const;
    // Removed at once, or after `delay` seconds of the run loop's clock.
    void dismiss();
    void dismissAfterDelay(double delay);
    bool isShown() const { return superview() != nullptr; }

private:
    std::shared_ptr<kit::Label> m_label;
    kit::Token m_pendingDismiss;
};

class QMBRUserViewController : public kit::ViewController,
                               public kit::TableViewDataSource,
                               public kit::TableViewDelegate,
                               public QMBRTwitterUserClientDelegate,
                               public QMBRTimelineDelegate,
                               public QMBRStatusAltCellRoot,
                               public QMBRImageClientDelegate,
                               public QMBRExternalServicesClientDelegate,
                               public YLColorPickerDelegate,
                               public QMBRPreviewable {
public:
    QMBRUserViewController();
    ~QMBRUserViewController() override;
    static std::shared_ptr<QMBRUserViewController> init();

    // ---- What the opener sets ----
    const std::string& passedName() const { return m_passedName; }
    void setPassedName(std::string name) { m_passedName = std::move(name); }
    const std::shared_ptr<QMBRMessage>& message() const { return m_message; }
    void setMessage(std::shared_ptr<QMBRMessage> m) { m_message = std::move(m); }
    bool peek() const { return m_peek; }
    void setPeek(bool p) { m_peek = p; }

    // ---- State ----
    const std::shared_ptr<QMBRUser>& userInfo() const { return m_userInfo; }
    const std::optional<std::string>& followsMessage() const { return m_followsMessage; }
    bool friendshipExists() const { return m_friendshipExists; }
    bool isBlocked() const { return m_isBlocked; }
    bool retweetsEnabled() const { return m_retweetsEnabled; }
    int32_t followRequests() const { return m_followRequests; }
    int32_t tracking() const { return m_tracking; }
    const std::shared_ptr<QMBRTimeline>& timeline() const { return m_timeline; }
    const std::shared_ptr<QMBRProfileMediaGrid>& mediaGrid() const { return m_mediaGrid; }
    const std::shared_ptr<kit::Image>& selectedPhoto() const { return m_selectedPhoto; }

    // The name the profile and statuses requests use.
    std::string chosenScreenName() const;
    // The shown user is the signed-in account (exact comparison).
    bool isOwnProfile() const;

    // ---- Views ----
    const std::shared_ptr<kit::TableView>& tv() const { return m_tv; }
    const std::shared_ptr<kit::View>& userView() const { return m_userView; }
    const std::shared_ptr<kit::ImageView>& iconview() const { return m_iconview; }
    const std::shared_ptr<PreviewImageView>& bannerview() const { return m_bannerview; }
    const std::shared_ptr<kit::ImageView>& backgroundView() const { return m_backgroundView; }
    const std::shared_ptr<kit::View>& errorView() const { return m_errorView; }
    const std::shared_ptr<kit::Label>& relationshipLabel() const { return m_relationshipLabel; }
    const std::shared_ptr<kit::Label>& textName() const { return m_textName; }
    const std::shared_ptr<kit::Label>& textScreenName() const { return m_textScreenName; }
    const std::shared_ptr<kit::Label>& userNumber() const { return m_userNumber; }
    const std::shared_ptr<kit::Button>& followMain() const { return m_followMain; }
    const std::shared_ptr<kit::ImageView>& badgeView() const { return m_badgeView; }
    const std::shared_ptr<kit::View>& buttons() const { return m_buttons; }
    const std::vector<std::shared_ptr<kit::Button>>& barButtons() const { return m_barButtons; }
    const std::shared_ptr<QMBRProfileOverlay>& overlay() const { return m_overlay; }
    // The colour type of the Follow button: 10 loading, 5 Unfollow, 3 Follow.
    int32_t followColorType() const { return m_followColorType; }

    // ---- Loading ----
    void getUserInfo();
    void reloadProfile() { getUserInfo(); }
    void loadPop() override;
    void checkPushTrack();
    void checkFollowsBack();
    void updateUserView();
    void setupUserView();
    void setupTableView();
    void addNavigationButtons();
    // The join line: "Joined \n<date>\nUser number <n>" under a day, else with the tweets a day.
    static std::string joinLine(const QMBRUser& user, kit::Date now);

    // ---- Actions ----
    void replyButtonAction();
    void dmButtonAction();
    void bannerButtonAction();
    void iconButtonAction();
    void friendshipButtonAction();
    void friendshipButtonActionLong(kit::GestureRecognizer& recognizer);
    void showServicesMenu(kit::View* sender);
    void colorButtonAction(kit::View* sender);
    void showBlockMenu(kit::View* sender);
    // Mutes the user (a sheet of lengths) or, while muted, unmutes at once.
    void muteUser();
    void muteUserLength(const std::string& screenName, const std::string& length);
    bool isUserMuffled() const;
    void muffleUser();
    void editMode();
    void switchToBrowserViewWithURL(const std::string& url);
    void switchToPictureViewWithURL(const std::string& url);
    // Picks a new avatar (own profile) through the desktop file chooser and uploads it.
    void uploadNewAvatar();
    // The picked file: images upload as the new avatar; anything else uploads nothing.
    void imagePickerDidFinishPicking(const std::string& path, const std::string& mimeType);
    void imagePickerDidCancel();
    // The colour picker's answers: Done with a colour (nullopt for Cancel), and Clear; each closes
    // the picker after storing.
    void colorPickerDidFinishWithColor(YLColorPicker& picker, const std::optional<kit::Color>& color) override;
    void colorPickerViewControllerCleared(YLColorPicker& picker) override;
    // What those store, without a picker.
    void colorPickerDidFinishWithColor(const std::optional<kit::Color>& color);
    void colorPickerViewControllerCleared();
    // The colour the picker starts with for the shown user: the stored one, else white.
    kit::Color currentUserColor() const;
    // The page addresses the Services menu opens.
    std::string twitterPageURL() const;
    std::string statisticsPageURL() const;

    // ---- kit::ViewController ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // ---- Table ----
    int64_t numberOfSectionsInTableView(kit::TableView&) override;
    int64_t tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) override;
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::string tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) override;
    std::string tableViewTitleForFooterInSection(kit::TableView&, int64_t section) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    bool implementsCommitEditingStyle() const override { return false; }
    kit::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override {
        return kit::TableViewCellEditingStyle::None;
    }
    void scrollViewDidScroll(kit::ScrollView&) override;
    // The title of a row (what the selection of section 0 reads).
    std::string rowTitle(const kit::IndexPath& indexPath) const;
    double cellHeightForIndex(int32_t index) const;
    // The add-to-list picker in a popover pointing at the selected row.
    void addToListFromRow(kit::TableView& table, const kit::IndexPath& p);

    // ---- Users client ----
    void twitterUserClientSucceeded(QMBRTwitterUserClient& client) override;
    void twitterUserClientFailed(QMBRTwitterUserClient& client) override;
    void twitterUserClientSucceededWithDictionary(QMBRTwitterUserClient& client, const kit::Value& relationship) override;
    bool respondsTo(Optional o) const override { return o == Optional::SucceededWithDictionary; }

    // ---- Timeline ----
    void timelineRequestForPageSince_id(QMBRTimeline& timeline, int32_t page, const std::string& sinceId) override;
    // The profile's tweets take no gaps, and the profile shows no loading state for a page.
    void timelineRequestForPageSince_idMax_id(QMBRTimeline&, int32_t, const std::string&, const std::string&) override {}
    void timelineClientBegin(QMBRTimeline&, const Client&) override {}
    void timelineClientEnd(QMBRTimeline&, const Client&) override {}
    void timelineClientSucceededInsertedStatuses(QMBRTimeline& timeline, const Client& client,
                                                 const Rows& insertedStatuses) override;
    // The Twitter client shows the failure itself; the tweets already shown stay.
    void timelineClientFailed(QMBRTimeline&, const Client&) override {}
    void timelineClientFailedWithError(QMBRTimeline&, const Client&, const std::string&) override {}

    // ---- Tweet rows ----
    void goToStatus(const std::shared_ptr<QMBRMessage>& message) override;
    void goToPageLinkImageView(const std::shared_ptr<QMBRMessage>& message, const std::string& link,
                               kit::View* imageView) override;
    // The profile has no full-screen reading mode to leave.
    void normalScreenTimeline() override {}
    std::shared_ptr<kit::ViewController> statusCellScreen() override { return shared_from_this(); }
    void goToUser(const std::shared_ptr<QMBRMessage>& message) override;
    void goToPage(const std::string& link);

    // ---- Upload and push-tracking clients ----
    void imageClientSucceededWithURL(QMBRImageClient& client, const std::string& url) override;
    void imageClientFailedWithError(QMBRImageClient& client, const std::string& message) override;
    void externalServicesClientSucceeded(QMBRExternalServicesClient& client) override;
    void externalServicesClientFailed(QMBRExternalServicesClient& client) override;

    // The maker's own accounts, shown with their own badge: the deployment setting
    // "corvana.makerAccounts" (a comma list).
    static std::vector<std::string> makerAccounts();

private:
    template <class T>
    std::shared_ptr<T> self() {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }
    std::shared_ptr<QMBRTwitterUserClient> borrowUserClient(bool withDelegate = true);
    void showAlert(const std::string& title, const std::string& message, bool popAfter);
    void popScreen();
    void setFollowButton(const std::string& title, const std::string& label, int32_t colorType, bool enabled);
    void setMuteItem();
    void setEditItem();
    void showRelationshipLabel();
    void presentSheet(const std::shared_ptr<kit::AlertController>& sheet, kit::View* sender);
    void followFromAccountAtIndex(size_t index);
    void applyFollow(const std::shared_ptr<QMBRTwitterUserClient>& client);
    void updateBannerForOffset(double y);
    std::shared_ptr<kit::TableViewCell> countCell(kit::TableView& table, const std::string& title, const std::string& count,
                                                  double dx, double w, double lw);

    // Opener
    std::string m_passedName;
    std::shared_ptr<QMBRMessage> m_message;
    bool m_peek = false;
    // State
    std::shared_ptr<QMBRUser> m_userInfo;
    std::optional<std::string> m_followsMessage;
    bool m_friendshipExists = false, m_isBlocked = false, m_retweetsEnabled = false;
    int32_t m_followRequests = 0;
    int32_t m_tracking = -1;
    int32_t m_followColorType = 10;
    // The user has a mute rule of this account: the bar item reads "Unmute".
    bool m_userMuted = false;
    std::shared_ptr<QMBRTimeline> m_timeline;
    std::shared_ptr<QMBRProfileMediaGrid> m_mediaGrid;
    std::shared_ptr<kit::Image> m_selectedPhoto;
    // Views
    std::shared_ptr<kit::TableView> m_tv;
    std::shared_ptr<kit::View> m_userView;
    std::shared_ptr<kit::ImageView> m_backgroundView;
    std::shared_ptr<PreviewImageView> m_bannerview;
    std::shared_ptr<kit::View> m_errorView;
    std::shared_ptr<kit::Label> m_relationshipLabel;
    std::shared_ptr<kit::ImageView> m_iconview;
    std::shared_ptr<kit::Label> m_textName, m_textScreenName, m_userNumber;
    std::shared_ptr<kit::Button> m_followMain;
    std::shared_ptr<kit::ImageView> m_badgeView;
    std::shared_ptr<kit::View> m_buttons;
    std::vector<std::shared_ptr<kit::Button>> m_barButtons;
    std::shared_ptr<QMBRProfileOverlay> m_overlay;
    std::shared_ptr<kit::GestureRecognizer> m_followLongPress;
    // Whether a tap on the avatar loads a picture from this generation (a newer profile replaces it).
    std::shared_ptr<int> m_iconGeneration = std::make_shared<int>(0);
};

// A profile screen for a screen name (or, when only an id is known, that id), as openers make it.
std::shared_ptr<QMBRUserViewController> makeProfileScreen(const std::string& screenName,
                                                          std::shared_ptr<QMBRMessage> message = nullptr);
