#pragma once
// A user profile as the user readers deliver it and as a tweet record's author fields build it.
//
// Main thread only: a reader on a worker may build one and hand it over, and then it is the main
// thread's alone.
#include <cstdint>
#include <memory>
#include <string>

#include "kit/foundation/KeyedArchive.h"

class QMBRIconContainer;

class QMBRUser final : public kit::Archivable {
public:
    static constexpr const char* kClassName = "QMBRUser";

    QMBRUser() = default;
    static std::shared_ptr<QMBRUser> init() { return std::make_shared<QMBRUser>(); }
    // The archive form; fields that are not archived start at nil, 0 or NO.
    static std::shared_ptr<QMBRUser> initWithCoder(const kit::Decoder& decoder);

    std::string user_id() const { return m_user_id; }
    void setUser_id(std::string v) { m_user_id = std::move(v); }
    std::string name() const { return m_name; }
    void setName(std::string v) { m_name = std::move(v); }
    std::string screen_name() const { return m_screen_name; }
    void setScreen_name(std::string v) { m_screen_name = std::move(v); }
    std::string location() const { return m_location; }
    void setLocation(std::string v) { m_location = std::move(v); }
    std::string description() const { return m_description; }
    void setDescription(std::string v) { m_description = std::move(v); }
    std::string url() const { return m_url; }
    void setUrl(std::string v) { m_url = std::move(v); }
    std::string display_url() const { return m_display_url; }
    void setDisplay_url(std::string v) { m_display_url = std::move(v); }
    std::string expanded_url() const { return m_expanded_url; }
    void setExpanded_url(std::string v) { m_expanded_url = std::move(v); }
    std::string profile_image_url() const { return m_profile_image_url; }
    void setProfile_image_url(std::string v) { m_profile_image_url = std::move(v); }
    std::string created_at() const { return m_created_at; }
    void setCreated_at(std::string v) { m_created_at = std::move(v); }
    std::string banner_url() const { return m_banner_url; }
    void setBanner_url(std::string v) { m_banner_url = std::move(v); }

    bool protected_() const { return m_protected; }
    void setProtected_(bool v) { m_protected = v; }
    bool following() const { return m_following; }
    void setFollowing(bool v) { m_following = v; }
    bool verified() const { return m_verified; }
    void setVerified(bool v) { m_verified = v; }
    bool selected() const { return m_selected; }
    void setSelected(bool v) { m_selected = v; }

    int32_t followers_count() const { return m_followers_count; }
    void setFollowers_count(int32_t v) { m_followers_count = v; }
    int32_t favourites_count() const { return m_favourites_count; }
    void setFavourites_count(int32_t v) { m_favourites_count = v; }
    int32_t friends_count() const { return m_friends_count; }
    void setFriends_count(int32_t v) { m_friends_count = v; }
    int32_t statuses_count() const { return m_statuses_count; }
    void setStatuses_count(int32_t v) { m_statuses_count = v; }
    int32_t listed_count() const { return m_listed_count; }
    void setListed_count(int32_t v) { m_listed_count = v; }

    // The avatar from the avatar cache; only a record decoded from an archive that named one holds it.
    std::shared_ptr<QMBRIconContainer> iconContainer() const { return m_iconContainer; }
    // Drops the avatar container. The URL is not used: readers call this so a freshly read record
    // carries no container.
    void setIconForURL(const std::string& url);

    std::string className() const override { return kClassName; }
    void encodeWithCoder(kit::Coder& coder) const override;

private:
    std::string m_user_id;
    std::string m_name;
    std::string m_screen_name;
    std::string m_location;
    std::string m_description;
    std::string m_url;
    std::string m_display_url;
    std::string m_expanded_url;
    std::string m_profile_image_url;
    std::string m_created_at;
    std::string m_banner_url;
    bool m_protected = false;
    bool m_following = false;
    bool m_verified = false;
    bool m_selected = false;
    int32_t m_followers_count = 0;
    int32_t m_favourites_count = 0;
    int32_t m_friends_count = 0;
    int32_t m_statuses_count = 0;
    int32_t m_listed_count = 0;
    std::shared_ptr<QMBRIconContainer> m_iconContainer;
};
