#pragma once
// One place that has trends (trends/available.json). Kept in the trend places archive.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/KeyedArchive.h"

class QMBRTrendLocations : public kit::Archivable {
public:
    static constexpr const char* kClassName = "QMBRTrendLocations";
    static void registerArchiveClass();

    std::string className() const override { return kClassName; }
    void encodeWithCoder(kit::Coder& coder) const override;
    static std::shared_ptr<QMBRTrendLocations> initWithCoder(const kit::Decoder& decoder);

    // The place's WOEID, always as text: the trends request inserts it as is.
    const std::optional<std::string>& woeid() const { return m_woeid; }
    void setWoeid(std::optional<std::string> v) { m_woeid = std::move(v); }
    const std::optional<std::string>& name() const { return m_name; }
    void setName(std::optional<std::string> v) { m_name = std::move(v); }
    // "Country", "Town", or other kinds the picker ignores.
    const std::optional<std::string>& placeType() const { return m_placeType; }
    void setPlaceType(std::optional<std::string> v) { m_placeType = std::move(v); }
    const std::optional<std::string>& country() const { return m_country; }
    void setCountry(std::optional<std::string> v) { m_country = std::move(v); }
    // None where the reply gives null (the world has no country code).
    const std::optional<std::string>& countryCode() const { return m_countryCode; }
    void setCountryCode(std::optional<std::string> v) { m_countryCode = std::move(v); }
    int32_t placeTypeInt() const { return m_placeTypeInt; }
    void setPlaceTypeInt(int32_t v) { m_placeTypeInt = v; }

private:
    std::optional<std::string> m_woeid, m_name, m_placeType, m_country, m_countryCode;
    int32_t m_placeTypeInt = 0;
};
