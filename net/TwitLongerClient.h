#pragma once
// The long-tweet and notes client; pool type 7. Its requests and reply handling arrive with its own feature; until then
// it is the base client under its own name, returning itself to the pool.
#include <string>

#include "net/QMBRHttpClient.h"
#include "net/QMBRPooledClient.h"

class TwitLongerClient : public QMBRPooledClient<QMBRHttpClient> {
public:
    std::string className() const override { return "TwitLongerClient"; }
};
