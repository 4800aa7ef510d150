#pragma once
// The Readability bookmarks client; pool type 13. Its requests and reply handling arrive with its own feature; until then
// it is the base client under its own name, returning itself to the pool.
#include <string>

#include "net/QMBRHttpClient.h"
#include "net/QMBRPooledClient.h"

class ReadabilityOAuthHttpClient : public QMBRPooledClient<QMBRHttpClient> {
public:
    std::string className() const override { return "ReadabilityOAuthHttpClient"; }
};
