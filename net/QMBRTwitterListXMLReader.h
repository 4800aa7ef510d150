#pragma once
// Reads an XML list reply (<lists_list><lists><list>...<user>...</user></list></lists><next_cursor>...)
// into QMBRList records and the two cursors. Elements of a list that follow its owner's <user> element
// still belong to the list.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/Xml.h"

class QMBRList;

class QMBRTwitterListXMLReader final : public kit::XmlDelegate {
public:
    // Lists read before a malformed part are kept.
    void parseXMLData(std::string_view data);

    const std::vector<std::shared_ptr<QMBRList>>& lists() const { return m_lists; }
    const std::string& nextCursor() const { return m_nextCursor; }
    const std::string& previousCursor() const { return m_previousCursor; }

    void xmlStartElement(kit::XmlReader&, std::string_view name, const kit::XmlAttributes&) override;
    void xmlCharacters(kit::XmlReader&, std::string_view text) override;
    void xmlEndElement(kit::XmlReader&, std::string_view name) override;

private:
    std::vector<std::shared_ptr<QMBRList>> m_lists;
    std::string m_nextCursor, m_previousCursor;
    std::shared_ptr<QMBRList> m_current;
    std::string m_text;
    bool m_collecting = false, m_inList = false, m_inUser = false;
};
