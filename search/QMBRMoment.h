#pragma once
// One moment read from the service's public moments page: its texts, cover picture and addresses.
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/KeyedArchive.h"

class QMBRMoment : public kit::Archivable {
public:
    static constexpr const char* kClassName = "QMBRMoment";
    static void registerArchiveClass();
    std::string className() const override { return kClassName; }
    // The cover picture's address is not kept.
    void encodeWithCoder(kit::Coder& coder) const override;
    static std::shared_ptr<QMBRMoment> initWithCoder(const kit::Decoder& decoder);

    // Fields a page leaves out stay none.
    std::optional<std::string> momentId, title, subtitle, context, description, thumbnail, mobileUrl, url, likesCount;
};
