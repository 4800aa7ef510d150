#pragma once
// Intro pages: full-size pages side by side in a paging scroll view, each with a background picture,
// a title icon, a title and a text, a skip button, callbacks as pages come and go,
// and a limit on how far the user may page. Shown with a fade in, ended with a fade out.
#include <memory>
#include <string>
#include <vector>

#include "kit/graphics/Image.h"
#include "kit/ui/ScrollView.h"

namespace kit {

class Button;
class ImageView;
class Label;
class IntroView;

struct IntroPage {
    std::string title;
    std::string desc;
    std::shared_ptr<Image> bgImage;
    std::shared_ptr<Image> titleIconImage;
};

class IntroViewDelegate {
public:
    virtual ~IntroViewDelegate() = default;
    virtual void introDidFinish(IntroView&) {}
    virtual void introPageAppearedWithIndex(IntroView&, int32_t index) { (void)index; }
    virtual void introPageStartScrollingWithIndex(IntroView&, int32_t index) { (void)index; }
    virtual void introPageEndScrollingWithIndex(IntroView&, int32_t index) { (void)index; }
};

class IntroView : public View, public ScrollViewDelegate {
public:
    static constexpr double kSkipButtonWidth = 90;
    static constexpr double kSkipButtonHeight = 40;

    static std::shared_ptr<IntroView> make(Rect frame, std::vector<IntroPage> pages);

    void setDelegate(std::weak_ptr<IntroViewDelegate> d) { m_delegate = std::move(d); }
    const std::vector<IntroPage>& pages() const { return m_pages; }

    // Adds the pages to `view` over its bounds and fades them in; page 0 appears.
    void showInView(const std::shared_ptr<View>& view, double duration);
    // Fades the pages out, takes them off screen and tells the delegate they are gone.
    void hideWithFadeOutDuration(double duration);

    int32_t currentPageIndex() const { return m_current; }
    // Pages to `index` (at most the limit); the delegate hears of the page that appears.
    void setCurrentPageIndex(int32_t index, bool animated);
    // The last page the user may page to; -1 for none (every page).
    int32_t limitPageIndex() const { return m_limit; }
    void setLimitPageIndex(int32_t index) { m_limit = index; }
    bool swipeEnabled() const;
    void setSwipeEnabled(bool enabled);

    const std::shared_ptr<Button>& skipButton() const { return m_skip; }
    const std::shared_ptr<ScrollView>& scrollView() const { return m_scroll; }
    // The page's title and text labels (tests read them).
    std::shared_ptr<Label> titleLabelOfPage(int32_t index) const;
    std::shared_ptr<Label> descLabelOfPage(int32_t index) const;

    void layoutSubviews() override;

    // ScrollViewDelegate
    void scrollViewDidScroll(ScrollView&) override;
    void scrollViewWillBeginDragging(ScrollView&) override;
    void scrollViewDidEndDecelerating(ScrollView&) override;
    void scrollViewDidEndDraggingWillDecelerate(ScrollView&, bool decelerate) override;

    explicit IntroView(Rect frame) : View(frame) {}

private:
    struct PageViews {
        std::shared_ptr<View> page;
        std::shared_ptr<ImageView> background;
        std::shared_ptr<ImageView> icon;
        std::shared_ptr<Label> title;
        std::shared_ptr<Label> desc;
    };
    void build();
    std::shared_ptr<IntroView> self() { return std::static_pointer_cast<IntroView>(View::shared_from_this()); }
    void pageSettled();
    double pageWidth() const { return bounds().width() > 0 ? bounds().width() : 1; }

    std::vector<IntroPage> m_pages;
    std::vector<PageViews> m_pageViews;
    std::shared_ptr<ScrollView> m_scroll;
    std::shared_ptr<Button> m_skip;
    std::weak_ptr<IntroViewDelegate> m_delegate;
    int32_t m_current = -1;
    int32_t m_limit = -1;
    bool m_finishing = false;
};

}  // namespace kit
