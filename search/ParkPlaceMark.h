#pragma once
// A pin on the map screens: where it stands, its callout's title and subtitle, and the tweet behind it
// (the nearby map opens that tweet from the callout).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/components/MapView.h"

class QMBRMessage;
namespace kit {
class Image;
}

class ParkPlaceMark : public kit::MapAnnotation {
public:
    static std::shared_ptr<ParkPlaceMark> initWithCoordinate(kit::Coordinate2D coordinate);
    explicit ParkPlaceMark(kit::Coordinate2D c) : m_coordinate(c) {}

    kit::Coordinate2D coordinate() const override { return m_coordinate; }
    std::string title() const override { return m_titletext; }
    std::string subtitle() const override { return m_subtitletext; }
    void setTitle(std::string t) { m_titletext = std::move(t); }
    void setSubTitle(std::string t) { m_subtitletext = std::move(t); }
    const std::shared_ptr<kit::Image>& image() const { return m_titleimage; }
    void setImage(std::shared_ptr<kit::Image> i) { m_titleimage = std::move(i); }
    const std::shared_ptr<QMBRMessage>& message() const { return m_messageStatus; }
    void setMessage(std::shared_ptr<QMBRMessage> m) { m_messageStatus = std::move(m); }
    int32_t getTagId() const { return m_tagId; }
    void setTagId(int32_t t) { m_tagId = t; }
    // The pin colour, drawn once for the pin's life so it does not change as the map redraws.
    const std::optional<int32_t>& colourIndex() const { return m_colourIndex; }
    void setColourIndex(int32_t i) { m_colourIndex = i; }

private:
    kit::Coordinate2D m_coordinate;
    std::string m_titletext;
    std::string m_subtitletext;
    std::shared_ptr<kit::Image> m_titleimage;
    std::shared_ptr<QMBRMessage> m_messageStatus;
    int32_t m_tagId = 0;
    std::optional<int32_t> m_colourIndex;
};
