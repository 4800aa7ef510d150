/*
 * Archives a colour theme and builds the starting colours of a new one. One table pairs each
 * colour's archive key with a pointer to its member, and both the decoding constructor and the
 * encoder walk it, so the two cannot drift apart. The title, creator and flags are handled by name
 * beside it. Registration with the archive registry is separate and runs once per process.
 */
#include "model/QMBRTheme.h"

#include <mutex>

#include "kit/graphics/ColorCoding.h"

namespace {
constexpr const char* kTitle = "title";
constexpr const char* kCreator = "creator";
constexpr const char* kIsDark = "isDark";
constexpr const char* kIsDarkNavBar = "isDarkNavBar";
}  // namespace

// A colour member left out of this table would still compile but would be neither written nor
// read, and so come back empty. The keys are part of the archive format: after a changed spelling,
// archives written earlier no longer yield that colour.
const std::vector<QMBRTheme::ColorField>& QMBRTheme::colorFields() {
    static const std::vector<ColorField> fields = {
        {"homeColorTop", &QMBRTheme::homeColorTop},
        {"homeColorBottom", &QMBRTheme::homeColorBottom},
        {"mentionColorTop", &QMBRTheme::mentionColorTop},
        {"mentionColorBottom", &QMBRTheme::mentionColorBottom},
        {"dmColorTop", &QMBRTheme::dmColorTop},
        {"dmColorBottom", &QMBRTheme::dmColorBottom},
        {"timelineSeperatorColor", &QMBRTheme::timelineSeperatorColor},
        {"textColor", &QMBRTheme::textColor},
        {"highlightTextColor", &QMBRTheme::highlightTextColor},
        {"timeColor", &QMBRTheme::timeColor},
        {"composeColorTop", &QMBRTheme::composeColorTop},
        {"composeColorBottom", &QMBRTheme::composeColorBottom},
        {"composeTextColor", &QMBRTheme::composeTextColor},
        {"navBarColor", &QMBRTheme::navBarColor},
        {"linkColor", &QMBRTheme::linkColor},
        {"mentionTextColor", &QMBRTheme::mentionTextColor},
        {"dmTextColor", &QMBRTheme::dmTextColor},
        {"timelineBackground", &QMBRTheme::timelineBackground},
        {"annotationColor", &QMBRTheme::annotationColor},
        {"homeNameColor", &QMBRTheme::homeNameColor},
        {"mentionNameColor", &QMBRTheme::mentionNameColor},
        {"dmNameColor", &QMBRTheme::dmNameColor},
        {"textMention", &QMBRTheme::textMention},
        {"textDm", &QMBRTheme::textDm},
        {"timeMention", &QMBRTheme::timeMention},
        {"timeDm", &QMBRTheme::timeDm},
        {"navBarBackground", &QMBRTheme::navBarBackground},
    };
    return fields;
}

// Title and creator decode as optionals, so a missing one stays distinct from an empty string.
QMBRTheme::QMBRTheme(const kit::Decoder& d)
    : title(d.decodeOptionalString(kTitle)),
      creator(d.decodeOptionalString(kCreator)),
      isDark(d.decodeBool(kIsDark)),
      isDarkNavBar(d.decodeBool(kIsDarkNavBar)) {
    // The colours start empty as members and are filled here, because the table reaches them
    // through member pointers, which an initialiser list cannot loop over.
    for (const ColorField& f : colorFields()) this->*f.field = kit::decodeColor(d, f.key);
}

void QMBRTheme::encodeWithCoder(kit::Coder& coder) const {
    coder.encodeString(title, kTitle);
    coder.encodeString(creator, kCreator);
    coder.encodeBool(isDark, kIsDark);
    coder.encodeBool(isDarkNavBar, kIsDarkNavBar);
    for (const ColorField& f : colorFields()) kit::encodeColor(coder, this->*f.field, f.key);
}

void QMBRTheme::registerArchiveClass() {
    // The flag makes repeated or concurrent calls harmless: later callers wait for the first to
    // finish and then do nothing.
    static std::once_flag once;
    std::call_once(once, [] {
        kit::ArchivedColor::registerArchiveClass();
        auto& registry = kit::ArchiveRegistry::shared();
        // The name may already have been registered by another route, which the once flag cannot
        // know about.
        if (!registry.isRegistered(kClassName)) registry.registerClass<QMBRTheme>(kClassName);
    });
}

// Gives every colour in colorFields() a value, so a new theme has no empty colour; a colour added
// to the table needs a line here too.
std::shared_ptr<QMBRTheme> QMBRTheme::themeWithNewThemeColors() {
    using kit::Color;
    auto t = std::make_shared<QMBRTheme>();
    t->annotationColor = Color::gray8(160);
    t->highlightTextColor = Color::whiteColor();
    t->navBarColor = Color::rgb8(45, 45, 45);
    t->dmTextColor = Color::rgb8(39, 74, 120);
    t->navBarBackground = Color::whiteColor();
    t->mentionTextColor = Color::rgb8(81, 131, 65);
    // Home, mention and dm each use one value for top and bottom, while the compose pair differs
    // slightly, 249 against 242.
    t->homeColorTop = t->homeColorBottom = Color::rgb8(255, 255, 255);
    t->linkColor = Color::rgb8(46, 58, 144);
    t->mentionColorTop = t->mentionColorBottom = Color::rgb8(209, 238, 252);
    t->timelineBackground = Color::rgb8(226, 231, 237);
    t->dmColorTop = t->dmColorBottom = Color::rgb8(224, 248, 216);
    t->composeTextColor = Color::blackColor();
    t->timelineSeperatorColor = Color::rgb8(208, 208, 208);
    t->composeColorTop = Color::rgb8(249, 249, 249);
    t->timeColor = t->timeMention = t->timeDm = Color::rgb8(74, 96, 115);
    t->composeColorBottom = Color::rgb8(242, 242, 242);
    t->textColor = t->textMention = t->textDm = Color::blackColor();
    t->homeNameColor = Color::blackColor();
    t->mentionNameColor = Color::rgb8(133, 105, 70);
    t->dmNameColor = Color::rgb8(39, 74, 120);
    return t;
}
