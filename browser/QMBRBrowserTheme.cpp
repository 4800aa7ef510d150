/*
 * Applies the theme's colours to the bars of a browser's navigation stack and supplies the tint
 * for the icons on them.
 */
#include "browser/QMBRBrowserTheme.h"

#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRColors.h"

namespace QMBRBrowserTheme {

kit::Color buttonTint() {
    // A theme without a tint of its own gets blue.
    return QMBRColors::instance().navBarTintColor().value_or(kit::Color::rgb(0, 122 / 255.0, 1));
}

void styleBars(kit::NavigationController& navigation, bool navigationBar) {
    QMBRColors& colors = QMBRColors::instance();
    std::optional<kit::Color> background = colors.navBarBackgroundColor();
    // A dark theme that names no bar colour gets a near-black gray; a light one leaves the bar's
    // background untouched.
    if (!background && colors.navBarIsDark()) background = kit::Color::gray(0.1);
    const std::optional<kit::Color> tint = colors.navBarTintColor();
    auto style = [&](kit::View& bar) {
        if (background) bar.setBackgroundColor(*background);
        // Passed on even when empty, unlike the background.
        bar.setTintColor(tint);
    };
    style(*navigation.toolbar());
    if (navigationBar) colors.styleNavigationBar(*navigation.navigationBar());
}

}  // namespace QMBRBrowserTheme
