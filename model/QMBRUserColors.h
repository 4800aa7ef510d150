#pragma once
// One entry of "colorcategories.plist": the highlight colour of one user's tweets. The profile
// screen writes the file; the timelines read it. The stored screen name keeps the letter case the
// profile showed; every comparison lower-cases both sides.
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/KeyedArchive.h"
#include "kit/graphics/Color.h"

class QMBRUserColors final : public kit::Archivable {
public:
    static constexpr const char* kClassName = "QMBRUserColors";

    QMBRUserColors() = default;
    QMBRUserColors(std::string screenName, std::optional<kit::Color> color)
        : m_screen_name(std::move(screenName)), m_color(color) {}
    static std::shared_ptr<QMBRUserColors> initWithCoder(const kit::Decoder& decoder);
    // Registers the class with the keyed-archive registry; may run more than once.
    static void registerArchiveClass();

    const std::string& screen_name() const { return m_screen_name; }
    void setScreen_name(std::string v) { m_screen_name = std::move(v); }
    const std::optional<kit::Color>& color() const { return m_color; }
    void setColor(std::optional<kit::Color> v) { m_color = v; }

    std::string className() const override { return kClassName; }
    // "screen_name" (string) and "color" (a dictionary of "red", "green", "blue", "alpha" in 0..1;
    // absent for none).
    void encodeWithCoder(kit::Coder& coder) const override;

private:
    std::string m_screen_name;
    std::optional<kit::Color> m_color;
};
