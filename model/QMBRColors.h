#pragma once
// The one colour palette of the interface: colours, gradients, background images, the text shadow
// and two dark-style flags for the theme in the user default "uiThemeUse" (7 Light, 8 Dark,
// 9 Custom from "currenttheme.plist", 10 Dusk, 11 Pitch Black; anything else Light). Screens read
// roles from here and repaint when the theme changes; the palette never writes settings.
//
// A rebuild overwrites only the roles its theme sets: the custom-only roles keep their last custom
// values after leaving the custom theme, and the custom theme leaves separatorColor (and, for a
// clear nav bar colour, the nav bar roles) as the previous theme left them. Roles that may
// therefore never have been set are optionals.
#include <cstdint>
#include <memory>
#include <optional>

#include "kit/graphics/Color.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/Gradient.h"
#include "kit/graphics/Image.h"
#include "model/QMBRTheme.h"

namespace kit {
class NavigationBar;
}

class QMBRColors {
public:
    enum Theme : int32_t { Light = 7, Dark = 8, Custom = 9, Dusk = 10, PitchBlack = 11 };
    static constexpr const char* kThemeUseKey = "uiThemeUse";
    static constexpr const char* kCurrentThemeFile = "currenttheme.plist";

    // Created on first use, building the theme in "uiThemeUse". Main thread only.
    static QMBRColors& instance();
    // Drops the palette so the next instance() builds afresh (tests, a new home).
    static void resetInstance();

    // Rebuilds for "uiThemeUse", or for the given number (which is not written anywhere).
    void setupColors();
    void setupColors(int32_t theme);

    void setupBlindsColors();
    void setupBlindsDarkColors();
    void setupDuskDarkColors();
    void setupBlackDarkColors();
    void setupCustomColors();
    void setupBlindsGradients();
    void setupBlindsDarkGradients();
    void setupDuskDarkGradients();
    void setupCustomGradients();

    // The text shadow: offset textShadowSize, blur 1, colour textShadowColor; End keeps the offset
    // and blur with no colour, which turns it off. The link pair does the same.
    void textShadowBegin(kit::Context& context) const;
    void textShadowEnd(kit::Context& context) const;
    void linkShadowBegin(kit::Context& context) const { textShadowBegin(context); }
    void linkShadowEnd(kit::Context& context) const { textShadowEnd(context); }

    // Colour roles every theme sets.
    const kit::Color& textForground() const { return m_textForground; }
    const kit::Color& textAnnotateForground() const { return m_textAnnotateForground; }
    const kit::Color& textTimeForeground() const { return m_textTimeForeground; }
    const kit::Color& textSubForeground() const { return m_textSubForeground; }
    const kit::Color& textSelected() const { return m_textSelected; }
    const kit::Color& subText() const { return m_subText; }
    const kit::Color& oddBackground() const { return m_oddBackground; }
    const kit::Color& evenBackground() const { return m_evenBackground; }
    const kit::Color& replyBackground() const { return m_replyBackground; }
    const kit::Color& probableReplyBackground() const { return m_probableReplyBackground; }
    const kit::Color& myPostBackground() const { return m_myPostBackground; }
    const kit::Color& directMessageBackground() const { return m_directMessageBackground; }
    const kit::Color& tweetNameBackground() const { return m_tweetNameBackground; }
    const kit::Color& tweetNameNoStripeBackground() const { return m_tweetNameNoStripeBackground; }
    const kit::Color& scrollViewBackground() const { return m_scrollViewBackground; }
    const kit::Color& selectedBackground() const { return m_selectedBackground; }
    const kit::Color& iconOverlayColor() const { return m_iconOverlayColor; }
    const kit::Color& selectedIconOverlayColor() const { return m_selectedIconOverlayColor; }
    const kit::Color& separator() const { return m_separator; }
    const kit::Color& separator2() const { return m_separator2; }
    const kit::Color& textShadowColor() const { return m_textShadowColor; }
    kit::Size textShadowSize() const { return m_textShadowSize; }
    const kit::Color& quoteTextColor() const { return m_quoteTextColor; }
    const kit::Color& quoteBackgroundColor() const { return m_quoteBackgroundColor; }
    const kit::Color& linkColor() const { return m_linkColor; }
    bool themeIsDark() const { return m_themeIsDark; }
    bool navBarIsDark() const { return m_navBarIsDark; }
    // Styles a navigation bar from the palette: the black style when the bar is dark, the bar tint
    // as its fill, the tint on its buttons, translucent.
    void styleNavigationBar(kit::NavigationBar& bar) const;

    // Roles a custom build may leave as they were (unset when nothing set them this run).
    const std::optional<kit::Color>& separatorColor() const { return m_separatorColor; }
    const std::optional<kit::Color>& navBarTintColor() const { return m_navBarTintColor; }
    const std::optional<kit::Color>& navBarBackgroundColor() const { return m_navBarBackgroundColor; }

    // Images (null when the resource is missing).
    const std::shared_ptr<kit::Image>& replyBackgroundImage() const { return m_replyBackgroundImage; }
    const std::shared_ptr<kit::Image>& myPostBackgroundImage() const { return m_myPostBackgroundImage; }
    const std::shared_ptr<kit::Image>& defaultBackgroundImage() const { return m_defaultBackgroundImage; }

    // Gradients, top stop first.
    const kit::Gradient& linkBackgroundGradient() const { return m_linkBackgroundGradient; }
    const kit::Gradient& linkSelectedBackgroundGradient() const { return m_linkSelectedBackgroundGradient; }
    const kit::Gradient& timelineSelectedBackgroundGradient() const { return m_timelineSelectedBackgroundGradient; }
    const kit::Gradient& timelineMainGradient() const { return m_timelineMainGradient; }
    const kit::Gradient& timelineMineGradient() const { return m_timelineMineGradient; }
    const kit::Gradient& timelineMentionGradient() const { return m_timelineMentionGradient; }

    // Roles only the custom theme sets; read them only while the theme in use is 9.
    const std::optional<kit::Gradient>& composeGradient() const { return m_composeGradient; }
    const std::optional<kit::Color>& composeColor() const { return m_composeColor; }
    const std::optional<kit::Color>& textMention() const { return m_textMention; }
    const std::optional<kit::Color>& textDm() const { return m_textDm; }
    const std::optional<kit::Color>& timeMention() const { return m_timeMention; }
    const std::optional<kit::Color>& timeDm() const { return m_timeDm; }
    const std::optional<kit::Color>& subMention() const { return m_subMention; }
    const std::optional<kit::Color>& subDm() const { return m_subDm; }
    const std::optional<kit::Color>& nameColor() const { return m_nameColor; }
    const std::optional<kit::Color>& mentionNameColor() const { return m_mentionNameColor; }
    const std::optional<kit::Color>& mineNameColor() const { return m_mineNameColor; }
    const std::optional<kit::Color>& linkMentionColor() const { return m_linkMentionColor; }
    const std::optional<kit::Color>& linkDmColor() const { return m_linkDmColor; }
    const std::optional<kit::Color>& otherGradientTop() const { return m_otherGradientTop; }
    const std::optional<kit::Color>& otherGradientBottom() const { return m_otherGradientBottom; }
    // The custom record read by the last custom build (null before one, or when it found no file).
    const std::shared_ptr<QMBRTheme>& currentTheme() const { return m_currentTheme; }

    // Settable from outside; the palette keeps what it is given.
    void setSeparatorColor(std::optional<kit::Color> c) { m_separatorColor = c; }
    void setOtherGradientTop(std::optional<kit::Color> c) { m_otherGradientTop = c; }
    void setOtherGradientBottom(std::optional<kit::Color> c) { m_otherGradientBottom = c; }
    void setTextMention(std::optional<kit::Color> c) { m_textMention = c; }
    void setTextDm(std::optional<kit::Color> c) { m_textDm = c; }
    void setTimeMention(std::optional<kit::Color> c) { m_timeMention = c; }
    void setTimeDm(std::optional<kit::Color> c) { m_timeDm = c; }
    void setCurrentTheme(std::shared_ptr<QMBRTheme> t) { m_currentTheme = std::move(t); }

private:
    QMBRColors() { setupColors(); }
    struct BuiltIn;
    static const BuiltIn& lightTheme();
    static const BuiltIn& darkTheme();
    static const BuiltIn& duskTheme();
    static const BuiltIn& pitchBlackTheme();
    void applyBuiltIn(const BuiltIn& b);

    kit::Color m_textForground, m_textAnnotateForground, m_textTimeForeground, m_textSubForeground, m_textSelected,
        m_subText, m_oddBackground, m_evenBackground, m_replyBackground, m_probableReplyBackground,
        m_myPostBackground, m_directMessageBackground, m_tweetNameBackground, m_tweetNameNoStripeBackground,
        m_scrollViewBackground, m_selectedBackground, m_iconOverlayColor, m_selectedIconOverlayColor, m_separator,
        m_separator2, m_textShadowColor, m_quoteTextColor, m_quoteBackgroundColor, m_linkColor;
    kit::Size m_textShadowSize;
    bool m_themeIsDark = false, m_navBarIsDark = false;
    std::optional<kit::Color> m_separatorColor, m_navBarTintColor, m_navBarBackgroundColor;
    std::shared_ptr<kit::Image> m_replyBackgroundImage, m_myPostBackgroundImage, m_defaultBackgroundImage;
    kit::Gradient m_linkBackgroundGradient, m_linkSelectedBackgroundGradient, m_timelineSelectedBackgroundGradient,
        m_timelineMainGradient, m_timelineMineGradient, m_timelineMentionGradient;
    std::optional<kit::Gradient> m_composeGradient;
    std::optional<kit::Color> m_composeColor, m_textMention, m_textDm, m_timeMention, m_timeDm, m_subMention,
        m_subDm, m_nameColor, m_mentionNameColor, m_mineNameColor, m_linkMentionColor, m_linkDmColor,
        m_otherGradientTop, m_otherGradientBottom;
    std::shared_ptr<QMBRTheme> m_currentTheme;
};
