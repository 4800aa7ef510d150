/*
 * Drives an expat parser and hands its events to a delegate as they occur. Input from feed, finish
 * and parse goes through run, which feeds expat; expat calls back into the static callbacks, which
 * find the reader through the user-data pointer. Once the stopped flag is set, run takes no more
 * input, and the stored error alone tells a failure from a normal or requested end.
 */
#include "kit/foundation/Xml.h"

#include <expat.h>

#include <algorithm>
#include <cstring>

namespace kit {

std::optional<std::string_view> XmlAttributes::value(std::string_view name) const {
    // The array ends with a null name, so the loop steps by whole pairs. An attribute written as
    // a="" gives an empty view, not nullopt.
    for (const char** p = m_pairs; p && *p; p += 2) {
        if (name == p[0]) return std::string_view(p[1]);
    }
    return std::nullopt;
}

size_t XmlAttributes::size() const {
    size_t n = 0;
    for (const char** p = m_pairs; p && *p; p += 2) ++n;
    return n;
}

namespace {
XML_Parser handle(void* p) { return static_cast<XML_Parser>(p); }
}  // namespace

// Expat's callbacks, forwarding to the delegate. A CDATA section is gathered whole, because
// expat hands it over in pieces and the platform's parser delivers it as one block.
struct XmlReader::Callbacks {
    static XmlReader& reader(void* data) { return *static_cast<XmlReader*>(data); }

    static void start(void* data, const XML_Char* name, const XML_Char** attributes) {
        XmlReader& r = reader(data);
        r.m_delegate.xmlStartElement(r, name, XmlAttributes(attributes));
    }
    static void end(void* data, const XML_Char* name) {
        XmlReader& r = reader(data);
        r.m_delegate.xmlEndElement(r, name);
    }
    static void characters(void* data, const XML_Char* text, int length) {
        XmlReader& r = reader(data);
        if (r.m_inCdata) {
            // Pieces such as "a", "\n" and "b" collect here until endCdata delivers "a\nb".
            r.m_cdata.append(text, size_t(length));
        } else {
            r.m_delegate.xmlCharacters(r, std::string_view(text, size_t(length)));
        }
    }
    static void startCdata(void* data) {
        XmlReader& r = reader(data);
        r.m_inCdata = true;
        r.m_cdata.clear();
    }
    static void endCdata(void* data) {
        XmlReader& r = reader(data);
        r.m_inCdata = false;
        // The text is moved to a local and the buffer emptied before the delegate runs, so the
        // view passed on lasts only for that call.
        std::string text = std::move(r.m_cdata);
        r.m_cdata.clear();
        r.m_delegate.xmlCdata(r, text);
    }
};

XmlReader::XmlReader(XmlDelegate& delegate) : m_delegate(delegate) {
    XML_Parser p = XML_ParserCreate(nullptr);
    m_parser = p;
    if (!p) {
        m_stopped = true;
        // No position exists yet, so line and column are 0. With the stopped flag set, later calls
        // return before they use the null parser.
        m_error = XmlError{0, 0, "cannot create an XML parser"};
        return;
    }
    // Expat keeps this raw address, so the reader must stay where it was built.
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &Callbacks::start, &Callbacks::end);
    XML_SetCharacterDataHandler(p, &Callbacks::characters);
    XML_SetCdataSectionHandler(p, &Callbacks::startCdata, &Callbacks::endCdata);
    // Nothing outside the document is ever read: no external parameter entities or DTDs, and
    // with no external-entity handler set, external general entities are skipped. Expat's
    // amplification guard against nested internal entities stays at its default.
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlReader::~XmlReader() {
    if (m_parser) XML_ParserFree(handle(m_parser));
}

bool XmlReader::run(std::string_view chunk, bool final) {
    if (m_stopped) return false;
    XML_Parser p = handle(m_parser);
    // XML_Parse takes an int length.
    constexpr size_t kMaxPiece = size_t(1) << 30;
    // The body runs at least once, because finish passes an empty chunk and expat must still see
    // the final flag. With 2.5 GiB and final set, the pieces are 1, 1 and 0.5 GiB, and only the
    // third is marked last.
    do {
        const size_t piece = std::min(chunk.size(), kMaxPiece);
        const bool last = final && piece == chunk.size();
        if (XML_Parse(p, chunk.data(), int(piece), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            m_stopped = true;
            const XML_Error code = XML_GetErrorCode(p);
            // An abort comes from stop(), so it ends reading without recording an error.
            if (code != XML_ERROR_ABORTED) {
                m_error = XmlError{uint64_t(XML_GetCurrentLineNumber(p)), uint64_t(XML_GetCurrentColumnNumber(p)),
                                   XML_ErrorString(code)};
            }
            return false;
        }
        chunk.remove_prefix(piece);
    } while (!chunk.empty());
    if (final) m_stopped = true;
    return true;
}

bool XmlReader::feed(std::string_view chunk) { return run(chunk, false); }

bool XmlReader::finish() {
    // After stop() or an earlier successful finish this gives true, after an error false.
    if (m_stopped) return !m_error;
    return run({}, true);
}

void XmlReader::stop() {
    if (m_stopped) return;
    m_stopped = true;
    XML_StopParser(handle(m_parser), XML_FALSE);
}

std::expected<void, XmlError> XmlReader::parse(std::string_view document, XmlDelegate& delegate) {
    XmlReader reader(delegate);
    // The result is dropped because false also covers a delegate that called stop(), which counts
    // as success here.
    reader.run(document, true);
    if (reader.m_error) return std::unexpected(*reader.m_error);
    return {};
}

}  // namespace kit
