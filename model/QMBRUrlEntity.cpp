/*
 * Archives a URL entity as three strings, passing an empty one to the coder as no value.
 */
#include "model/QMBRUrlEntity.h"

#include <optional>

namespace {
std::optional<std::string_view> nilIfEmpty(const std::string& s) {
    if (s.empty()) return std::nullopt;
    // The view borrows the caller's string, so it must be used before that string changes or goes
    // away, as the encoder below does.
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
    coder.encodeString(nilIfEmpty(m_url), "url");
    coder.encodeString(nilIfEmpty(m_display_url), "display_url");
    coder.encodeString(nilIfEmpty(m_description), "description");
}
