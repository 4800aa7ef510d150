/*
 * Archives the pairing of a screen name with an optional colour, the colour as a dictionary of
 * components.
 */
#include "model/QMBRUserColors.h"

#include <mutex>

std::shared_ptr<QMBRUserColors> QMBRUserColors::initWithCoder(const kit::Decoder& decoder) {
    auto r = std::make_shared<QMBRUserColors>();
    r->m_screen_name = decoder.decodeString("screen_name");
    const kit::Value c = decoder.decodeValue("color");
    // A missing or differently typed value leaves the colour unset, while the name is still kept.
    if (c.isDictionary()) {
        r->m_color = kit::Color::rgb(c["red"].toDouble(), c["green"].toDouble(), c["blue"].toDouble(),
                                     c.contains("alpha") ? c["alpha"].toDouble() : 1.0);
    }
    return r;
}

void QMBRUserColors::encodeWithCoder(kit::Coder& coder) const {
    coder.encodeString(m_screen_name, "screen_name");
    if (m_color) {
        // Converted first, so that the components read next are RGB ones whatever form the colour
        // was set in.
        const kit::Color rgb = m_color->toRGB();
        coder.encodeValue(kit::Value(kit::Value::Dictionary{
                              {"red", rgb.red()}, {"green", rgb.green()}, {"blue", rgb.blue()}, {"alpha", rgb.alpha()}}),
                          "color");
    }
}

void QMBRUserColors::registerArchiveClass() {
    static std::once_flag once;
    std::call_once(once, [] { kit::ArchiveRegistry::shared().registerClass<QMBRUserColors>(kClassName); });
}
