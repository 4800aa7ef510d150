/*
 * Sends one of three requests (places, trends of a place, a definition) and reads the reply into
 * members that the delegate fetches during its callback. The two mode flags set with the request
 * later choose the reader, and the content type chooses between XML and JSON. One client therefore
 * handles one request at a time: a second one started before the reply would change how that reply
 * is read.
 */
#include "net/QMBRTwitterTrendsClient.h"

#include "kit/foundation/Deployment.h"
#include "kit/foundation/Json.h"
#include "model/QMBRXMLHTTPEncoder.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterTrendsXMLReader.h"
#include "model/QMBRTrend.h"
#include "model/QMBRTrendLocations.h"

namespace {

// Takes a string as it is and a number as its text, so a woeid sent as 44418 or as "44418" gives
// the same result. Null, a missing key or another type gives nullopt.
std::optional<std::string> textOrNone(const kit::JsonValue& v) {
    if (auto s = v.getString()) return std::string(*s);
    if (v.isNumber()) return v.numberAsText();
    return std::nullopt;
}

}  // namespace

std::string QMBRTwitterTrendsClient::URLForTwitterWithAccount() { return QMBRTwitterClient::URLForTwitterWithAccount(); }

std::string QMBRTwitterTrendsClient::definitionURL(const std::string& trendName) {
    // Slashes at the end of the configured base are stripped because the path below brings its
    // own: "host//" becomes "host", then "host/api/...".
    std::string base = kit::deployment::value("trends.definitionBase", "http://api.whatthetrend.com");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/api/trend/getByName/" + QMBRXMLHTTPEncoder::encodeHTTP(trendName) +
           "/xml?api_key=" + kit::deployment::value("trends.definitionKey");
}

// At most one of the two flags is true, and both false means the trends of a place. Each request
// method sets both, since a pooled client still has the values of its last use.
void QMBRTwitterTrendsClient::getTrendLocations() {
    m_isLocation = true;
    m_isDefinition = false;
    requestGET(URLForTwitterWithAccount() + "trends/available.json");
}

void QMBRTwitterTrendsClient::getTrendsForWoeId(const std::string& woeid) {
    m_isLocation = m_isDefinition = false;
    // The woeid joins the query as given, so the caller passes text that needs no encoding.
    requestGET(URLForTwitterWithAccount() + "trends/place.json?id=" + woeid);
}

void QMBRTwitterTrendsClient::getTrendDefinition(const std::string& trendName) {
    m_isDefinition = true;
    m_isLocation = false;
    requestGETNoSign(definitionURL(trendName));
}

std::optional<std::vector<std::shared_ptr<QMBRTrendLocations>>> QMBRTwitterTrendsClient::readLocationsJSON(
    std::string_view body) {
    auto doc = kit::Json::parse(body);
    if (!doc || !doc->root().isArray()) return std::nullopt;
    std::vector<std::shared_ptr<QMBRTrendLocations>> out;
    for (auto e : doc->root().elements()) {
        // Elements that are no objects are skipped and do not fail the whole reply.
        if (!e.isObject()) continue;
        auto place = std::make_shared<QMBRTrendLocations>();
        auto type = e["placeType"];
        place->setPlaceType(textOrNone(type["name"]));
        // A missing code becomes 0, while missing texts become nullopt.
        place->setPlaceTypeInt(int32_t(type["code"].getInt64().value_or(0)));
        place->setName(textOrNone(e["name"]));
        place->setCountryCode(textOrNone(e["countryCode"]));
        place->setWoeid(textOrNone(e["woeid"]));
        place->setCountry(textOrNone(e["country"]));
        out.push_back(std::move(place));
    }
    return out;
}

std::optional<std::vector<std::shared_ptr<QMBRTrend>>> QMBRTwitterTrendsClient::readTrendsJSON(std::string_view body) {
    auto doc = kit::Json::parse(body);
    if (!doc || !doc->root().isArray()) return std::nullopt;
    kit::JsonValue list;
    // An empty top-level array or a first element without a list is not a trends reply.
    for (auto first : doc->root().elements()) {
        // Only the first element is looked at, as the request names a single place.
        list = first["trends"];
        break;
    }
    if (!list.isArray()) return std::nullopt;
    std::vector<std::shared_ptr<QMBRTrend>> out;
    for (auto e : list.elements()) {
        if (!e.isObject()) continue;
        auto trend = std::make_shared<QMBRTrend>();
        trend->setName(std::string(e["name"].getStringOrDefault()));
        const std::string query(e["query"].getStringOrDefault());
        // When the query cannot be decoded, its raw text is kept so that the trend still has one.
        trend->setQuery(QMBRXMLHTTPEncoder::decodeHTTP(query).value_or(query));
        // A volume that is null or absent is not set at all. If the number gives no int64, its
        // double is cut toward zero, as 12500.7 to 12500.
        if (auto v = e["tweet_volume"]; v.isNumber()) trend->setTweetVolume(v.getInt64().value_or(int64_t(v.getDouble().value_or(0))));
        out.push_back(std::move(trend));
    }
    return out;
}

void QMBRTwitterTrendsClient::requestSucceeded() {
    // Cleared before any reading, so a definition from an earlier use cannot pass for part of this
    // reply. The two lists are replaced only when their own kind of reply is read.
    m_definition.clear();
    bool ok = false;
    // A finished request can still be reported as failed: another status, or a content type that
    // is neither XML nor JSON, leaves ok false.
    if (statusCode() == 200) {
        const std::string& body = recievedData();
        if (contentTypeIsXml()) {
            if (m_isLocation) {
                QMBRTwitterTrendLocationsXMLReader r;
                r.parseXMLData(body);
                m_locations = r.locations();
            } else if (m_isDefinition) {
                QMBRTrendDefinitionXMLReader r;
                r.parseXMLData(body);
                m_definition = r.definition().value_or("");
            } else {
                QMBRTwitterTrendsXMLReader r;
                r.parseXMLData(body);
                m_trends = r.trends();
            }
            ok = true;
        } else if (contentTypeIsJson()) {
            // Read as UTF-8; a body that does not parse is a failure, never an empty success.
            if (m_isLocation) {
                if (auto list = readLocationsJSON(body)) {
                    m_locations = std::move(*list);
                    ok = true;
                }
            } else if (auto list = readTrendsJSON(body)) {
                m_trends = std::move(*list);
                ok = true;
            }
        }
    }
    // The report comes before the base call, which gives the client back to the pool, where
    // prepareForReuse drops the delegate.
    report(ok);
    QMBRPooledClient<QMBROAuthClient>::requestSucceeded();
}

void QMBRTwitterTrendsClient::requestFailed(const std::optional<kit::UrlError>& error) {
    report(false);
    QMBRPooledClient<QMBROAuthClient>::requestFailed(error);
}

// Lists, definition and flags are not reset here, so a new borrower should read results only once
// its own reply is reported.
void QMBRTwitterTrendsClient::prepareForReuse() {
    m_delegate.reset();
    QMBROAuthClient::prepareForReuse();
}

void QMBRTwitterTrendsClient::report(bool succeeded) {
    // The delegate may set another delegate or borrow again from inside the callback.
    auto d = m_delegate;
    if (!d) return;
    if (succeeded) d->twitterTrendsClientSucceeded(*this);
    else d->twitterTrendsClientFailed(*this);
}
