#pragma once
// The Twitter REST client (timelines, tweets, direct messages, search, likes); pool type 0. Until its
// requests and reply handling arrive it is the signing client under its own name, returning itself to
// the pool, plus what the readers need of it: the current account's mute rules.
#include <memory>
#include <string>
#include <vector>

#include "model/QMBRFilter.h"
#include "net/QMBROAuthClient.h"
#include "net/QMBRPooledClient.h"

class QMBRTwitterClient : public QMBRPooledClient<QMBROAuthClient> {
public:
    std::string className() const override { return "QMBRTwitterClient"; }

    // The current account's rows of `globalfilter` (user default "accountId"), read afresh from the
    // database at each call. all = false: only rules active now (no expiry, or expiring at or after the
    // current second), at most 100, never-expiring first, then soonest expiry, newest row first among
    // equals. all = true: every row of the account in that order. Empty when the database cannot be read.
    static std::vector<std::shared_ptr<QMBRFilter>> getFilterArray(bool all);
    static std::vector<std::shared_ptr<QMBRFilter>> getFilterArray() { return getFilterArray(false); }

    // The most active rules one read applies.
    static constexpr int kActiveFilterLimit = 100;
};
