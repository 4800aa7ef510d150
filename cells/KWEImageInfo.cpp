/*
 * Builds the texts shown or logged for an image from its title, alt text and geometry, changing
 * none of the fields.
 */
#include "cells/KWEImageInfo.h"

#include <cstdio>

std::string KWEImageInfo::displayableTitleAltTextSummary() const {
    if (!title.empty()) return title;
    return altText;
}

std::string KWEImageInfo::combinedTitleAndAltText() const {
    std::string out;
    if (!title.empty()) out = "\u201C" + title + "\u201D";
    // An alt text equal to the title is left out: "Cat" with "Cat" gives the quoted title alone,
    // "Cat" with "A cat" gives both.
    if (!altText.empty() && altText != title) out += "\n\n\u2014 \u2014 \u2014\n\n" + altText;
    return out;
}

std::string KWEImageInfo::description() const {
    char rect[160];
    std::snprintf(rect, sizeof rect, "(%g, %g) (%g, %g)", referenceRect.origin.x, referenceRect.origin.y,
                  referenceRect.size.width, referenceRect.size.height);
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return std::string("            KWEImageInfo ") + address + " \n            imageURL: " + imageURL +
           " \n            referenceRect: " + rect;
}
