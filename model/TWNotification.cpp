/*
 * Builds activity entries from a message, a user or an archive, and keeps lists of them in order
 * and on disk. A list is loaded, grown through insertSorted, shortened by cleanUp and written by
 * save. Sorting and trimming both rely on the list being newest first and holding no null entries.
 */
#include "model/TWNotification.h"

#include <algorithm>

#include "model/QMBRArchiveClasses.h"
#include "model/QMBRCache.h"
#include "model/QMBRMessage.h"
#include "model/QMBRUser.h"

std::shared_ptr<TWNotification> TWNotification::initWithMessage(std::shared_ptr<QMBRMessage> message,
                                                                std::string type) {
    auto entry = std::make_shared<TWNotification>();
    // The time is read before the message is moved into the entry on the next line.
    if (message) entry->m_timestamp = message->timestamp();
    entry->m_message = std::move(message);
    entry->m_type = std::move(type);
    return entry;
}

std::shared_ptr<TWNotification> TWNotification::initWithUser(std::shared_ptr<QMBRUser> user, std::string type) {
    auto entry = std::make_shared<TWNotification>();
    // The user list exists even when the user is null, so it is empty rather than nullopt. The
    // message and timestamp stay unset until a setter supplies the time.
    entry->m_users.emplace();
    if (user) entry->m_users->push_back(std::move(user));
    entry->m_type = std::move(type);
    return entry;
}

std::shared_ptr<TWNotification> TWNotification::initWithCoder(const kit::Decoder& decoder) {
    auto entry = std::make_shared<TWNotification>();
    entry->m_message = decoder.decodeObject<QMBRMessage>(kMessageKey);
    // The key is written only when a list exists, so checking for it keeps "no list" distinct from
    // "empty list" across a save and load. The row below is treated the same way.
    if (decoder.containsValueForKey(kUsersKey)) entry->m_users = decoder.decodeArray<QMBRUser>(kUsersKey);
    entry->m_type = decoder.decodeString(kTypeKey);
    entry->m_fromUser = decoder.decodeOptionalString(kFromUserKey);
    entry->m_timestamp = decoder.decodeDate(kTimestampKey);
    entry->m_profileImageUrl = decoder.decodeOptionalString(kProfileImageUrlKey);
    if (decoder.containsValueForKey(kRowIdKey)) entry->m_rowId = decoder.decodeInt64(kRowIdKey);
    return entry;
}

void TWNotification::encodeWithCoder(kit::Coder& coder) const {
    coder.encodeObject(m_message, kMessageKey);
    if (m_users) coder.encodeArray(*m_users, kUsersKey);
    coder.encodeString(m_type, kTypeKey);
    coder.encodeString(m_fromUser, kFromUserKey);
    coder.encodeDate(m_timestamp, kTimestampKey);
    coder.encodeString(m_profileImageUrl, kProfileImageUrlKey);
    if (m_rowId) coder.encodeInt64(*m_rowId, kRowIdKey);
}

void TWNotification::registerArchiveClass() {
    QMBRRegisterArchiveClasses();
    kit::ArchiveRegistry::shared().registerClass<TWNotification>(kClassName);
}

void TWNotification::addUser(std::shared_ptr<QMBRUser> user) {
    if (!m_users) m_users.emplace();
    m_users->push_back(std::move(user));
}

// Entries without a message, such as those made by initWithUser, equal nothing, not even
// themselves.
bool TWNotification::isEqual(const TWNotification& other) const {
    return m_message && other.m_message && m_message->isEqual(*other.m_message);
}

namespace TWNotificationList {

std::string archivePath(const std::string& screenName) {
    std::string path = QMBRCache::createArchiverCacheDirectory();
    // No separator is added, so the directory string has to end with one for the file to land
    // inside it.
    path.append("interactions-").append(screenName).append(".plist");
    return path;
}

// With times 30, 20, 20, 10, a new entry at 20 from an unseen row goes in just before the 10. The
// same entry without a row is dropped at the first 20.
bool insertSorted(List& list, const std::shared_ptr<TWNotification>& entry) {
    if (!entry) return false;
    const auto row = entry->rowId();
    // The whole list is searched, as the same row may sit under a different time. Entries without
    // a row never match here.
    if (row && std::ranges::any_of(list, [&](const auto& e) { return e->rowId() == row; })) return false;
    // An entry without a timestamp is placed as if it had a default-constructed date, and so are
    // those it is compared with.
    const double t = entry->timestamp().value_or(kit::Date()).timeIntervalSince1970();
    auto place = list.end();
    for (auto it = list.begin(); it != list.end(); ++it) {
        const double other = (*it)->timestamp().value_or(kit::Date()).timeIntervalSince1970();
        // This check must come before the scan stops. In a newest-first list, entries of equal
        // time all stand ahead of the first older one, so none is missed.
        if (other == t && !row) return false;
        if (other < t) {
            place = it;
            break;
        }
    }
    list.insert(place, entry);
    return true;
}

void cleanUp(List& list) {
    // The cut takes entries off the end, which are the oldest only while the order holds. The gap
    // between the limits avoids trimming on every insert: 600 entries are left alone, and 601
    // become 599.
    if (list.size() >= kTrimAt) list.resize(kTrimTo);
}

bool save(const List& list, const std::string& screenName) {
    TWNotification::registerArchiveClass();
    // Taking the smaller count keeps the end iterator inside a short list. The copy shares the
    // entries and leaves the caller's list untouched.
    const List head(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), kArchiveLimit)));
    return kit::KeyedArchiver::archiveRootObject(head, archivePath(screenName));
}

List load(const std::string& screenName) {
    TWNotification::registerArchiveClass();
    return kit::KeyedUnarchiver::unarchiveArrayWithFile<TWNotification>(archivePath(screenName));
}

}  // namespace TWNotificationList
