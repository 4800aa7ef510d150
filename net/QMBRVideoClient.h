#pragma once
// The video and audio upload client; pool type 10. Its requests and reply handling arrive with its own feature; until then
// it is the signing client under its own name, returning itself to the pool.
#include <string>

#include "net/QMBROAuthClient.h"
#include "net/QMBRPooledClient.h"

class QMBRVideoClient : public QMBRPooledClient<QMBROAuthClient> {
public:
    std::string className() const override { return "QMBRVideoClient"; }
};
