#pragma once
// Reads the moments out of the public moments page: every ".MomentCapsuleSummary" element, in document
// order, with the texts of its parts as the page writes them (tags are removed from the title only).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QMBRMoment;

namespace QMBRMomentsPage {

// The moments of a page; mobileHost and webHost make each moment's two addresses
// ("https://<host>/i/moments/<id>").
std::vector<std::shared_ptr<QMBRMoment>> momentsFromHTML(std::string_view html, const std::string& mobileHost,
                                                         const std::string& webHost);

}  // namespace QMBRMomentsPage
