#pragma once
// Reads a user-list reply in Twitter's XML form (users and paging cursors) into QMBRUser records.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/Xml.h"

class QMBRUser;

class QMBRTwitterUserXMLReader final : public kit::XmlDelegate {
public:
    QMBRTwitterUserXMLReader() = default;
    static std::shared_ptr<QMBRTwitterUserXMLReader> init() { return std::make_shared<QMBRTwitterUserXMLReader>(); }

    // Reads the reply synchronously; results replace those of an earlier call. Bytes are read as UTF-8
    // (invalid sequences replaced). Malformed XML ends reading at the error: the users completed before it
    // are kept.
    void parseXMLData(std::string_view data);

    // The top-level users in document order (users inside a "connections" element and a user's nested
    // status are not users of the list).
    const std::vector<std::shared_ptr<QMBRUser>>& users() const { return m_users; }
    // The cursor texts as they stand in the reply; empty until a cursor element is read.
    const std::string& nextCursor() const { return m_nextCursor; }
    const std::string& previousCursor() const { return m_previousCursor; }

    void xmlStartElement(kit::XmlReader&, std::string_view name, const kit::XmlAttributes&) override;
    void xmlCharacters(kit::XmlReader&, std::string_view text) override;
    void xmlEndElement(kit::XmlReader&, std::string_view name) override;

private:
    void take(std::string_view element, std::string text);

    std::vector<std::shared_ptr<QMBRUser>> m_users;
    std::string m_nextCursor, m_previousCursor;
    std::shared_ptr<QMBRUser> m_current;
    std::string m_text;
    bool m_readText = false;
    int m_userDepth = 0;         // open "user" elements of the current top-level user (1 = its own level)
    int m_statusDepth = 0;       // open "status" elements
    int m_connectionsDepth = 0;  // open "connections" elements
};
