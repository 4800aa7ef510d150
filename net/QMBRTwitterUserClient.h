#pragma once
// The users and relationships client; pool type 4. Its requests and reply handling arrive with its own feature; until then
// it is the signing client under its own name, returning itself to the pool.
#include <string>

#include "net/QMBROAuthClient.h"
#include "net/QMBRPooledClient.h"

class QMBRTwitterUserClient : public QMBRPooledClient<QMBROAuthClient> {
public:
    std::string className() const override { return "QMBRTwitterUserClient"; }
};
