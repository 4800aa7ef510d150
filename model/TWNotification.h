#pragma once
// One entry of the activity list: someone liked, retweeted, quoted or mentioned a tweet, or followed
// the account. Kept newest first in a per-account keyed archive ("interactions-<screen name>.plist"
// in the timeline cache folder); the list operations that keep that order and size live here too.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Date.h"
#include "kit/foundation/KeyedArchive.h"

class QMBRMessage;
class QMBRUser;

class TWNotification final : public kit::Archivable {
public:
    static constexpr const char* kClassName = "TWNotification";
    static constexpr const char* kMessageKey = "message";
    static constexpr const char* kUsersKey = "users";
    static constexpr const char* kTypeKey = "type";
    static constexpr const char* kFromUserKey = "fromUser";
    static constexpr const char* kTimestampKey = "timestamp";
    static constexpr const char* kProfileImageUrlKey = "fromProfileImageUrl";
    static constexpr const char* kRowIdKey = "rowId";

    TWNotification() = default;
    // The timestamp starts as the message's own time until the event's time replaces it.
    static std::shared_ptr<TWNotification> initWithMessage(std::shared_ptr<QMBRMessage> message, std::string type);
    static std::shared_ptr<TWNotification> initWithUser(std::shared_ptr<QMBRUser> user, std::string type);
    static std::shared_ptr<TWNotification> initWithCoder(const kit::Decoder& decoder);
    // Registers the class, and the model records it holds, for archiving. May run more than once.
    static void registerArchiveClass();

    const std::shared_ptr<QMBRMessage>& message() const { return m_message; }
    const std::optional<std::vector<std::shared_ptr<QMBRUser>>>& users() const { return m_users; }
    const std::string& type() const { return m_type; }
    const std::optional<std::string>& fromUser() const { return m_fromUser; }
    std::optional<kit::Date> timestamp() const { return m_timestamp; }
    const std::optional<std::string>& fromProfileImageUrl() const { return m_profileImageUrl; }
    // The row of the `notifications` table the entry was made from; nullopt for entries archived
    // before rows were remembered.
    std::optional<int64_t> rowId() const { return m_rowId; }
    void setRowId(int64_t id) { m_rowId = id; }

    void setFromUser(std::string user) { m_fromUser = std::move(user); }
    void setTimestamp(kit::Date date) { m_timestamp = date; }
    void setProfileImageUrl(std::string url) { m_profileImageUrl = std::move(url); }
    void addUser(std::shared_ptr<QMBRUser> user);

    // True when both concern the same tweet.
    bool isEqual(const TWNotification& other) const;

    std::string className() const override { return kClassName; }
    void encodeWithCoder(kit::Coder& coder) const override;

private:
    std::shared_ptr<QMBRMessage> m_message;
    std::optional<std::vector<std::shared_ptr<QMBRUser>>> m_users;
    std::string m_type;
    std::optional<std::string> m_fromUser;
    std::optional<kit::Date> m_timestamp;
    std::optional<std::string> m_profileImageUrl;
    std::optional<int64_t> m_rowId;
};

namespace TWNotificationList {
using List = std::vector<std::shared_ptr<TWNotification>>;

inline constexpr size_t kTrimAt = 601;      // a list this long or longer is cut back ...
inline constexpr size_t kTrimTo = 599;      // ... to this many entries
inline constexpr size_t kArchiveLimit = 2000;

// "interactions-<screen name>.plist" in the timeline cache folder.
std::string archivePath(const std::string& screenName);
// Inserts before the first entry that is older (after the ones as old). An entry counts as present,
// and is dropped, when one in the list was made from the same row; an entry that names no row, as
// archived entries may not, is told apart by its timestamp instead. False when dropped.
bool insertSorted(List& list, const std::shared_ptr<TWNotification>& entry);
// Keeps the 599 newest once the list holds 601 or more.
void cleanUp(List& list);
// Archives the first 2000 entries. False when nothing was written.
bool save(const List& list, const std::string& screenName);
// The archived entries in their stored order; empty when the file is missing or unreadable.
List load(const std::string& screenName);
}  // namespace TWNotificationList
