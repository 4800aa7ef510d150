/*
 * Stores a trend place in a keyed archive and restores it, using one set of six keys for both
 * directions.
 */
#include "model/QMBRTrendLocations.h"

namespace {
// Existing archives hold these exact strings, so a changed key would leave its field unfound when
// they are read.
constexpr const char* kName = "name";
constexpr const char* kWoeid = "woeid";
constexpr const char* kPlaceType = "placeType";
constexpr const char* kCountry = "country";
constexpr const char* kCountryCode = "countryCode";
constexpr const char* kPlaceTypeInt = "placeTypeInt";
}  // namespace

void QMBRTrendLocations::registerArchiveClass() {
    kit::ArchiveRegistry::shared().registerClass<QMBRTrendLocations>(kClassName);
}

void QMBRTrendLocations::encodeWithCoder(kit::Coder& coder) const {
    // The strings are passed on as optionals, so a field with no value is not turned into empty
    // text first.
    coder.encodeString(m_name, kName);
    coder.encodeString(m_woeid, kWoeid);
    coder.encodeString(m_placeType, kPlaceType);
    coder.encodeString(m_country, kCountry);
    coder.encodeString(m_countryCode, kCountryCode);
    coder.encodeInt32(m_placeTypeInt, kPlaceTypeInt);
}

std::shared_ptr<QMBRTrendLocations> QMBRTrendLocations::initWithCoder(const kit::Decoder& decoder) {
    // Starts from a default place and fills the private members directly, as a static member may.
    auto out = std::make_shared<QMBRTrendLocations>();
    out->m_name = decoder.decodeOptionalString(kName);
    out->m_woeid = decoder.decodeOptionalString(kWoeid);
    out->m_placeType = decoder.decodeOptionalString(kPlaceType);
    out->m_country = decoder.decodeOptionalString(kCountry);
    out->m_countryCode = decoder.decodeOptionalString(kCountryCode);
    out->m_placeTypeInt = decoder.decodeInt32(kPlaceTypeInt);
    return out;
}
