// The posting queue's profile list as the composer reads it: one Twitter profile for every account
// of the sandbox, so whoever signs in finds their own. Registered before the services' catch-all,
// which answers the queue's other requests.
#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

void addCompose3Routes(Sandbox& s) {
    s.route("GET", "/services/buffer/1/profiles.json", [&s](Request& r) {
        s.store().record("buffer", r.method, "/1/profiles.json", r.body);
        std::string list;
        for (const auto& row : s.store().rows("SELECT id, screen_name FROM users ORDER BY id")) {
            if (row.size() < 2) continue;
            list += (list.empty() ? "" : ",") + json::Object()
                                                    .str("id", "p" + row[0])
                                                    .str("service", "twitter")
                                                    .str("service_username", row[1])
                                                    .str("formatted_username", "@" + row[1])
                                                    .done();
        }
        return Response::json("[" + list + "]");
    },
            {.auth = Auth::None});
}

}  // namespace sandbox
