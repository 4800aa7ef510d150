#pragma once
// One tweet or direct message: the unit every timeline, cell, detail screen and archive file handles.
//
// Readers create an empty record, set its fields, call loadMedia before adding media and finish with
// finishedToSetProperties, which classifies the record for the current account. A retweet is a wrapper
// whose author is the retweeting user, with the retweeted tweet complete in rt; a quote keeps the quoted
// tweet's id in embeddedStatusId and, once known, the quoted tweet in qt.
//
// Main thread only: records are shared between rows and screens, all on the main thread. A reader may
// build a fresh record on a worker and hand it over; once handed over, no other thread touches it (an
// archive save encodes the records into plain values on the main thread first).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/components/UriScanner.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/KeyedArchive.h"

class QMBRIconContainer;
class QMBRUser;

class QMBRMessage final : public kit::Archivable {
public:
    static constexpr const char* kClassName = "QMBRMessage";

    enum ReplyType : int32_t {
        ReplyTypeOther = 0,
        ReplyTypeDirectMessage = 1,
        ReplyTypeReplyToMe = 2,
        ReplyTypeMentionsMe = 3,  // also set by highlighting
        ReplyTypeMine = 4,
    };

    QMBRMessage() = default;
    static std::shared_ptr<QMBRMessage> init() { return std::make_shared<QMBRMessage>(); }
    // The archive form: missing keys give nil, 0 or NO; the links are detected again.
    static std::shared_ptr<QMBRMessage> initWithCoder(const kit::Decoder& decoder);

    // the tweet's or message's id
    std::string statusId() const { return m_statusId; }
    // The same test without the copy, for searches through long timelines.
    bool hasStatusId(const std::string& statusId) const { return m_statusId == statusId; }
    void setStatusId(std::string v) { m_statusId = std::move(v); }
    // author's display name
    std::string name() const { return m_name; }
    void setName(std::string v) { m_name = std::move(v); }
    // author's screen name, without "@"
    std::string screenName() const { return m_screenName; }
    void setScreenName(std::string v) { m_screenName = std::move(v); }
    // retweet wrapper: screen name of the retweeted tweet's author
    std::string rtScreenName() const { return m_rtScreenName; }
    void setRtScreenName(std::string v) { m_rtScreenName = std::move(v); }
    // retweet wrapper: id of the retweeted tweet; empty on every other record
    std::string rtStatusId() const { return m_rtStatusId; }
    void setRtStatusId(std::string v) { m_rtStatusId = std::move(v); }
    // direct message: recipient's screen name
    std::string screenNameRecipient() const { return m_screenNameRecipient; }
    void setScreenNameRecipient(std::string v) { m_screenNameRecipient = std::move(v); }
    // the author has location enabled
    bool geoEnabled() const { return m_geoEnabled; }
    void setGeoEnabled(bool v) { m_geoEnabled = v; }
    // marked possibly sensitive
    bool nsfw() const { return m_nsfw; }
    void setNsfw(bool v) { m_nsfw = v; }
    // the tweet's coordinates as text
    std::string geo() const { return m_geo; }
    void setGeo(std::string v) { m_geo = std::move(v); }
    // coordinates as text (legacy XML reader only)
    std::string geoCoord() const { return m_geoCoord; }
    void setGeoCoord(std::string v) { m_geoCoord = std::move(v); }
    std::string placeName() const { return m_placeName; }
    void setPlaceName(std::string v) { m_placeName = std::move(v); }
    std::string placeFullName() const { return m_placeFullName; }
    void setPlaceFullName(std::string v) { m_placeFullName = std::move(v); }
    std::string placeCountry() const { return m_placeCountry; }
    void setPlaceCountry(std::string v) { m_placeCountry = std::move(v); }
    std::string placeId() const { return m_placeId; }
    void setPlaceId(std::string v) { m_placeId = std::move(v); }
    // the author is verified
    bool verified() const { return m_verified; }
    void setVerified(bool v) { m_verified = v; }
    // the current user follows the author
    bool following() const { return m_following; }
    void setFollowing(bool v) { m_following = v; }
    // the full text
    std::string text() const { return m_text; }
    void setText(std::string v) { m_text = std::move(v); }
    // the full text as received, before link expansion
    std::string textOriginal() const { return m_textOriginal; }
    void setTextOriginal(std::string v) { m_textOriginal = std::move(v); }
    // the part of the text that is shown
    std::string textDisplay() const { return m_textDisplay; }
    void setTextDisplay(std::string v) { m_textDisplay = std::move(v); }
    // the shown part as received
    std::string textOriginalDisplay() const { return m_textOriginalDisplay; }
    void setTextOriginalDisplay(std::string v) { m_textOriginalDisplay = std::move(v); }
    // on a gap marker: the id of the row below the gap
    std::string location() const { return m_location; }
    void setLocation(std::string v) { m_location = std::move(v); }
    // posting application; on a gap marker the upper bound of the missing range
    std::string source() const { return m_source; }
    void setSource(std::string v) { m_source = std::move(v); }
    std::string sourceLink() const { return m_sourceLink; }
    void setSourceLink(std::string v) { m_sourceLink = std::move(v); }
    // counts as received
    std::string retweetCount() const { return m_retweetCount; }
    void setRetweetCount(std::string v) { m_retweetCount = std::move(v); }
    std::string favoriteCount() const { return m_favoriteCount; }
    void setFavoriteCount(std::string v) { m_favoriteCount = std::move(v); }
    std::string replyCount() const { return m_replyCount; }
    void setReplyCount(std::string v) { m_replyCount = std::move(v); }
    // author's numeric id
    int64_t userId() const { return m_userId; }
    void setUserId(int64_t v) { m_userId = v; }
    // direct message: recipient's numeric id
    int64_t userIdRecipient() const { return m_userIdRecipient; }
    void setUserIdRecipient(int64_t v) { m_userIdRecipient = v; }
    std::string in_reply_to_status_id() const { return m_in_reply_to_status_id; }
    void setIn_reply_to_status_id(std::string v) { m_in_reply_to_status_id = std::move(v); }
    std::string in_reply_to_screen_name() const { return m_in_reply_to_screen_name; }
    void setIn_reply_to_screen_name(std::string v) { m_in_reply_to_screen_name = std::move(v); }
    // creation time
    std::optional<kit::Date> timestamp() const { return m_timestamp; }
    void setTimestamp(std::optional<kit::Date> v) { m_timestamp = std::move(v); }
    // classification, see ReplyType
    int32_t replyType() const { return m_replyType; }
    void setReplyType(int32_t v) { m_replyType = v; }
    // read state: 0 unread, 1 read
    int32_t status() const { return m_status; }
    void setStatus(int32_t v) { m_status = v; }
    bool favorited() const { return m_favorited; }
    void setFavorited(bool v) { m_favorited = v; }
    // the signed-in account has retweeted this tweet, as the service last said
    bool retweeted() const { return m_retweeted; }
    void setRetweeted(bool v) { m_retweeted = v; }
    // scratch number a screen may give the record; not archived
    int32_t identifierId() const { return m_identifierId; }
    void setIdentifierId(int32_t v) { m_identifierId = v; }
    // the retweeted tweet (retweet wrapper only)
    std::shared_ptr<QMBRMessage> rt() const { return m_rt; }
    void setRt(std::shared_ptr<QMBRMessage> v) { m_rt = std::move(v); }
    // the quoted tweet, once fetched
    std::shared_ptr<QMBRMessage> qt() const { return m_qt; }
    void setQt(std::shared_ptr<QMBRMessage> v) { m_qt = std::move(v); }
    // link to a long-text service's full text
    std::string tl() const { return m_tl; }
    void setTl(std::string v) { m_tl = std::move(v); }
    // the same for a second long-text service
    std::string tm() const { return m_tm; }
    void setTm(std::string v) { m_tm = std::move(v); }
    // present on a promoted or popular tweet
    std::optional<std::string> popularCount() const { return m_popularCount; }
    void setPopularCount(std::optional<std::string> v) { m_popularCount = std::move(v); }
    // A tweet counts as popular only with a count other than zero: the stream marks every tweet "0".
    bool isPopular() const;
    // photo URLs in order
    std::vector<std::string> media() const { return m_media; }
    void setMedia(std::vector<std::string> v) { m_media = std::move(v); }
    // alternative texts of the media
    std::vector<std::string> mediaDescriptions() const { return m_mediaDescriptions; }
    void setMediaDescriptions(std::vector<std::string> v) { m_mediaDescriptions = std::move(v); }
    std::string profile_image_url() const { return m_profile_image_url; }
    void setProfile_image_url(std::string v) { m_profile_image_url = std::move(v); }
    std::string video_url() const { return m_video_url; }
    void setVideo_url(std::string v) { m_video_url = std::move(v); }
    std::string gif_thumbnail() const { return m_gif_thumbnail; }
    void setGif_thumbnail(std::string v) { m_gif_thumbnail = std::move(v); }
    std::string video_thumbnail() const { return m_video_thumbnail; }
    void setVideo_thumbnail(std::string v) { m_video_thumbnail = std::move(v); }
    // links of the shown text; not archived, rebuilt on decoding
    std::vector<kit::MarkedLink> links() const { return m_links; }
    void setLinks(std::vector<kit::MarkedLink> v) { m_links = std::move(v); }
    std::string lang() const { return m_lang; }
    void setLang(std::string v) { m_lang = std::move(v); }
    // the text links a photo host
    bool containsImage() const { return m_containsImage; }
    void setContainsImage(bool v) { m_containsImage = v; }
    // id of the quoted tweet; absent when no quote
    std::optional<std::string> embeddedStatusId() const { return m_embeddedStatusId; }
    void setEmbeddedStatusId(std::optional<std::string> v) { m_embeddedStatusId = std::move(v); }
    // on a reply: screen names mentioned in its text
    int32_t repliedUserCount() const { return m_repliedUserCount; }
    void setRepliedUserCount(int32_t v) { m_repliedUserCount = v; }
    // milliseconds
    int64_t videoDuration() const { return m_videoDuration; }
    void setVideoDuration(int64_t v) { m_videoDuration = v; }

    // The author's avatar from the avatar cache; only a record decoded from an archive that named one
    // holds it.
    std::shared_ptr<QMBRIconContainer> iconContainer() const { return m_iconContainer; }
    // Drops the avatar container; the URL is not used (readers call it, so a fresh record has none).
    void setIconForURL(const std::string& url);

    // Sets replyType by the first rule that holds: direct message 1, own tweet 4, reply to the current
    // account 2, mention of it 3, else 0. Readers call it once, after setting every field.
    void finishedToSetProperties(bool isDirectMessage);
    // The same for the account of that screen name (a reader off the main thread passes it in).
    void finishedToSetProperties(bool isDirectMessage, const std::string& accountScreenName);
    // The author is the current account (exact, case included).
    bool isMyUpdate() const;
    // The text begins with a mention of the current account.
    bool isReplyToMe() const;
    // The text mentions the current account anywhere, or this retweets the account's own tweet.
    bool isProbablyReplyToMe() const;
    // The three tests for the account of that screen name.
    bool isMyUpdate(const std::string& accountScreenName) const;
    bool isReplyToMe(const std::string& accountScreenName) const;
    bool isProbablyReplyToMe(const std::string& accountScreenName) const;
    // replyType 3 when the text mentions the name (case-sensitive) or this retweets the current
    // account's tweet; otherwise replyType is left alone.
    void hilightUserReplyWithScreenName(const std::string& screenName);
    // The device's first preferred language starts with lang, or either is missing.
    bool isDeviceLanguage() const;
    // The text (the retweeted tweet's for a retweet) links a photo or short-video host.
    bool containsPhoto() const;
    bool containsEmbeddedTweet() const;

    // New user records from the author fields of this record, of rt and of qt.
    std::shared_ptr<QMBRUser> userFromStatus() const;
    std::shared_ptr<QMBRUser> userFromRetweet() const;
    std::shared_ptr<QMBRUser> userFromQuotedTweet() const;

    // Starts media and mediaDescriptions afresh (readers call it before adding media).
    void loadMedia();

    // Equal when both have a status id and the ids are the same string.
    bool isEqual(const QMBRMessage& other) const;

    // The archive keys, in the order they are written (51).
    static const std::vector<std::string>& archiveKeys();

    std::string className() const override { return kClassName; }
    void encodeWithCoder(kit::Coder& coder) const override;

private:
    struct ArchiveTable;
    friend struct ArchiveTable;
    void rebuildLinks();
    std::string m_statusId;
    std::string m_name;
    std::string m_screenName;
    std::string m_rtScreenName;
    std::string m_rtStatusId;
    std::string m_screenNameRecipient;
    bool m_geoEnabled = false;
    bool m_nsfw = false;
    std::string m_geo;
    std::string m_geoCoord;
    std::string m_placeName;
    std::string m_placeFullName;
    std::string m_placeCountry;
    std::string m_placeId;
    bool m_verified = false;
    bool m_following = false;
    std::string m_text;
    std::string m_textOriginal;
    std::string m_textDisplay;
    std::string m_textOriginalDisplay;
    std::string m_location;
    std::string m_source;
    std::string m_sourceLink;
    std::string m_retweetCount;
    std::string m_favoriteCount;
    std::string m_replyCount;
    int64_t m_userId = 0;
    int64_t m_userIdRecipient = 0;
    std::string m_in_reply_to_status_id;
    std::string m_in_reply_to_screen_name;
    std::optional<kit::Date> m_timestamp;
    int32_t m_replyType = 0;
    int32_t m_status = 0;
    bool m_favorited = false;
    bool m_retweeted = false;
    int32_t m_identifierId = 0;
    std::shared_ptr<QMBRMessage> m_rt;
    std::shared_ptr<QMBRMessage> m_qt;
    std::string m_tl;
    std::string m_tm;
    std::optional<std::string> m_popularCount;
    std::vector<std::string> m_media;
    std::vector<std::string> m_mediaDescriptions;
    std::string m_profile_image_url;
    std::string m_video_url;
    std::string m_gif_thumbnail;
    std::string m_video_thumbnail;
    std::vector<kit::MarkedLink> m_links;
    std::string m_lang;
    bool m_containsImage = false;
    std::optional<std::string> m_embeddedStatusId;
    int32_t m_repliedUserCount = 0;
    int64_t m_videoDuration = 0;
    std::shared_ptr<QMBRIconContainer> m_iconContainer;
};
