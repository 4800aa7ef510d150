#pragma once
// An event-driven XML reader on expat, in the manner of the platform's delegate-based parser:
// start element (with attributes), characters, end element, in document order.
//
// Names are qualified names as written (no namespace processing). Text arrives in pieces (a
// line, a run between entity references): delegates append. Predefined and character entities
// are expanded; entities declared in the document's own DTD too, within expat's amplification
// limit (billion-laughs documents stop with an error). External entities and external DTDs are
// never loaded. Reading stops at the first error: everything before it has been delivered.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

// The attributes of one start tag, in the order written. Views valid during the callback.
class XmlAttributes {
public:
    explicit XmlAttributes(const char** pairs) : m_pairs(pairs) {}
    std::optional<std::string_view> value(std::string_view name) const;
    size_t size() const;
    std::pair<std::string_view, std::string_view> operator[](size_t index) const {
        return {m_pairs[2 * index], m_pairs[2 * index + 1]};
    }

private:
    const char** m_pairs;  // name, value, name, value, ..., null
};

class XmlReader;

class XmlDelegate {
public:
    virtual ~XmlDelegate() = default;
    virtual void xmlStartElement(XmlReader&, std::string_view /*name*/, const XmlAttributes&) {}
    virtual void xmlCharacters(XmlReader&, std::string_view /*text*/) {}
    virtual void xmlEndElement(XmlReader&, std::string_view /*name*/) {}
    // The contents of a CDATA section. Like the platform's parser, it is not passed to
    // xmlCharacters: a delegate that wants it overrides this.
    virtual void xmlCdata(XmlReader&, std::string_view /*text*/) {}
};

struct XmlError {
    uint64_t line = 0;    // 1-based
    uint64_t column = 0;  // 0-based, in bytes
    std::string message;
};

class XmlReader {
public:
    explicit XmlReader(XmlDelegate& delegate);
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Feeds the next piece of the document; a chunk may end anywhere, even inside a UTF-8
    // sequence. False once reading has stopped (an error, or stop()).
    bool feed(std::string_view chunk);
    // Says the document is complete; a document cut short fails here. True when all was well.
    bool finish();
    // From a callback: deliver nothing more. Not an error.
    void stop();

    bool stopped() const { return m_stopped; }
    const std::optional<XmlError>& error() const { return m_error; }

    // The whole document at once.
    static std::expected<void, XmlError> parse(std::string_view document, XmlDelegate& delegate);

private:
    struct Callbacks;
    bool run(std::string_view chunk, bool final);

    XmlDelegate& m_delegate;
    void* m_parser = nullptr;  // XML_Parser
    bool m_stopped = false;
    bool m_inCdata = false;
    std::string m_cdata;
    std::optional<XmlError> m_error;
};

}  // namespace kit
