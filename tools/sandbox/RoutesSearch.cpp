// Discovery pages the app reads as a browser would: the public moments page, built from the seeded
// worldwide trends so its moments follow the data the trends screens show; each moment's cover is a
// picture the media host draws.
#include "tools/sandbox/RoutesCommon.h"

namespace sandbox {

void addSearchRoutes(Sandbox& s) {
    s.route("GET", "/i/moments", [&s](Request&) {
        std::string html = "<!DOCTYPE html><html><head><title>Moments</title></head><body><div class=\"MomentCapsuleList\">";
        for (const auto& row : s.store().rows("SELECT rank, name, volume FROM trends WHERE woeid = 1 ORDER BY rank")) {
            const std::string id = std::to_string(7000 + std::stoll(row[0]));
            // The cover is a picture on the media host, named as the service names its pictures, with
            // the size after a colon.
            const std::string cover = s.base() + "/media/moment/" + id + ".jpg";
            html += "<div class=\"MomentCapsuleSummary\" data-moment-id=\"" + id + "\">"
                    "<div class=\"MomentCapsuleSummary-cover\"><div class=\"MomentMediaItem\">"
                    "<img class=\"MomentMediaItem-entity MomentMediaItem-entity--image\" alt=\"\" src=\"" + cover + ":large\""
                    " data-resolved-url-large=\"" + cover + ":large\" data-preview-image-src=\"" + cover + ":small\"></div></div>"
                    "<a class=\"MomentCapsuleSummary-title\"><span>" + markupEscaped(row[1]) + "</span></a>"
                    "<span class=\"MomentCapsuleSubtitle-category\">Trending</span>"
                    "<span class=\"MomentCapsuleSubtitle-context\">Worldwide</span>"
                    "<div class=\"MomentCapsuleSummary-description\">What people say about " + markupEscaped(row[1]) + "</div>"
                    "<span class=\"MomentCapsuleLikesCount\">" + (row[2].empty() ? std::string("0") : row[2]) + "</span></div>";
        }
        html += "</div></body></html>";
        return Response::text(200, html, "text/html;charset=utf-8");
    }, {.auth = Auth::None, .family = "web", .limit = 100000});
}

}  // namespace sandbox
