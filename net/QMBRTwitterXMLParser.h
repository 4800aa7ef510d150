#pragma once
// Reads a Twitter reply in the older XML form (a list of "status" or "direct_message" elements) into
// QMBRMessage records, applying the same mute test as the JSON reader. Only a client that asks for XML
// replies uses it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/foundation/Xml.h"
#include "model/QMBRFilter.h"

class QMBRMessage;
class QMBRFilterMatcher;
struct QMBRFilterSwitches;

class QMBRTwitterXMLParser final : public kit::XmlDelegate {
public:
    QMBRTwitterXMLParser();
    ~QMBRTwitterXMLParser() override;
    static std::shared_ptr<QMBRTwitterXMLParser> init() { return std::make_shared<QMBRTwitterXMLParser>(); }

    // Reads the reply synchronously; the accepted records replace those of an earlier call. Bytes are read
    // as UTF-8 (invalid sequences replaced). Malformed XML ends reading at the error; the records completed
    // before it are kept. The mute switches and rules are read once for the reply.
    void parseXMLData(std::string_view data);

    // The accepted records in document order.
    const std::vector<std::shared_ptr<QMBRMessage>>& messages() const { return m_messages; }

    // The kind of screen the reply was asked for (decides which screen switch lets the rules apply).
    QMBRFilterScope scopeDelegate() const { return m_scope; }
    void setScopeDelegate(QMBRFilterScope scope) { m_scope = scope; }

    // Every "<3" as "♥".
    static std::string decodeHeart(std::string_view text);
    // The application name in a source anchor: the text after the first "\">" up to the last "</"; the
    // text unchanged when either is missing.
    static std::string decodeSource(std::string_view text);

    void xmlStartElement(kit::XmlReader&, std::string_view name, const kit::XmlAttributes&) override;
    void xmlCharacters(kit::XmlReader&, std::string_view text) override;
    void xmlEndElement(kit::XmlReader&, std::string_view name) override;

private:
    struct State;
    void finishRecord();
    void endOfField(std::string_view name, std::string text);

    std::vector<std::shared_ptr<QMBRMessage>> m_messages;
    QMBRFilterScope m_scope = QMBRFilterScope::None;
    std::unique_ptr<State> m_state;
};
