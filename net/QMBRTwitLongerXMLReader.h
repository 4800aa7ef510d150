#pragma once
// Reads the long-tweet service's reply, a "post" element holding "id", "link", "short" and
// "content", into a QMBRTwitLongerPost. A document that is not well formed leaves the record
// with what was read before the reader stopped.
#include <memory>
#include <string>

#include "kit/foundation/Xml.h"

class QMBRTwitLongerPost {
public:
    std::string content;     // the full text of an expansion, or the short tweet text after a post
    std::string link_id;     // the service's id of the stored text
    std::string link;        // the full address of the stored text
    std::string link_short;  // the short address
};

class QMBRTwitLongerXMLReader : public kit::XmlDelegate {
public:
    void parseXMLData(const std::string& data);
    const std::shared_ptr<QMBRTwitLongerPost>& post() const { return m_post; }

    void xmlStartElement(kit::XmlReader&, std::string_view name, const kit::XmlAttributes&) override;
    void xmlCharacters(kit::XmlReader&, std::string_view text) override;
    void xmlEndElement(kit::XmlReader&, std::string_view name) override;

private:
    std::string m_currentStringValue;
    bool m_readText = false;
    std::shared_ptr<QMBRTwitLongerPost> m_post = std::make_shared<QMBRTwitLongerPost>();
};
