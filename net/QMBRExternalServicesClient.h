#pragma once
// The client of the maker's servers and the outside services; pool type 5. Its requests and reply handling arrive with its own feature; until then
// it is the signing client under its own name, returning itself to the pool.
#include <string>

#include "net/QMBROAuthClient.h"
#include "net/QMBRPooledClient.h"

class QMBRExternalServicesClient : public QMBRPooledClient<QMBROAuthClient> {
public:
    std::string className() const override { return "QMBRExternalServicesClient"; }
};
