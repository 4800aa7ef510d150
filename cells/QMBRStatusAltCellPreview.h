#pragma once
// One media tile of a tweet row: the row's seam for the media preview view. It keeps what the row
// tells it (image URL, the link it came from, video and GIF marks, the "+n" count of a small
// thumbnail, parallax and face-detection flags) and draws a placeholder with those marks; the
// shared media preview view, which downloads and shows the picture, replaces it once it exists.
#include <cstdint>
#include <memory>
#include <string>

#include "kit/ui/View.h"

class QMBRStatusAltCellPreview : public kit::View {
public:
    using View::View;
    static std::shared_ptr<QMBRStatusAltCellPreview> make(kit::Rect frame) {
        return std::make_shared<QMBRStatusAltCellPreview>(frame);
    }
    std::string className() const override { return "QMBRStatusAltCellPreview"; }
    std::string debugDetail() const override { return m_url; }

    const std::string& imageUrl() const { return m_url; }
    void setUrl(std::string u) { m_url = std::move(u); setNeedsDisplay(); }
    // The link as found in the tweet, before conversion to an image URL.
    const std::string& passedString() const { return m_passedString; }
    void setPassedString(std::string s) { m_passedString = std::move(s); }
    bool isVideo() const { return m_isVideo; }
    void setIsVideo(bool v) { m_isVideo = v; }
    bool isGif() const { return m_isGif; }
    void setIsGif(bool v) { m_isGif = v; }
    bool isSmall() const { return m_isSmall; }
    void setIsSmall(bool v) { m_isSmall = v; }
    // More than one item behind a small thumbnail: drawn as "+n"; -1 for none.
    int32_t mediaCount() const { return m_mediaCount; }
    void setMediaCount(int32_t n) { m_mediaCount = n; setNeedsDisplay(); }
    int64_t videoDuration() const { return m_videoDuration; }
    void setVideoDuration(int64_t ms) { m_videoDuration = ms; }
    bool faceDetection() const { return m_faceDetection; }
    void setFaceDetection(bool v) { m_faceDetection = v; }
    bool scrollingParallax() const { return m_scrollingParallax; }
    void setScrollingParallax(bool v) { m_scrollingParallax = v; }
    bool scrolling() const { return m_scrolling; }
    void setScrolling(bool v) { m_scrolling = v; }
    double offset() const { return m_offset; }
    void updateOffsets(double offset) { m_offset = offset; }

    void drawRect(kit::Context& context, kit::Rect rect) override;

private:
    std::string m_url;
    std::string m_passedString;
    bool m_isVideo = false, m_isGif = false, m_isSmall = false;
    int32_t m_mediaCount = -1;
    int64_t m_videoDuration = 0;
    bool m_faceDetection = false, m_scrollingParallax = false, m_scrolling = false;
    double m_offset = 0;
};
