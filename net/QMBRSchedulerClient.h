#pragma once
// The scheduled-tweets client; pool type 8. Its requests and reply handling arrive with its own feature; until then
// it is the signing client under its own name, returning itself to the pool.
#include <string>

#include "net/QMBROAuthClient.h"
#include "net/QMBRPooledClient.h"

class QMBRSchedulerClient : public QMBRPooledClient<QMBROAuthClient> {
public:
    // The pool lends this class for this type (QMBRHttpClientPool::idleClientWithType<QMBRSchedulerClient>()).
    static constexpr QMBRHttpClientType kPoolType = 8;
    std::string className() const override { return "QMBRSchedulerClient"; }
};
