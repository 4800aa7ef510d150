#pragma once
// The Twitter lists client; pool type 6. Its requests and reply handling arrive with its own feature; until then
// it is the signing client under its own name, returning itself to the pool.
#include <string>

#include "net/QMBROAuthClient.h"
#include "net/QMBRPooledClient.h"

class QMBRTwitterListClient : public QMBRPooledClient<QMBROAuthClient> {
public:
    // The pool lends this class for this type (QMBRHttpClientPool::idleClientWithType<QMBRTwitterListClient>()).
    static constexpr QMBRHttpClientType kPoolType = 6;
    std::string className() const override { return "QMBRTwitterListClient"; }
};
