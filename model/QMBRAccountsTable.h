#pragma once
// The rows of the `accounts` table as the account screens and the sign-in page use them: reading
// the list, storing a signed-in account (updating its row when it is already stored), refreshing
// the profile columns and deleting an account with its drafts and recent hashtags.
//
// Every operation opens its own connection. Token secrets never pass through here in the clear
// except on their way into the keychain: a row carries only the reference in `publickey`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/components/OAuthToken.h"

namespace QMBRAccountsTable {

struct Row {
    int64_t id = 0;
    std::string screenName;
    std::string password;
    std::string tokenKey;         // column `secretkey`
    std::string secretReference;  // column `publickey`: "keychain:<id>" (resolve with QMBRDatabase)
    std::string userId;           // the numeric Twitter id, empty until known
    std::string sleep;
    std::string sleepStart;
    std::string sleepEnd;
    std::string photoUrl;
    std::string bannerUrl;
    std::string followers;
    std::string following;
    std::string fullName;
};

// Every row in ascending id; empty when the database cannot be read.
std::vector<Row> load();

// Stores the account just signed in. A row with the same Twitter user id, or (when the id is not
// known on either side) the same screen name ignoring case, is updated in place: screen name,
// token and user id are replaced and nothing else changes. Otherwise a new row is added.
// The row id, or nullopt when nothing was stored.
std::optional<int64_t> storeSignedIn(const std::string& screenName, const std::string& userId,
                                     const kit::OAuthToken& token);

// The profile columns of the row(s) with this screen name. A missing value is stored as an empty
// string, so one absent field (a banner) does not keep the others from being refreshed.
struct Profile {
    std::string screenName;
    std::optional<std::string> photoUrl;
    std::optional<std::string> userId;
    std::optional<std::string> bannerUrl;
    int32_t followers = 0;
    int32_t following = 0;
    std::optional<std::string> fullName;
};
bool updateProfile(const Profile& profile);

// Deletes the account row and the drafts and hashtags kept for it, and its keychain secret.
bool remove(int64_t rowId);

// When no account is current (the settings that named it were lost), makes the first row whose
// screen name and token (key and keychain secret) are whole the current account, as switching to
// it would. True when an account was made current.
bool signInFromStoredRows();

}  // namespace QMBRAccountsTable
