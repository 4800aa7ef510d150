#pragma once
// The trends client; pool type 2. Its requests and reply handling arrive with its own feature; until then
// it is the signing client under its own name, returning itself to the pool.
#include <string>

#include "net/QMBROAuthClient.h"
#include "net/QMBRPooledClient.h"

class QMBRTwitterTrendsClient : public QMBRPooledClient<QMBROAuthClient> {
public:
    // The pool lends this class for this type (QMBRHttpClientPool::idleClientWithType<QMBRTwitterTrendsClient>()).
    static constexpr QMBRHttpClientType kPoolType = 2;
    std::string className() const override { return "QMBRTwitterTrendsClient"; }
};
