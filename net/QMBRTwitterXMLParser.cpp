/*
 * Builds message records from XML events, with the position in the document kept as mode flags in
 * State. Start events set the flags and choose which text to gather; end events pass the text to
 * endOfField(), which uses the flags to pick the target, and then clear them. When a record
 * closes, finishRecord() expands its links, completes it and its retweet, and keeps it unless the
 * mute test rejects it. The scope must be set before parseXMLData(), because it decides whether
 * the mute rules are loaded and is used again for each record.
 */
#include "net/QMBRTwitterXMLParser.h"

#include <algorithm>
#include <array>
#include <optional>

#include "kit/components/HTMLEntities.h"
#include "kit/foundation/DateFormat.h"
#include "kit/foundation/Text.h"
#include "kit/system/DeviceInfo.h"
#include "model/QMBRMessage.h"
#include "model/QMBRXMLHTTPEncoder.h"
#include "net/QMBRFilterMatcher.h"
#include "net/QMBRShortLinks.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterJSONParser.h"

namespace {

// "url" is left out on purpose: its meaning depends on where it stands, so xmlStartElement() turns
// on gathering for it itself, and only inside "entities".
constexpr std::array<std::string_view, 22> kCollected = {
    "id",          "text",         "created_at",    "favorited",       "name",
    "source",      "screen_name",  "in_reply_to_user_id", "in_reply_to_status_id", "in_reply_to_screen_name",
    "profile_image_url", "point",  "possibly_sensitive", "georss:point", "full_name",
    "place_type",  "country",      "display_url",   "media_url",       "expanded_url",
    // The author flags the reader sets; without their text they could never be read.
    "geo_enabled", "verified"};

bool collected(std::string_view name) { return std::find(kCollected.begin(), kCollected.end(), name) != kCollected.end(); }

void replaceAll(std::string& text, std::string_view what, std::string_view by) {
    text = QMBRShortLinks::replaceAll(text, what, by);
}

// Asks for the larger picture only when the screen is more than 320 pixels wide, counting a scale
// below 1 as 1; otherwise the address comes back unchanged.
std::string bigger(std::string address) {
    const auto& device = kit::DeviceInfo::current();
    if (device.screenWidth() * std::max(device.screenScale(), 1.0) > 320) replaceAll(address, "_normal.", "_bigger.");
    return address;
}

struct Entity {
    std::string url, display, expanded;
};

}  // namespace

struct QMBRTwitterXMLParser::State {
    QMBRFilterSwitches switches;
    // Filled only when the switches let the rules apply to the scope; finishRecord() falls back to
    // an empty matcher otherwise.
    std::optional<QMBRFilterMatcher> rules;

    std::shared_ptr<QMBRMessage> current, rt;
    std::string iconUrl, rtIconUrl;
    std::vector<Entity> entities;
    Entity entity;
    // Position within the nested "url" elements of a link entity: 0 outside, 1 in the outer
    // element, 2 in the inner one that holds the address.
    int32_t urlTagCount = 0;
    int nestedRecords = 0;  // "status" elements inside a record that are not its retweet: skipped whole

    std::string text;
    bool readText = false;
    bool inRecord = false, directMessage = false, rtMode = false, authorMode = false, rtAuthorMode = false,
         recipientMode = false, geoMode = false, coordMode = false, placeMode = false, entitiesMode = false,
         mediaMode = false, creativeMode = false;

    // Leaves the switches and rules alone, since they serve the whole reply, and does not touch
    // nestedRecords or the text buffer.
    void clearRecord() {
        current.reset();
        rt.reset();
        iconUrl.clear();
        rtIconUrl.clear();
        entities.clear();
        entity = {};
        urlTagCount = 0;
        inRecord = directMessage = rtMode = authorMode = rtAuthorMode = recipientMode = false;
        geoMode = coordMode = placeMode = entitiesMode = mediaMode = creativeMode = false;
    }

    // Shortened links of the text replaced by their display form, each entity's once; the entity list is
    // used up.
    void expandLinks(QMBRMessage& m) {
        std::vector<QMBRShortLinks::Edit> edits;
        for (const Entity& e : entities) {
            // An entity lacking any of its three parts is skipped, so its short link stays in the
            // text. The expanded address is required here although only the display form is
            // inserted.
            if (e.url.empty() || e.expanded.empty() || e.display.empty()) continue;
            std::string shown = e.display;
            // The ellipsis that marks a shortened display form is removed, so "news/2011…" is
            // shown as "news/2011"; display forms naming the photo host keep theirs.
            if (e.display.find(QMBRTwitterJSONParser::kPhotoShortLinkHost) == std::string::npos)
                replaceAll(shown, "\u2026", "");
            edits.push_back({e.url, std::move(shown), std::nullopt});
        }
        if (!edits.empty()) m.setText(QMBRShortLinks::apply(m.text(), edits));
        entities.clear();
    }
};

QMBRTwitterXMLParser::QMBRTwitterXMLParser() : m_state(std::make_unique<State>()) {}
// Defined here because the unique_ptr can destroy State only where the type is complete, and the
// header merely declares it.
QMBRTwitterXMLParser::~QMBRTwitterXMLParser() = default;

std::string QMBRTwitterXMLParser::decodeHeart(std::string_view text) {
    std::string out(text);
    replaceAll(out, "<3", "\u2665");
    return out;
}

std::string QMBRTwitterXMLParser::decodeSource(std::string_view text) {
    const size_t open = text.find("\">");
    const size_t close = text.rfind("</");
    // The last test keeps the length from going below zero when the closing mark comes before the
    // end of the opening one. With the opening mark found at 10 and the closing one at 15, the
    // name starts at 12 and is 3 characters long.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2) return std::string(text);
    return std::string(text.substr(open + 2, close - open - 2));
}

void QMBRTwitterXMLParser::parseXMLData(std::string_view data) {
    m_messages.clear();
    *m_state = State{};
    // The switches come first because they decide whether the filter array is fetched at all.
    m_state->switches = QMBRFilterSwitches::read();
    if (m_state->switches.rulesApply(m_scope)) m_state->rules.emplace(QMBRTwitterClient::getFilterArray(false));
    if (kit::text::isValidUtf8(data)) {
        (void)kit::XmlReader::parse(data, *this);
    } else {
        (void)kit::XmlReader::parse(kit::text::sanitize(data), *this);
    }
    // Drops a record still open when reading stopped at an error; it was never added to the list.
    m_state->clearRecord();
}

void QMBRTwitterXMLParser::xmlStartElement(kit::XmlReader&, std::string_view name, const kit::XmlAttributes&) {
    State& s = *m_state;
    s.readText = false;
    s.text.clear();
    // Inside a skipped record only the nesting is counted, so the matching end tag brings the
    // count back to 0 and the outer record resumes with its flags untouched.
    if (s.nestedRecords > 0) {
        if (name == "status" || name == "direct_message") ++s.nestedRecords;
        return;
    }
    if (name == "status" || name == "direct_message") {
        if (s.inRecord) {
            ++s.nestedRecords;
            return;
        }
        s.clearRecord();
        s.current = QMBRMessage::init();
        s.inRecord = true;
        s.directMessage = name == "direct_message";
        return;
    }
    if (!s.inRecord) return;
    if (s.entitiesMode) {
        if (name == "url") {
            // Within media the "url" element holds the address directly, so no outer and inner
            // level is counted.
            if (s.mediaMode) {
                s.readText = true;
            } else if (++s.urlTagCount == 1) {
                s.entity = {};  // the outer element; the inner one carries the address
            } else {
                s.readText = true;
            }
            return;
        }
        if (name == "media") s.mediaMode = true;
        else if (name == "creative" && s.mediaMode) {
            s.creativeMode = true;
            s.entity = {};
        }
    } else if (name == "retweeted_status" && !s.rtMode) {
        // The retweet is attached to its record at once and filled through s.rt afterwards, so
        // both pointers must go on naming the same object.
        s.rt = QMBRMessage::init();
        s.current->setRt(s.rt);
        s.rtMode = true;
        return;
    } else if (name == "user") {
        (s.rtMode ? s.rtAuthorMode : s.authorMode) = true;
    } else if (name == "sender") {
        s.authorMode = true;
    } else if (name == "recipient") {
        s.recipientMode = true;
    } else if (name == "geo") {
        s.geoMode = true;
    } else if (name == "coordinates") {
        s.coordMode = true;
    } else if (name == "place") {
        s.placeMode = true;
    } else if (name == "entities") {
        s.entitiesMode = true;
        // The list belongs to one "entities" element at a time; links gathered earlier and not yet
        // expanded are lost here, which is why a retweet's links are expanded at its own end tag.
        s.entities.clear();
        s.urlTagCount = 0;
    }
    if (collected(name)) s.readText = true;
}

void QMBRTwitterXMLParser::xmlCharacters(kit::XmlReader&, std::string_view text) {
    if (m_state->readText) m_state->text += text;
}

void QMBRTwitterXMLParser::xmlEndElement(kit::XmlReader&, std::string_view name) {
    State& s = *m_state;
    // Saved before the reset below. A container with children has already lost the flag to them,
    // so its end tag delivers no field.
    const bool hadText = s.readText;
    std::string text = std::move(s.text);
    s.readText = false;
    s.text.clear();
    if (s.nestedRecords > 0) {
        if (name == "status" || name == "direct_message") --s.nestedRecords;
        return;
    }
    if (!s.inRecord) return;

    // The inner end tag stores the address and steps the count from 2 to 1; the display and
    // expanded forms may come before or after it. The outer end tag then finds 1, files the
    // finished entity and returns to 0.
    if (s.entitiesMode && name == "url" && !s.mediaMode) {
        if (s.urlTagCount >= 2) {
            s.entity.url = std::move(text);
            s.urlTagCount = 1;
        } else if (s.urlTagCount == 1) {
            s.entities.push_back(std::move(s.entity));
            s.entity = {};
            s.urlTagCount = 0;
        }
        return;
    }
    // Must run before the flags are cleared below, since they tell endOfField() whose field this
    // is.
    if (hadText) endOfField(name, std::move(text));

    if (name == "status" || name == "direct_message") {
        finishRecord();
    } else if (name == "retweeted_status" && s.rtMode) {
        // Uses up the entity list, so the retweet's links are not applied again to the outer
        // record's text.
        if (s.rt) s.expandLinks(*s.rt);
        s.rtMode = s.rtAuthorMode = false;
    } else if (name == "user" || name == "sender") {
        if (s.rtAuthorMode) s.rtAuthorMode = false;
        else s.authorMode = false;
    } else if (name == "recipient") {
        s.recipientMode = false;
    } else if (name == "geo") {
        s.geoMode = false;
    } else if (name == "coordinates") {
        s.coordMode = false;
    } else if (name == "place") {
        s.placeMode = false;
    } else if (name == "entities") {
        s.entitiesMode = s.mediaMode = s.creativeMode = false;
        s.urlTagCount = 0;
    } else if (name == "media" && s.entitiesMode) {
        s.mediaMode = s.creativeMode = false;
    } else if (name == "creative" && s.creativeMode) {
        s.entities.push_back(std::move(s.entity));
        s.entity = {};
        s.creativeMode = false;
    }
}

// The modes are tested from the innermost context outwards, and each branch returns. That keeps
// same-named fields apart: an "id" inside a place sets the place id, one inside an author is
// ignored, and only one outside these modes becomes the status id. The caller must have a record
// open, as s.current is dereferenced unchecked.
void QMBRTwitterXMLParser::endOfField(std::string_view name, std::string text) {
    State& s = *m_state;
    QMBRMessage& record = *s.current;
    if (s.entitiesMode) {
        // Only a media address gets this far; the "url" elements of plain links are handled in
        // xmlEndElement().
        if (name == "url") {
            s.entity.url = std::move(text);
        } else if (name == "display_url") {
            s.entity.display = kit::text::lowercase(text).find("http://") == std::string::npos ? "http://" + text : text;
        } else if (name == "expanded_url") {
            s.entity.expanded = std::move(text);
        } else if (name == "media_url") {
            auto media = record.media();
            media.push_back(text);
            record.setMedia(std::move(media));
            // Once a retweet has been seen, a picture goes to both records, whichever of them the
            // entities belong to.
            if (s.rt) {
                auto rtMedia = s.rt->media();
                rtMedia.push_back(std::move(text));
                s.rt->setMedia(std::move(rtMedia));
            }
        }
        return;
    }
    if (s.geoMode || s.coordMode) {
        if (name == "point" || name == "georss:point") {
            std::string point = QMBRXMLHTTPEncoder::decodeXML(text);
            if (s.geoMode) record.setGeo(std::move(point));
            else record.setGeoCoord(std::move(point));
        }
        return;
    }
    if (s.placeMode) {
        if (name == "name") record.setPlaceName(QMBRXMLHTTPEncoder::decodeXML(text));
        else if (name == "full_name") record.setPlaceFullName(QMBRXMLHTTPEncoder::decodeXML(text));
        else if (name == "id") record.setPlaceId(QMBRXMLHTTPEncoder::decodeXML(text));
        else if (name == "country") record.setPlaceCountry(QMBRXMLHTTPEncoder::decodeXML(text));
        return;
    }
    if (s.recipientMode) {
        if (name == "screen_name") record.setScreenNameRecipient(std::move(text));
        return;
    }
    if (s.authorMode || s.rtAuthorMode) {
        QMBRMessage& author = (s.rtAuthorMode && s.rt) ? *s.rt : record;
        if (name == "name") {
            author.setName(std::move(text));
        } else if (name == "screen_name") {
            // The outer record keeps a copy of the retweeted author's screen name; it must be
            // taken before the text is moved on the next line.
            if (s.rtAuthorMode) record.setRtScreenName(text);
            author.setScreenName(std::move(text));
        } else if (name == "profile_image_url") {
            (s.rtAuthorMode ? s.rtIconUrl : s.iconUrl) = bigger(std::move(text));
        } else if (name == "geo_enabled") {
            author.setGeoEnabled(text == "true");
        } else if (name == "verified") {
            author.setVerified(text == "true");
        }
        return;
    }
    QMBRMessage& target = (s.rtMode && s.rt) ? *s.rt : record;
    if (name == "id") {
        if (s.rtMode) record.setRtStatusId(text);
        target.setStatusId(std::move(text));
    } else if (name == "text") {
        // Decoding runs before the heart replacement, so a "<3" whose first character arrived
        // escaped is recognised too.
        target.setText(decodeHeart(kit::htmlentities::decode(QMBRXMLHTTPEncoder::decodeXML(text))));
    } else if (name == "source") {
        target.setSource(decodeSource(text));
        target.setSourceLink(QMBRXMLHTTPEncoder::decodeXML(text));
    } else if (name == "created_at") {
        // A date that cannot be parsed leaves the timestamp as the new record has it.
        if (auto date = kit::dateformat::parseTwitterDate(text)) target.setTimestamp(*date);
    } else if (name == "favorited") {
        target.setFavorited(text == "true");
    } else if (name == "possibly_sensitive") {
        target.setNsfw(text == "true");
    } else if (name == "in_reply_to_status_id") {
        target.setIn_reply_to_status_id(std::move(text));
    } else if (name == "in_reply_to_screen_name") {
        target.setIn_reply_to_screen_name(std::move(text));
    }
}

// Links, icon and image address are set before finishedToSetProperties(), and the retweet is
// completed as well before the mute test, so that the test sees both in their final state.
void QMBRTwitterXMLParser::finishRecord() {
    State& s = *m_state;
    auto record = s.current;
    s.expandLinks(*record);
    record->setIconForURL(s.iconUrl);
    record->setProfile_image_url(s.iconUrl);
    record->finishedToSetProperties(s.directMessage);
    if (s.rt) {
        s.rt->setIconForURL(s.rtIconUrl);
        s.rt->setProfile_image_url(s.rtIconUrl);
        s.rt->finishedToSetProperties(s.directMessage);
    }
    // One empty matcher, built on first use and shared by all parsers, stands in when no rules
    // were loaded. The test still runs then, because the switches are passed to it too.
    static const QMBRFilterMatcher kNoRules({});
    if (!QMBRTwitterJSONParser::shouldFilter(*record, m_scope, false, s.switches, s.rules ? *s.rules : kNoRules))
        m_messages.push_back(std::move(record));
    s.clearRecord();
}
