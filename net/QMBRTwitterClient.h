#pragma once
// The Twitter REST client (timelines, tweets, direct messages, search, likes); pool type 0. Its requests and reply handling arrive with its own feature; until then
// it is the signing client under its own name, returning itself to the pool.
#include <string>

#include "net/QMBROAuthClient.h"
#include "net/QMBRPooledClient.h"

class QMBRTwitterClient : public QMBRPooledClient<QMBROAuthClient> {
public:
    std::string className() const override { return "QMBRTwitterClient"; }
};
