#pragma once
// A pooled client that gives itself back to the pool once its request has ended, after the
// subclass's own handling of the reply.
#include <optional>

#include "kit/net/UrlSession.h"

template <class Base>
class QMBRPooledClient : public Base {
public:
    void requestSucceeded() override {
        Base::requestSucceeded();
        this->returnToPool();
    }
    void requestFailed(const std::optional<kit::UrlError>& error) override {
        Base::requestFailed(error);
        this->returnToPool();
    }
};
