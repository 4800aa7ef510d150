/*
 * Gives rows their fonts and avatar frame, reading the shared settings on each call, so styling a
 * row again picks up the current ones.
 */
#include "people/QMBRPeopleRows.h"

#include "kit/ui/View.h"
#include "model/QMBRColors.h"
#include "model/QMBRConfiguration.h"
#include "model/QMBRFonts.h"

namespace people {

kit::Font regularFont(int size) {
    return QMBRFonts::sharedInstance().fontOfSize(size).value_or(kit::Font::systemFont(size));
}

kit::Font boldFont(int size) {
    return QMBRFonts::sharedInstance().boldFontOfSize(size).value_or(kit::Font::boldSystemFont(size));
}

void styleAvatar(kit::View& view, double side, bool thick) {
    view.setClipsToBounds(true);
    view.setBackgroundColor(kit::Color::clearColor());
    if (QMBRConfiguration::instance().avatarStyle() == 1) {
        auto& palette = QMBRColors::instance();
        // Half the side turns a square view into a circle: a side of 48 gives a radius of 24.
        view.setCornerRadius(side / 2);
        view.setBorderWidth(thick ? 2 : 1);
        view.setBorderColor(palette.themeIsDark() ? palette.navBarBackgroundColor().value_or(kit::Color::blackColor())
                                                  : kit::Color::whiteColor());
    } else {
        view.setCornerRadius(5);
        // Clears the border a view may keep from the circular style.
        view.setBorderWidth(0);
    }
}

}  // namespace people
