/*
 * Writes a list record to a keyed archive and reads it back. Both directions use the same key
 * strings, so a key changed on one side alone loses that field.
 */
#include "model/QMBRList.h"

#include <string_view>

#include "model/QMBRUser.h"

namespace {

// An empty string is nil: it is written as an absent value.
std::optional<std::string_view> nilIfEmpty(const std::string& s) {
    // The returned view points into s, so s must outlive the encode call; the members passed here
    // do.
    if (s.empty()) return std::nullopt;
    return std::string_view(s);
}

}  // namespace

QMBRList::QMBRList() : m_user(QMBRUser::init()) {}

void QMBRList::registerArchiveClass() { kit::ArchiveRegistry::shared().registerClass<QMBRList>(kClassName); }

void QMBRList::encodeWithCoder(kit::Coder& coder) const {
    coder.encodeString(nilIfEmpty(m_list_id), "list_id");
    coder.encodeString(nilIfEmpty(m_name), "name");
    coder.encodeString(nilIfEmpty(m_list_name), "list_name");
    coder.encodeString(nilIfEmpty(m_slug), "slug");
    coder.encodeInt32(m_subscriber_count, "subscriber_count");
    coder.encodeInt32(m_member_count, "member_count");
    coder.encodeString(nilIfEmpty(m_mode), "mode");
    // Written even when empty, unlike the other strings, so that an empty description and an
    // absent one stay distinct after reading.
    if (m_description) coder.encodeString(std::string_view(*m_description), "description");
    coder.encodeString(nilIfEmpty(m_screen_name), "screen_name");
    coder.encodeString(nilIfEmpty(m_profile_image_url), "profile_image_url");
    coder.encodeObject(m_user, "user");
}

std::shared_ptr<QMBRList> QMBRList::initWithCoder(const kit::Decoder& d) {
    // The tag constructor leaves m_user null, whereas the default one would make an owner that the
    // archive never held.
    auto l = std::shared_ptr<QMBRList>(new QMBRList(FromArchive{}));
    l->m_list_id = d.decodeString("list_id");
    l->m_name = d.decodeString("name");
    l->m_list_name = d.decodeString("list_name");
    l->m_slug = d.decodeString("slug");
    l->m_subscriber_count = d.decodeInt32("subscriber_count");
    l->m_member_count = d.decodeInt32("member_count");
    l->m_mode = d.decodeString("mode");
    l->m_description = d.decodeOptionalString("description");
    l->m_screen_name = d.decodeString("screen_name");
    l->m_profile_image_url = d.decodeString("profile_image_url");
    l->m_user = d.decodeObject<QMBRUser>("user");
    return l;
}
