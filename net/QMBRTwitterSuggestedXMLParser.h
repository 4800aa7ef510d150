#pragma once
// Reads a suggested-categories reply in Twitter's XML form ("category" elements, each with a "name"
// and a "slug") into QMBRSuggestedCategory records.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/Xml.h"

class QMBRSuggestedCategory;

class QMBRTwitterSuggestedXMLParser final : public kit::XmlDelegate {
public:
    // Reads the reply synchronously; the results replace those of an earlier call. Malformed XML ends
    // reading at the error: the categories completed before it are kept.
    void parseXMLData(std::string_view data);
    // In document order.
    const std::vector<std::shared_ptr<QMBRSuggestedCategory>>& categories() const { return m_categories; }

    void xmlStartElement(kit::XmlReader&, std::string_view name, const kit::XmlAttributes&) override;
    void xmlCharacters(kit::XmlReader&, std::string_view text) override;
    void xmlEndElement(kit::XmlReader&, std::string_view name) override;

private:
    std::vector<std::shared_ptr<QMBRSuggestedCategory>> m_categories;
    std::shared_ptr<QMBRSuggestedCategory> m_current;
    std::string m_text;
    bool m_readText = false;
};
