#pragma once
// One Twitter list as the app holds it: ids, names, slug, counts, privacy mode, description and its
// owner. A plain value holder with keyed coding; the list client's readers fill it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/KeyedArchive.h"

class QMBRUser;

class QMBRList final : public kit::Archivable {
public:
    static constexpr const char* kClassName = "QMBRList";

    // An empty record that already owns a fresh, empty owner.
    QMBRList();
    static std::shared_ptr<QMBRList> init() { return std::make_shared<QMBRList>(); }
    // The owner comes from the archive alone: none when the archive has no "user".
    static std::shared_ptr<QMBRList> initWithCoder(const kit::Decoder& decoder);
    static void registerArchiveClass();

    const std::string& list_id() const { return m_list_id; }
    void setList_id(std::string v) { m_list_id = std::move(v); }
    const std::string& name() const { return m_name; }
    void setName(std::string v) { m_name = std::move(v); }
    const std::string& list_name() const { return m_list_name; }
    void setList_name(std::string v) { m_list_name = std::move(v); }
    // Absent and empty differ: the information screen shows "No description" only for an empty one.
    const std::optional<std::string>& description() const { return m_description; }
    void setDescription(std::optional<std::string> v) { m_description = std::move(v); }
    const std::string& slug() const { return m_slug; }
    void setSlug(std::string v) { m_slug = std::move(v); }
    int32_t subscriber_count() const { return m_subscriber_count; }
    void setSubscriber_count(int32_t v) { m_subscriber_count = v; }
    int32_t member_count() const { return m_member_count; }
    void setMember_count(int32_t v) { m_member_count = v; }
    const std::string& mode() const { return m_mode; }
    void setMode(std::string v) { m_mode = std::move(v); }
    const std::string& screen_name() const { return m_screen_name; }
    void setScreen_name(std::string v) { m_screen_name = std::move(v); }
    const std::string& profile_image_url() const { return m_profile_image_url; }
    void setProfile_image_url(std::string v) { m_profile_image_url = std::move(v); }
    const std::shared_ptr<QMBRUser>& user() const { return m_user; }

    // The row title: the name, or the second name when the name is missing.
    const std::string& displayName() const { return m_name.empty() ? m_list_name : m_name; }

    std::string className() const override { return kClassName; }
    void encodeWithCoder(kit::Coder& coder) const override;

private:
    struct FromArchive {};
    explicit QMBRList(FromArchive) {}

    std::string m_list_id;
    std::string m_name;
    std::string m_list_name;
    std::optional<std::string> m_description;
    std::string m_slug;
    int32_t m_subscriber_count = 0;
    int32_t m_member_count = 0;
    std::string m_mode;
    std::string m_screen_name;
    std::string m_profile_image_url;
    std::shared_ptr<QMBRUser> m_user;
};
