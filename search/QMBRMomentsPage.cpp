/*
 * Turns the HTML of a moments page into moment objects. The page is parsed into a Gumbo tree, the
 * tree is walked from its root, and each element of the summary class yields one moment whose
 * parts are looked up by class beneath it. Attribute values come from the tree, while texts are
 * cut out of the page source by the offsets Gumbo records, so the source has to stay alive and
 * unchanged for the whole walk.
 */
#include "search/QMBRMomentsPage.h"

#include <gumbo.h>

#include <functional>
#include <optional>
#include <regex>

#include "search/QMBRMoment.h"

namespace {

// Compares whole names, split at HTML white space and case-sensitively. An element of class
// "MomentCapsuleSummary-title" therefore does not count as "MomentCapsuleSummary", which a plain
// substring test would get wrong. Two spaces in a row give an empty piece that matches no real
// name.
bool hasClass(const GumboElement& e, std::string_view name) {
    const GumboAttribute* attr = gumbo_get_attribute(&e.attributes, "class");
    if (!attr) return false;
    std::string_view classes(attr->value);
    size_t at = 0;
    while (at < classes.size()) {
        const size_t end = classes.find_first_of(" \t\n\r\f", at);
        const std::string_view one = classes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (one == name) return true;
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return false;
}

// Visits parents before children, in document order. A visitor that returns false skips the
// children of that node, but its siblings are still visited. Text and comment nodes are dropped
// first, so a visitor may read v.element without checking the type.
void forEachElement(const GumboNode* node, const std::function<bool(const GumboNode*)>& visit) {
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return;
    if (!visit(node)) return;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) forEachElement(static_cast<const GumboNode*>(children.data[i]), visit);
}

// The first descendant with the class (not the element itself).
const GumboNode* firstDescendant(const GumboNode* root, std::string_view cls) {
    const GumboNode* found = nullptr;
    const GumboVector& children = root->v.element.children;
    for (unsigned i = 0; i < children.length && !found; ++i) {
        forEachElement(static_cast<const GumboNode*>(children.data[i]), [&](const GumboNode* n) {
            // Returning false cannot stop the siblings still to come in this subtree, so they are
            // turned away here and the first match is not overwritten.
            if (found) return false;
            if (hasClass(n->v.element, cls)) {
                found = n;
                return false;
            }
            return true;
        });
    }
    return found;
}

std::optional<std::string> attribute(const GumboNode* node, const char* name) {
    if (!node) return std::nullopt;
    const GumboAttribute* attr = gumbo_get_attribute(&node->v.element.attributes, name);
    return attr ? std::optional<std::string>(attr->value) : std::nullopt;
}

// The element's content as written in the page: from the end of its start tag to its end tag.
std::optional<std::string> innerHTML(const GumboNode* node, std::string_view html) {
    if (!node) return std::nullopt;
    const GumboElement& e = node->v.element;
    // With <p class="x">Hi</p> at offset 10, the start tag is 13 characters long, so the content
    // runs from 23 to the end tag at 25 and gives "Hi". An element without an end tag in the
    // source has length 0 there and yields an empty string.
    const size_t begin = e.start_pos.offset + e.original_tag.length;
    const size_t end = e.original_end_tag.length ? e.end_pos.offset : begin;
    if (begin > html.size() || end > html.size() || end < begin) return std::string();
    return std::string(html.substr(begin, end - begin));
}

// For "  a b " the first kept character is at 2 and the last at 4, so 3 characters remain: "a b".
// A string of white space alone becomes empty, and returning early keeps npos out of the
// arithmetic.
std::string trimmed(std::string s) {
    const char* ws = " \t\n\r\f\v";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Tells a missing part from an empty one: no element of the class gives none, an element without
// content gives an empty string.
std::optional<std::string> text(const GumboNode* root, std::string_view cls, std::string_view html) {
    auto inner = innerHTML(firstDescendant(root, cls), html);
    return inner ? std::optional<std::string>(trimmed(*inner)) : std::nullopt;
}

}  // namespace

namespace QMBRMomentsPage {

std::vector<std::shared_ptr<QMBRMoment>> momentsFromHTML(std::string_view html, const std::string& mobileHost,
                                                         const std::string& webHost) {
    std::vector<std::shared_ptr<QMBRMoment>> out;
    GumboOutput* doc = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    if (!doc) return out;
    static const std::regex kTag("<[^>]+>");
    forEachElement(doc->root, [&](const GumboNode* n) {
        if (!hasClass(n->v.element, "MomentCapsuleSummary")) return true;
        auto m = std::make_shared<QMBRMoment>();
        m->momentId = attribute(n, "data-moment-id");
        // Without the attribute momentId stays none, yet both addresses are still built and end in
        // "/i/moments/".
        const std::string id = m->momentId.value_or("");
        m->mobileUrl = "https://" + mobileHost + "/i/moments/" + id;
        m->url = "https://" + webHost + "/i/moments/" + id;
        m->thumbnail = attribute(firstDescendant(n, "MomentMediaItem-entity"), "data-preview-image-src");
        // The title can carry markup of its own: "<b>New</b> day" becomes "New day".
        if (auto title = text(n, "MomentCapsuleSummary-title", html)) m->title = std::regex_replace(*title, kTag, "");
        m->subtitle = text(n, "MomentCapsuleSubtitle-category", html);
        m->context = text(n, "MomentCapsuleSubtitle-context", html);
        m->description = text(n, "MomentCapsuleSummary-description", html);
        m->likesCount = text(n, "MomentCapsuleLikesCount", html);
        out.push_back(std::move(m));
        return true;  // moments inside moments are read too, in document order
    });
    // Frees the whole tree. The moments hold their own string copies by now, so nothing in the
    // result points into it.
    gumbo_destroy_output(&kGumboDefaultOptions, doc);
    return out;
}

}  // namespace QMBRMomentsPage
