#pragma once
// The account the app acts for: its `accounts` row id, kept in the standard user defaults under
// "accountId". Every reader and writer of that setting goes through here, so that one rule decides
// what "no account" means rather than a fallback chosen at each site.
//
// The id is stored as decimal text; a number left there by an older home reads the same. Anything
// that is not a positive whole number (absent, empty, zero, a word, a flag) is no account, never
// the first account.
#include <cstdint>
#include <optional>
#include <string>

class QMBRCurrentAccount {
public:
    static constexpr const char* kDefaultsKey = "accountId";

    // The current account's row id; nullopt when there is none.
    static std::optional<int64_t> rowId();
    // The row id in decimal: the form per-account file names, keychain names and `accountid` columns
    // carry. Empty when there is no current account, so what is named or stored then belongs to no
    // account (the `accountid` columns' own default is that empty text).
    static std::string rowIdText();
    static bool isSet() { return rowId().has_value(); }
    // The first account keeps the per-account files that carry no id.
    static bool isFirstAccount() { return rowId() == 1; }

    // Makes the row current (an account switch, a newly stored account). The caller synchronises.
    static void setRowId(int64_t rowId);
};
