/*
 * Carries an optional colour through a keyed archive by wrapping it in an archivable object.
 * encodeColor hands the wrapper to the coder and encodeWithCoder writes its fields; decodeColor
 * asks for the object back, and the Decoder constructor reads the same keys. Both helpers register
 * the class before they touch the archive.
 */
#include "kit/graphics/ColorCoding.h"

#include <mutex>

namespace kit {

namespace {
constexpr const char* kCount = "UIColorComponentCount";
constexpr const char* kRed = "UIRed";
constexpr const char* kGreen = "UIGreen";
constexpr const char* kBlue = "UIBlue";
constexpr const char* kWhite = "UIWhite";
constexpr const char* kAlpha = "UIAlpha";
constexpr const char* kSystemName = "UISystemColorName";
constexpr const char* kClearName = "clearColor";
}  // namespace

ArchivedColor::ArchivedColor(const Decoder& d) {
    if (d.decodeOptionalString(kSystemName) == std::string(kClearName)) {
        m_color = Color::clearColor();
    } else if (d.decodeInt32(kCount) == 2 || (!d.containsValueForKey(kRed) && d.containsValueForKey(kWhite))) {
        // A record whose count is not 2 still reads as grey when it has a white value and no red.
        m_color = Color::gray(d.decodeDouble(kWhite), d.decodeDouble(kAlpha));
    } else {
        m_color = Color::rgb(d.decodeDouble(kRed), d.decodeDouble(kGreen), d.decodeDouble(kBlue), d.decodeDouble(kAlpha));
    }
}

void ArchivedColor::encodeWithCoder(Coder& coder) const {
    // The name goes in besides the components, which alone would read back as an ordinary
    // transparent grey without the shared mark.
    if (m_color.isSharedClear()) coder.encodeString(kClearName, kSystemName);
    coder.encodeInt32(m_color.numberOfComponents(), kCount);
    if (m_color.space() == Color::Space::Gray) {
        coder.encodeDouble(m_color.red(), kWhite);
    } else {
        coder.encodeDouble(m_color.red(), kRed);
        coder.encodeDouble(m_color.green(), kGreen);
        coder.encodeDouble(m_color.blue(), kBlue);
    }
    coder.encodeDouble(m_color.alpha(), kAlpha);
}

void ArchivedColor::registerArchiveClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = ArchiveRegistry::shared();
        // A class already registered under this name is left in place.
        if (!registry.isRegistered(kClassName)) registry.registerClass<ArchivedColor>(kClassName);
    });
}

void encodeColor(Coder& coder, const std::optional<Color>& color, const std::string& key) {
    if (!color) return;
    ArchivedColor::registerArchiveClass();
    coder.encodeObject(std::make_shared<ArchivedColor>(*color), key);
}

std::optional<Color> decodeColor(const Decoder& decoder, const std::string& key) {
    ArchivedColor::registerArchiveClass();
    auto c = decoder.decodeObject<ArchivedColor>(key);
    if (!c) return std::nullopt;
    return c->color();
}

}  // namespace kit
