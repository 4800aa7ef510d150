#pragma once
// One photo, video or GIF preview of a tweet: the image filled into a fixed rectangle (plain, moving
// with the device tilt, or scrolling with the list), with a play icon and a "GIF" or duration label
// for moving media and a "+N" badge when the small layout shows only some of a tweet's media.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/graphics/Color.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"

// Where the preview's images come from: the image download and cache component, and the plain
// downloader for protected media that needs an "Authorization" header. Completions run on the main
// queue; a failed load completes with a null image.
class PreviewImageLoader {
public:
    virtual ~PreviewImageLoader() = default;
    virtual void loadImage(const std::string& url,
                           std::function<void(std::shared_ptr<kit::Image>, bool fromCache)> completion) = 0;
    virtual void downloadImage(const std::string& url, const std::string& oauthHeader,
                               std::function<void(std::shared_ptr<kit::Image>)> completion) = 0;
    // A blurred copy of the image; the default returns it unchanged.
    virtual std::shared_ptr<kit::Image> blurredImage(const std::shared_ptr<kit::Image>& image, double radius) {
        (void)radius;
        return image;
    }
};

// A tilt-driven motion effect on the image view (the platform applies them; they are kept here).
struct PreviewMotionEffect {
    enum class Axis { Horizontal, Vertical };
    Axis axis = Axis::Horizontal;
    std::string keyPath;
    double minimumRelativeValue = 0;
    double maximumRelativeValue = 0;
    bool operator==(const PreviewMotionEffect&) const = default;
};

class PreviewImageView : public kit::View, public kit::ScrollViewDelegate {
public:
    // Media on this host need the account's signature to download.
    static constexpr const char* kProtectedMediaHost = "ton.twitter.com";
    static constexpr const char* kPlayImageName = "ic_play_circle_outline_black_48dp";

    explicit PreviewImageView(kit::Rect frame);
    static std::shared_ptr<PreviewImageView> initWithFrame(kit::Rect frame);
    std::string className() const override { return "PreviewImageView"; }

    // Shared by every preview; tests and the application install theirs. Null: nothing loads.
    static void setImageLoader(std::shared_ptr<PreviewImageLoader> loader);
    static std::shared_ptr<PreviewImageLoader> imageLoader();
    // The "Authorization" value for a protected URL (default: a new OAuth client's custom signature).
    static void setAuthorizationSource(std::function<std::string(const std::string& url)> source);

    // Builds the image view (and the scroll view) for the mode flags; call once, after them.
    void createView();
    // Brings the overlays up to date for the media flags and loads the image.
    void setUrl(const std::string& url);
    // Loads the image, blurred on request, leaving the overlays as they are.
    void setUrlBlur(const std::string& url, bool blur);
    // The list's scroll offset, for the two scrolling modes.
    void updateOffsets(float y);
    // "mm:ss" of the minutes within the hour and the seconds; hours are dropped.
    static std::string timeFormatted(int64_t milliseconds);
    void forceAddParallax();

    void drawRect(kit::Context& context, kit::Rect rect) override;
    // Out of the window (a row waiting for reuse, a section not shown) a cached picture is let go:
    // the cache keeps what fits its limit, and the picture comes back from it when the view is in a
    // window again. Pictures no cache keeps (protected media, blurred copies) stay. A picture that
    // arrives out of the window (a hidden section's list taking new rows) goes on the next turn of
    // the main queue, unless the view is in a window by then.
    void didMoveToWindow() override;

    const std::shared_ptr<kit::ImageView>& imageView() const { return m_imageView; }
    const std::shared_ptr<kit::ScrollView>& scrollView() const { return m_scrollView; }
    const std::shared_ptr<kit::ImageView>& playButtonView() const { return m_playButtonView; }
    const std::shared_ptr<kit::Label>& overlayText() const { return m_overlayText; }
    const std::shared_ptr<kit::Button>& overlayView() const { return m_overlayView; }
    const std::vector<PreviewMotionEffect>& motionEffects() const { return m_motionEffects; }
    // The mark shown after the last load failed; null otherwise.
    const std::shared_ptr<kit::ImageView>& failedView() const { return m_failedView; }

    const std::string& passedString() const { return m_passedString; }
    void setPassedString(std::string s) { m_passedString = std::move(s); }
    const std::string& url() const { return m_url; }

    bool addParallax = false;
    bool addScrolling = false;
    bool addScrollingParallax = false;
    bool addInsetShadow = false;
    bool isVideo = false;
    bool isGif = false;
    bool isSmall = false;
    int32_t mediaCount = 0;
    int64_t videoDuration = 0;
    float scale = 0;
    // Set by owners and kept; the preview does not read them.
    bool detectFaces = false;
    bool addScroll = false;
    kit::Color arrowColor = kit::Color::whiteColor();

private:
    void makeLabel(const std::string& text);
    void addOverlay(kit::Rect frame);
    void load(const std::string& url, bool blur, bool fromSetUrl);
    void show(const std::shared_ptr<kit::Image>& image, bool blur);
    void showPrepared(const std::shared_ptr<kit::Image>& image);
    void showFailed(bool failed);
    void letGo();
    void letGoLaterIfHidden();

    std::shared_ptr<kit::ImageView> m_imageView;
    std::shared_ptr<kit::ScrollView> m_scrollView;
    std::shared_ptr<kit::ImageView> m_playButtonView;
    std::shared_ptr<kit::Label> m_overlayText;
    std::shared_ptr<kit::Button> m_overlayView;
    std::shared_ptr<kit::ImageView> m_failedView;
    std::vector<PreviewMotionEffect> m_motionEffects;
    std::string m_passedString;
    std::string m_url;
    // How the last load showed its picture, to load it again the same way.
    bool m_lastBlur = false, m_lastFromSetUrl = false;
    // The picture was let go out of the window and is loaded again back in it.
    bool m_letGo = false;
    bool m_letGoAsked = false;
};
