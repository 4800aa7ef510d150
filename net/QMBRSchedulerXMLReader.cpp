/*
 * Builds schedules from the parser's callbacks. A start tag opens a schedule or switches text
 * collection on, character runs gather in one buffer, and an end tag stores that buffer in the
 * open schedule or moves the finished schedule to the list.
 */
#include "net/QMBRSchedulerXMLReader.h"

#include "kit/foundation/DateFormat.h"
#include "kit/foundation/Xml.h"
#include "model/QMBRXMLHTTPEncoder.h"

namespace {

class ScheduleListReader final : public kit::XmlDelegate {
public:
    std::vector<std::shared_ptr<QMBRSchedule>> statuses;

    void xmlStartElement(kit::XmlReader&, std::string_view name, const kit::XmlAttributes&) override {
        m_text.clear();
        m_collecting = false;
        if (name == "status") {
            m_current = std::make_shared<QMBRSchedule>();
        } else if (name == "id" || name == "text" || name == "time") {
            m_collecting = true;
        }
    }
    void xmlCharacters(kit::XmlReader&, std::string_view text) override {
        // Appended, not assigned, so text that arrives in several pieces stays whole.
        if (m_collecting) m_text += text;
    }
    void xmlEndElement(kit::XmlReader&, std::string_view name) override {
        if (m_current && name == "id") {
            m_current->schedule_id = m_text;
        } else if (m_current && name == "text") {
            m_current->text = QMBRXMLHTTPEncoder::decodeXML(m_text);
        } else if (m_current && name == "time") {
            // Reads a form such as "Mon Mar 02 09:30:00 +0000 2015"; if parsing fails, the
            // schedule keeps its initial time and stays in the list.
            if (auto date = kit::dateformat::parsePosix(m_text, "%a %b %d %H:%M:%S %z %Y", "UTC")) m_current->time = *date;
        } else if (m_current && name == "status") {
            // The move leaves m_current null, which is what makes the tests above ignore elements
            // between two statuses.
            statuses.push_back(std::move(m_current));
        }
        m_collecting = false;
    }

private:
    std::shared_ptr<QMBRSchedule> m_current;
    std::string m_text;
    bool m_collecting = false;
};

}  // namespace

std::vector<std::shared_ptr<QMBRSchedule>> QMBRSchedulerXMLReader::parseXMLData(std::string_view data) {
    ScheduleListReader reader;
    (void)kit::XmlReader::parse(data, reader);
    return std::move(reader.statuses);
}
