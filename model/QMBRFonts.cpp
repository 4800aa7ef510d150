/*
 * Maps the stored face number to a regular and a bold font name, and from there to fonts of a
 * requested size. Two parallel lists, built once when the shared instance is created, hold the
 * names, and the number indexes both. The number is read anew for each request and forced into
 * range first, so the lookups need no bounds check of their own. Number 0 bypasses the lists and
 * leads to the system font.
 */
#include "model/QMBRFonts.h"

#include <memory>

#include "kit/system/DeviceInfo.h"
#include "model/QMBRConfiguration.h"
#include "kit/foundation/Singletons.h"

namespace {

// A function-local static is built on first call, so the lock exists even when another static
// initializer asks for the fonts.
std::mutex& classLock() {
    static std::mutex m;
    return m;
}

// Touch this only while holding classLock; both users do.
std::unique_ptr<QMBRFonts>& slot() {
    static std::unique_ptr<QMBRFonts> fonts;
    return fonts;
}

constexpr const char* kSystemName = "System";
constexpr const char* kCssSystemName = "HelveticaNeue";

}  // namespace

QMBRFonts& QMBRFonts::sharedInstance() {
    std::lock_guard guard(classLock());
    auto& s = slot();
    if (!s) {
        // The constructor is private, which rules out std::make_unique here.
        s.reset(new QMBRFonts());
        kit::singletons::registerReset("QMBRFonts", &QMBRFonts::resetInstance);
    }
    // The lock ends with this call, but the reference lives on. resetInstance destroys the object
    // behind it, so ask again instead of keeping the reference.
    return *s;
}

void QMBRFonts::resetInstance() {
    std::lock_guard guard(classLock());
    slot().reset();
}

// A position here is the number saved as the user's preference, so inserting or reordering names
// would change the face people already chose. These 18 names plus the three appended below make up
// kFontTypeCount.
void QMBRFonts::initArrays() {
    // Each bold entry is a heavier face of the same family as the regular one on its row.
    m_fontArray = {kSystemName,
                   "AvenirNext-Medium",
                   "AvenirNext-Regular",
                   "AvenirNext-UltraLight",
                   "AvenirNextCondensed-Medium",
                   "AvenirNextCondensed-Regular",
                   "AvenirNextCondensed-UltraLight",
                   "Baskerville",
                   "GillSans",
                   "GillSans-Light",
                   "HelveticaNeue-Light",
                   "HelveticaNeue",
                   "HelveticaNeue-UltraLight",
                   "HelveticaNeue-Thin",
                   "Noteworthy-Light",
                   "Optima-Regular",
                   "Superclarendon-Regular",
                   "Superclarendon-Light"};
    // Bold is relative to its row: at 9, "GillSans-Light" pairs with plain "GillSans". Rows 12 and
    // 13 share "HelveticaNeue-Light".
    m_boldFontArray = {kSystemName,
                       "AvenirNext-Bold",
                       "AvenirNext-Medium",
                       "AvenirNext-Regular",
                       "AvenirNextCondensed-Bold",
                       "AvenirNextCondensed-Medium",
                       "AvenirNextCondensed-Regular",
                       "Baskerville-Bold",
                       "GillSans-Bold",
                       "GillSans",
                       "HelveticaNeue",
                       "HelveticaNeue-Medium",
                       "HelveticaNeue-Light",
                       "HelveticaNeue-Light",
                       "Noteworthy-Bold",
                       "Optima-Bold",
                       "Superclarendon-Bold",
                       "Superclarendon-Regular"};
    if (kit::DeviceInfo::current().systemVersionNumber() >= 10.0) {
        using W = kit::FontWeight;
        // The size 18 serves only to obtain a name; the fonts handed out get their size in
        // fontOfSize and boldFontOfSize.
        auto name = [](W weight) { return kit::Font::systemFont(18, weight).fontName(); };
        m_fontArray.insert(m_fontArray.end(), {name(W::Regular), name(W::Light), name(W::Thin)});
        m_boldFontArray.insert(m_boldFontArray.end(), {name(W::Semibold), name(W::Medium), name(W::Light)});
    } else {
        m_fontArray.insert(m_fontArray.end(), {".SFUIText-Regular", ".SFUIText-Light", ".SFUIText-Thin"});
        m_boldFontArray.insert(m_boldFontArray.end(), {".SFUIText-Semibold", ".SFUIText-Medium", ".SFUIText-Light"});
    }
}

int32_t QMBRFonts::fontType() const {
    int32_t t = QMBRConfiguration::instance().fontType();
    // Guards the indexing in both name lookups: 20 is kept, while 21 or -1 becomes 0.
    return t >= 0 && t < kFontTypeCount ? t : 0;
}

std::optional<std::string> QMBRFonts::fontNameForPreference() const {
    int32_t t = fontType();
    if (t == 0) return std::nullopt;
    return m_fontArray[static_cast<size_t>(t)];
}

std::optional<std::string> QMBRFonts::boldFontNameForPreference() const {
    int32_t t = fontType();
    if (t == 0) return std::nullopt;
    return m_boldFontArray[static_cast<size_t>(t)];
}

std::string QMBRFonts::fontName() const { return fontNameForPreference().value_or(kCssSystemName); }

std::optional<kit::Font> QMBRFonts::fontOfSize(int32_t size) const {
    // Only a missing preference leads to the system font. A preferred name that gives no font is
    // returned as nullopt, so callers must check.
    if (auto name = fontNameForPreference()) return kit::Font::named(*name, size);
    return kit::Font::systemFont(size);
}

std::optional<kit::Font> QMBRFonts::boldFontOfSize(int32_t size) const {
    if (auto name = boldFontNameForPreference()) return kit::Font::named(*name, size);
    return kit::Font::boldSystemFont(size);
}
