#pragma once
// One URL of a tweet or profile, as the tweet reader builds it from a URL entity of the service.
//
// Main thread only, once a reader has handed it over.
#include <memory>
#include <string>

#include "kit/foundation/KeyedArchive.h"

class QMBRUrlEntity final : public kit::Archivable {
public:
    static constexpr const char* kClassName = "QMBRUrlEntity";

    QMBRUrlEntity() = default;
    static std::shared_ptr<QMBRUrlEntity> init() { return std::make_shared<QMBRUrlEntity>(); }
    // "url", "display_url" and "description"; expanded_url is not archived and decodes empty.
    static std::shared_ptr<QMBRUrlEntity> initWithCoder(const kit::Decoder& decoder);

    std::string url() const { return m_url; }
    void setUrl(std::string v) { m_url = std::move(v); }
    std::string display_url() const { return m_display_url; }
    void setDisplay_url(std::string v) { m_display_url = std::move(v); }
    std::string expanded_url() const { return m_expanded_url; }
    void setExpanded_url(std::string v) { m_expanded_url = std::move(v); }
    std::string description() const { return m_description; }
    void setDescription(std::string v) { m_description = std::move(v); }

    std::string className() const override { return kClassName; }
    void encodeWithCoder(kit::Coder& coder) const override;

private:
    std::string m_url;
    std::string m_display_url;
    std::string m_expanded_url;
    std::string m_description;
};
