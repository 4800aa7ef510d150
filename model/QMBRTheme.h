#pragma once
// A custom colour theme: title, creator, two flags and the colours the palette paints theme 9 with.
// Kept in keyed archives under the theme cache folder; the archive keys are the field names.
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/KeyedArchive.h"
#include "kit/graphics/Color.h"

class QMBRTheme final : public kit::Archivable {
public:
    static constexpr const char* kClassName = "QMBRTheme";
    using OptColor = std::optional<kit::Color>;

    QMBRTheme() = default;
    explicit QMBRTheme(const kit::Decoder& decoder);
    // A theme as "+" on the theme list starts it: the new-theme colours, no title or creator, flags off.
    static std::shared_ptr<QMBRTheme> themeWithNewThemeColors();
    static void registerArchiveClass();

    std::string className() const override { return kClassName; }
    void encodeWithCoder(kit::Coder& coder) const override;

    // Two themes are the same theme when title and creator are equal.
    bool isSameTheme(const QMBRTheme& other) const { return title == other.title && creator == other.creator; }

    // Fields in declaration order; each name is also its archive key ("timelineSeperatorColor" so spelt).
    std::optional<std::string> title;
    std::optional<std::string> creator;
    bool isDark = false;
    bool isDarkNavBar = false;
    OptColor homeColorTop, homeColorBottom;
    OptColor mentionColorTop, mentionColorBottom;
    OptColor dmColorTop, dmColorBottom;
    OptColor timelineSeperatorColor;
    OptColor textColor;
    OptColor highlightTextColor;
    OptColor timeColor;
    OptColor composeColorTop, composeColorBottom;
    OptColor composeTextColor;
    OptColor navBarColor;
    OptColor linkColor;
    OptColor mentionTextColor;
    OptColor dmTextColor;
    OptColor timelineBackground;
    OptColor annotationColor;
    OptColor homeNameColor, mentionNameColor, dmNameColor;
    OptColor textMention, textDm;
    OptColor timeMention, timeDm;
    OptColor navBarBackground;

    // Every colour field with its archive key, in declaration order (encoding, decoding and tests
    // walk this one list).
    struct ColorField {
        const char* key;
        OptColor QMBRTheme::*field;
    };
    static const std::vector<ColorField>& colorFields();
};
