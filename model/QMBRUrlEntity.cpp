#include "model/QMBRUrlEntity.h"

#include <optional>

namespace {
std::optional<std::string_view> nilIfEmpty(const std::string& s) {
    if (s.empty()) return std::nullopt;
    return std::string_view(s);
}
}  // namespace

std::shared_ptr<QMBRUrlEntity> QMBRUrlEntity::initWithCoder(const kit::Decoder& d) {
    auto e = std::make_shared<QMBRUrlEntity>();
    e->m_url = d.decodeString("url");
    e->m_display_url = d.decodeString("display_url");
    e->m_description = d.decodeString("description");
    return e;
}

void QMBRUrlEntity::encodeWithCoder(kit::Coder& coder) const {
    auto [url, display, description] = m_lock.with([&] { return std::tuple(m_url, m_display_url, m_description); });
    coder.encodeString(nilIfEmpty(url), "url");
    coder.encodeString(nilIfEmpty(display), "display_url");
    coder.encodeString(nilIfEmpty(description), "description");
}
