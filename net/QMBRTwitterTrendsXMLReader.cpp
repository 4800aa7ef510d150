/*
 * Three small event delegates, one for each kind of reply, fill a member of their reader through a
 * reference while the synchronous parse runs. A record joins its list only at its own end tag, so
 * one cut off by an error is dropped with the delegate while those finished before it stay. Each
 * parse first empties the result, so nothing carries over from an earlier reply.
 */
#include "net/QMBRTwitterTrendsXMLReader.h"

#include "kit/foundation/Xml.h"
#include "model/QMBRXMLHTTPEncoder.h"
#include "model/QMBRTrend.h"
#include "model/QMBRTrendLocations.h"

namespace {

// Text is collected only inside the elements a reader reads, and starts over at every tag.
struct Collector {
    std::string text;
    bool collecting = false;
    void reset() { text.clear(); }
};

// The trend's name is the element's own text and its query is an attribute. Collecting goes on
// until the trend ends, but every tag clears the text, so only what follows the last inner tag
// counts: "a", an inner element holding "c", then "d" gives the name "d".
struct TrendsDelegate : kit::XmlDelegate {
    std::vector<std::shared_ptr<QMBRTrend>>& out;
    std::shared_ptr<QMBRTrend> current;
    Collector c;
    explicit TrendsDelegate(std::vector<std::shared_ptr<QMBRTrend>>& o) : out(o) {}
    void xmlStartElement(kit::XmlReader&, std::string_view name, const kit::XmlAttributes& attrs) override {
        c.reset();
        if (name == "trend") {
            current = std::make_shared<QMBRTrend>();
            current->setQuery(QMBRXMLHTTPEncoder::decodeXML(attrs.value("query").value_or("")));
            c.collecting = true;
        }
    }
    void xmlCharacters(kit::XmlReader&, std::string_view text) override {
        if (c.collecting) c.text += text;
    }
    void xmlEndElement(kit::XmlReader&, std::string_view name) override {
        if (name == "trend" && current) {
            current->setName(QMBRXMLHTTPEncoder::decodeXML(c.text));
            // The move leaves current null, so a trend end tag without an open trend adds nothing.
            out.push_back(std::move(current));
            c.collecting = false;
        }
        c.reset();
    }
};

struct LocationsDelegate : kit::XmlDelegate {
    std::vector<std::shared_ptr<QMBRTrendLocations>>& out;
    std::shared_ptr<QMBRTrendLocations> current;
    Collector c;
    explicit LocationsDelegate(std::vector<std::shared_ptr<QMBRTrendLocations>>& o) : out(o) {}
    // Keep these names in step with the chain in xmlEndElement: a field handled there but missing
    // here would be set to empty text, as nothing was collected for it.
    static bool isField(std::string_view name) {
        return name == "name" || name == "woeid" || name == "placeTypeName" || name == "country";
    }
    void xmlStartElement(kit::XmlReader&, std::string_view name, const kit::XmlAttributes&) override {
        c.reset();
        if (name == "location") current = std::make_shared<QMBRTrendLocations>();
        // Outside a location current is null, so a name or country elsewhere in the reply is not
        // collected.
        c.collecting = current && isField(name);
    }
    void xmlCharacters(kit::XmlReader&, std::string_view text) override {
        if (c.collecting) c.text += text;
    }
    void xmlEndElement(kit::XmlReader&, std::string_view name) override {
        if (current) {
            if (name == "name") current->setName(QMBRXMLHTTPEncoder::decodeXML(c.text));
            else if (name == "woeid") current->setWoeid(c.text);
            else if (name == "placeTypeName") current->setPlaceType(QMBRXMLHTTPEncoder::decodeXML(c.text));
            else if (name == "country") current->setCountry(QMBRXMLHTTPEncoder::decodeXML(c.text));
            else if (name == "location") out.push_back(std::move(current));
        }
        c.collecting = false;
        c.reset();
    }
};

// Keeps the text of the last blurb. The result stays nullopt until a text element inside a blurb
// has ended, which tells a reply without a definition from one whose definition is empty.
struct DefinitionDelegate : kit::XmlDelegate {
    std::optional<std::string>& out;
    bool inBlurb = false;
    Collector c;
    explicit DefinitionDelegate(std::optional<std::string>& o) : out(o) {}
    void xmlStartElement(kit::XmlReader&, std::string_view name, const kit::XmlAttributes&) override {
        c.reset();
        if (name == "blurb") {
            inBlurb = true;
            // A further blurb discards the earlier text: after one with "x" and a second without a
            // text element, the result is an empty string, not "x".
            if (out) out = std::string();
        }
        c.collecting = inBlurb && name == "text";
    }
    void xmlCharacters(kit::XmlReader&, std::string_view text) override {
        if (c.collecting) c.text += text;
    }
    void xmlEndElement(kit::XmlReader&, std::string_view name) override {
        // Several text elements in one blurb are not joined; each replaces the one before.
        if (name == "text" && inBlurb) out = QMBRXMLHTTPEncoder::decodeXML(c.text);
        if (name == "blurb") inBlurb = false;
        c.collecting = false;
        c.reset();
    }
};

}  // namespace

void QMBRTwitterTrendsXMLReader::parseXMLData(std::string_view data) {
    m_trends.clear();
    TrendsDelegate d(m_trends);
    (void)kit::XmlReader::parse(data, d);
}

void QMBRTwitterTrendLocationsXMLReader::parseXMLData(std::string_view data) {
    m_locations.clear();
    LocationsDelegate d(m_locations);
    (void)kit::XmlReader::parse(data, d);
}

// Uses reset rather than an empty string, so that definition() gives nullopt when no text was
// found.
void QMBRTrendDefinitionXMLReader::parseXMLData(std::string_view data) {
    m_definition.reset();
    DefinitionDelegate d(m_definition);
    (void)kit::XmlReader::parse(data, d);
}
