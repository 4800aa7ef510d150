/*
 * Turns the long-tweet service's XML reply into a new record by gathering the characters of four
 * known elements. The parser calls the start, characters and end methods in document order, and
 * they share one text buffer and one flag telling whether the open element's text is wanted.
 */
#include "net/QMBRTwitLongerXMLReader.h"

#include "model/QMBRXMLHTTPEncoder.h"

void QMBRTwitLongerXMLReader::parseXMLData(const std::string& data) {
    m_post = std::make_shared<QMBRTwitLongerPost>();
    m_readText = false;
    m_currentStringValue.clear();
    (void)kit::XmlReader::parse(data, *this);
}

void QMBRTwitLongerXMLReader::xmlStartElement(kit::XmlReader&, std::string_view name, const kit::XmlAttributes&) {
    m_readText = false;
    m_currentStringValue.clear();
    if (name == "post") {
        m_post = std::make_shared<QMBRTwitLongerPost>();
    } else if (name == "id" || name == "link" || name == "short" || name == "content") {
        m_readText = true;
        m_currentStringValue.reserve(140);
    }
}

// Text may come in several pieces, so each is appended until the end tag stores the whole.
void QMBRTwitLongerXMLReader::xmlCharacters(kit::XmlReader&, std::string_view text) {
    if (m_readText) m_currentStringValue.append(text);
}

void QMBRTwitLongerXMLReader::xmlEndElement(kit::XmlReader&, std::string_view name) {
    // After a wanted element closes, the flag is off, so the end of "post" stores nothing.
    if (!m_readText) return;
    if (name == "id") {
        m_post->link_id = m_currentStringValue;
    } else if (name == "link") {
        m_post->link = m_currentStringValue;
    } else if (name == "short") {
        m_post->link_short = m_currentStringValue;
    } else if (name == "content") {
        // The service escapes the text once more than XML needs.
        m_post->content = QMBRXMLHTTPEncoder::decodeXML(m_currentStringValue);
    }
    m_readText = false;
    m_currentStringValue.clear();
}
