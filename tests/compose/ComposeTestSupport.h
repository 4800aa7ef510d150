#pragma once
// The requests a composer makes by itself. As it comes on screen it asks for the posting account's
// profile (its picture and stored row) and, while its autocomplete has no contacts, pages the
// account's following list into the contacts archive. Tests that list what a behaviour sends set
// these two aside.
#include <string>
#include <vector>

#include "tests/support/FakeServer.h"

namespace corvana::testing {

inline bool isComposerLookup(const RecordedRequest& request) {
    return request.path == "/1.1/users/show.json" || request.path == "/1.1/friends/list.json";
}

// The server's requests in the order they came, the composer's own look-ups left out.
inline std::vector<RecordedRequest> requestsBesideComposerLookups(const FakeServer& server) {
    std::vector<RecordedRequest> out;
    for (auto& r : server.requests())
        if (!isComposerLookup(r)) out.push_back(std::move(r));
    return out;
}

}  // namespace corvana::testing
