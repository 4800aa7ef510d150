#pragma once
// The user-stream client (never lent: the application delegate owns its one stream client); pool type 1. Its requests and reply handling arrive with its own feature; until then
// it is the signing client under its own name, returning itself to the pool.
#include <string>

#include "net/QMBROAuthClient.h"
#include "net/QMBRPooledClient.h"

class QMBRTwitterStreamClient : public QMBRPooledClient<QMBROAuthClient> {
public:
    std::string className() const override { return "QMBRTwitterStreamClient"; }
};
