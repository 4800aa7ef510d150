#pragma once
// Colours inside keyed archives, in the platform's colour record: class "UIColor" with
// UIColorComponentCount and UIRed/UIGreen/UIBlue/UIAlpha (RGB) or UIWhite/UIAlpha (grey). The shared
// clear colour is written by name (UISystemColorName "clearColor") and reads back as that same shared
// colour, so "is it the clear colour object" survives a save and a load.
#include <optional>
#include <string>

#include "kit/foundation/KeyedArchive.h"
#include "kit/graphics/Color.h"

namespace kit {

class ArchivedColor final : public Archivable {
public:
    static constexpr const char* kClassName = "UIColor";
    explicit ArchivedColor(Color color) : m_color(color) {}
    explicit ArchivedColor(const Decoder& decoder);

    const Color& color() const { return m_color; }
    std::string className() const override { return kClassName; }
    void encodeWithCoder(Coder& coder) const override;

    // Registers the class with the archive registry (idempotent; the helpers below call it).
    static void registerArchiveClass();

private:
    Color m_color;
};

// nullopt writes nothing (reads back absent).
void encodeColor(Coder& coder, const std::optional<Color>& color, const std::string& key);
// nullopt when absent or not a colour record.
std::optional<Color> decodeColor(const Decoder& decoder, const std::string& key);

}  // namespace kit
