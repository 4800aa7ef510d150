/*
 * Archives a moment's text fields and reads them back, with both directions walking one table that
 * pairs each archive key with a member pointer.
 */
#include "search/QMBRMoment.h"

namespace {
struct Key {
    const char* name;
    std::optional<std::string> QMBRMoment::*field;
};
// A field listed here is both written and read, so the two directions cannot drift apart. The
// names are what archives hold: after renaming one, values stored under the old name are no longer
// found.
constexpr Key kKeys[] = {
    {"momentId", &QMBRMoment::momentId}, {"title", &QMBRMoment::title},         {"subtitle", &QMBRMoment::subtitle},
    {"description", &QMBRMoment::description}, {"context", &QMBRMoment::context}, {"mobileUrl", &QMBRMoment::mobileUrl},
    {"url", &QMBRMoment::url},           {"likesCount", &QMBRMoment::likesCount},
};
}  // namespace

void QMBRMoment::registerArchiveClass() { kit::ArchiveRegistry::shared().registerClass<QMBRMoment>(kClassName); }

void QMBRMoment::encodeWithCoder(kit::Coder& coder) const {
    for (const auto& k : kKeys) coder.encodeString(this->*k.field, k.name);
}

std::shared_ptr<QMBRMoment> QMBRMoment::initWithCoder(const kit::Decoder& decoder) {
    auto out = std::make_shared<QMBRMoment>();
    for (const auto& k : kKeys) (*out).*k.field = decoder.decodeOptionalString(k.name);
    return out;
}
