/*
 * Archives a user profile and rebuilds it. The text fields and two of the flags go in directly,
 * with empty strings written as no value. The avatar container is not stored itself: only its URL
 * is, and decoding uses that URL to ask for the shared container again.
 */
#include "model/QMBRUser.h"

#include "model/QMBRIconContainer.h"

#include <optional>
#include <string_view>

namespace {

// An empty string is nil: it is written as an absent value.
std::optional<std::string_view> nilIfEmpty(const std::string& s) {
    if (s.empty()) return std::nullopt;
    return std::string_view(s);
}

}  // namespace

void QMBRUser::setIconForURL(const std::string&) {
    // Releases only this record's reference; other holders keep the container alive.
    m_iconContainer = nullptr;
}

// The counts, created_at, following and selected are left out, so they return as defaults after a
// round trip.
void QMBRUser::encodeWithCoder(kit::Coder& coder) const {
    // Despite its name this is a reference, not a snapshot: the members are read in place, so the
    // record must not change during encoding.
    const QMBRUser& copy = *this;
    const std::shared_ptr<QMBRIconContainer>& icon = m_iconContainer;
    coder.encodeString(nilIfEmpty(copy.m_user_id), "user_id");
    coder.encodeString(nilIfEmpty(copy.m_screen_name), "screen_name");
    coder.encodeString(nilIfEmpty(copy.m_name), "name");
    coder.encodeString(nilIfEmpty(copy.m_location), "location");
    coder.encodeString(nilIfEmpty(copy.m_description), "description");
    coder.encodeString(nilIfEmpty(copy.m_profile_image_url), "profile_image_url");
    coder.encodeString(nilIfEmpty(copy.m_url), "url");
    coder.encodeString(nilIfEmpty(copy.m_expanded_url), "expanded_url");
    coder.encodeString(nilIfEmpty(copy.m_display_url), "display_url");
    // With no container, or one without a URL, the key is not written at all.
    if (icon && !icon->url().empty()) coder.encodeString(icon->url(), "iconURL");
    coder.encodeString(nilIfEmpty(copy.m_banner_url), "banner_url");
    coder.encodeBool(copy.m_verified, "verified");
    coder.encodeBool(copy.m_protected, "protected");
}

std::shared_ptr<QMBRUser> QMBRUser::initWithCoder(const kit::Decoder& d) {
    auto u = std::make_shared<QMBRUser>();
    u->m_user_id = d.decodeString("user_id");
    u->m_screen_name = d.decodeString("screen_name");
    u->m_name = d.decodeString("name");
    u->m_location = d.decodeString("location");
    u->m_description = d.decodeString("description");
    u->m_profile_image_url = d.decodeString("profile_image_url");
    u->m_url = d.decodeString("url");
    u->m_expanded_url = d.decodeString("expanded_url");
    u->m_display_url = d.decodeString("display_url");
    // A missing key gives an empty string here, and the container then stays null.
    if (auto iconURL = d.decodeString("iconURL"); !iconURL.empty()) {
        u->m_iconContainer = QMBRIconContainer::sharedContainerForURL(iconURL);
    }
    u->m_banner_url = d.decodeString("banner_url");
    u->m_verified = d.decodeBool("verified");
    u->m_protected = d.decodeBool("protected");
    return u;
}
