/*
 * Builds category records from XML events: a start tag opens a record or begins collecting text,
 * and an end tag stores that text or finishes the record.
 */
#include "net/QMBRTwitterSuggestedXMLParser.h"

#include "kit/foundation/Text.h"
#include "net/QMBRSuggestedCategory.h"

void QMBRTwitterSuggestedXMLParser::parseXMLData(std::string_view data) {
    m_categories.clear();
    m_current.reset();
    m_text.clear();
    m_readText = false;
    if (kit::text::isValidUtf8(data)) {
        (void)kit::XmlReader::parse(data, *this);
    } else {
        (void)kit::XmlReader::parse(kit::text::sanitize(data), *this);
    }
    // A category whose end tag never came is dropped, not listed half read.
    m_current.reset();
}

void QMBRTwitterSuggestedXMLParser::xmlStartElement(kit::XmlReader&, std::string_view name, const kit::XmlAttributes&) {
    // A tag nested inside a name or slug stops its reading, and that field is then not set at its
    // end tag.
    m_readText = false;
    m_text.clear();
    if (name == "category") {
        m_current = QMBRSuggestedCategory::init();
    } else if (m_current && (name == "name" || name == "slug")) {
        m_readText = true;
    }
}

void QMBRTwitterSuggestedXMLParser::xmlCharacters(kit::XmlReader&, std::string_view text) {
    if (m_readText) m_text.append(text);
}

void QMBRTwitterSuggestedXMLParser::xmlEndElement(kit::XmlReader&, std::string_view name) {
    if (m_current && m_readText) {
        if (name == "name") m_current->setName(m_text);
        if (name == "slug") m_current->setSlug(m_text);
    }
    // The exchange leaves m_current null, so a name or slug between categories is ignored.
    if (name == "category" && m_current) m_categories.push_back(std::exchange(m_current, nullptr));
    m_readText = false;
    m_text.clear();
}
