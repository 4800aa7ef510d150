/*
 * Builds one group of views per page inside a paging scroll view and keeps the delegate told of
 * page changes. make fills m_pages and calls build, which creates the views with empty frames;
 * layoutSubviews gives them their places. showInView connects the scroll callbacks, and a finished
 * drag then runs through pageSettled into setCurrentPageIndex, where m_current changes. m_current
 * stays -1 until a page has been set, so the first page counts as a change.
 */
#include "kit/components/IntroView.h"

#include <algorithm>
#include <cmath>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace kit {

namespace {
constexpr double kIconSize = 96;
constexpr double kSideMargin = 40;
}  // namespace

// The views are built here rather than in the constructor, once the page data is in place.
std::shared_ptr<IntroView> IntroView::make(Rect frame, std::vector<IntroPage> pages) {
    auto v = std::make_shared<IntroView>(frame);
    v->m_pages = std::move(pages);
    v->build();
    return v;
}

void IntroView::build() {
    setBackgroundColor(Color::rgb8(30, 34, 40));
    setClipsToBounds(true);
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    m_scroll = ScrollView::make(bounds());
    m_scroll->setPagingEnabled(true);
    m_scroll->setBounces(false);
    m_scroll->setBackgroundColor(std::nullopt);
    m_scroll->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    addSubview(m_scroll);
    for (const auto& p : m_pages) {
        PageViews views;
        views.page = std::make_shared<View>(Rect());
        views.page->setBackgroundColor(std::nullopt);
        views.page->setClipsToBounds(true);
        views.background = ImageView::make(p.bgImage);
        views.background->setContentMode(ContentMode::ScaleAspectFill);
        views.icon = ImageView::make(p.titleIconImage);
        views.icon->setBackgroundColor(std::nullopt);
        views.icon->setContentMode(ContentMode::ScaleAspectFit);
        views.title = Label::make({}, p.title);
        views.title->setFont(Font::boldSystemFont(28));
        views.title->setTextColor(Color::whiteColor());
        views.title->setTextAlignment(TextAlignment::Center);
        views.title->setBackgroundColor(std::nullopt);
        views.desc = Label::make({}, p.desc);
        views.desc->setFont(Font::systemFont(17));
        views.desc->setTextColor(Color::gray(0.92));
        views.desc->setTextAlignment(TextAlignment::Center);
        views.desc->setNumberOfLines(0);
        views.desc->setBackgroundColor(std::nullopt);
        // The background is added first so that the icon and texts lie over it. The casts give the
        // list a single element type.
        for (const auto& sub : {std::static_pointer_cast<View>(views.background), std::static_pointer_cast<View>(views.icon),
                                std::static_pointer_cast<View>(views.title), std::static_pointer_cast<View>(views.desc)}) {
            views.page->addSubview(sub);
        }
        m_scroll->addSubview(views.page);
        m_pageViews.push_back(std::move(views));
    }
    m_skip = Button::make(ButtonType::Custom);
    m_skip->setTitle("Skip");
    m_skip->setTitleColor(Color::whiteColor());
    m_skip->setTitleFont(Font::systemFont(17));
    m_skip->setBackgroundColor(std::nullopt);
    m_skip->setAccessibilityLabel("Skip");
    addSubview(m_skip);
    setNeedsLayout();
}

void IntroView::setSwipeEnabled(bool enabled) { m_scroll->setScrollEnabled(enabled); }
bool IntroView::swipeEnabled() const { return m_scroll->isScrollEnabled(); }

void IntroView::layoutSubviews() {
    const Rect b = bounds();
    const double w = b.width(), h = b.height();
    m_scroll->setFrame(Rect(0, 0, w, h));
    m_scroll->setContentSize({w * double(m_pages.size()), h});
    // Never negative: a view narrower than both margins gets zero-width texts.
    const double textWidth = std::max(0.0, w - 2 * kSideMargin);
    for (size_t i = 0; i < m_pageViews.size(); ++i) {
        auto& v = m_pageViews[i];
        v.page->setFrame(Rect(w * double(i), 0, w, h));
        v.background->setFrame(Rect(0, 0, w, h));
        // At a height of 480 the icon starts at 105.6, the title at 229.6 and the text at 277.6,
        // which leaves 12 between the title's end and the text.
        const double iconY = std::max(40.0, h * 0.22);
        v.icon->setFrame(Rect((w - kIconSize) / 2, iconY, kIconSize, kIconSize));
        v.title->setFrame(Rect(kSideMargin, iconY + kIconSize + 28, textWidth, 36));
        const Size desc = v.desc->sizeThatFits({textWidth, h});
        v.desc->setFrame(Rect(kSideMargin, iconY + kIconSize + 76, textWidth, std::ceil(desc.height)));
    }
    m_skip->setFrame(Rect(w - kSkipButtonWidth - 10, h - kSkipButtonHeight - 10, kSkipButtonWidth, kSkipButtonHeight));
    // The offset is a multiple of the width, so after a resize it must be set again for the same
    // page to stay in view. Before the first page is set there is nothing to restore.
    if (m_current >= 0) m_scroll->setContentOffset({w * double(m_current), 0});
}

// Null for a negative index or one past the last page.
std::shared_ptr<Label> IntroView::titleLabelOfPage(int32_t index) const {
    return index >= 0 && size_t(index) < m_pageViews.size() ? m_pageViews[size_t(index)].title : nullptr;
}

std::shared_ptr<Label> IntroView::descLabelOfPage(int32_t index) const {
    return index >= 0 && size_t(index) < m_pageViews.size() ? m_pageViews[size_t(index)].desc : nullptr;
}

void IntroView::showInView(const std::shared_ptr<View>& view, double duration) {
    if (!view) return;
    setFrame(view->bounds());
    m_scroll->setScrollDelegate(std::static_pointer_cast<ScrollViewDelegate>(self()));
    // Made transparent before it is added, so the fade starts from nothing.
    setAlpha(0);
    view->addSubview(self());
    // Gives the scroll view its frame and content size before page 0 is chosen.
    layoutIfNeeded();
    auto me = self();
    View::animateWithDuration(duration, [me] { me->setAlpha(1); });
    setCurrentPageIndex(0, false);
}

void IntroView::hideWithFadeOutDuration(double duration) {
    // A second call during or after the fade does nothing, so introDidFinish is sent once.
    if (m_finishing) return;
    m_finishing = true;
    // The closures hold a strong reference, which keeps the view alive past its removal until the
    // delegate has been told.
    auto me = self();
    View::animateWithDuration(duration, [me] { me->setAlpha(0); }, [me](bool) {
        me->removeFromSuperview();
        if (auto d = me->m_delegate.lock()) d->introDidFinish(*me);
    });
}

void IntroView::setCurrentPageIndex(int32_t index, bool animated) {
    // With no pages the upper bound below would be -1, under the lower one, which std::clamp does
    // not allow.
    if (m_pages.empty()) return;
    index = std::clamp(index, 0, int32_t(m_pages.size()) - 1);
    m_scroll->setContentOffset({pageWidth() * double(index), 0}, animated);
    // The offset is set even for the current page, which brings a half-scrolled page back into
    // line; only a real change is reported.
    if (index == m_current) return;
    // Stored before the call, so a delegate that asks for currentPageIndex gets the new page.
    m_current = index;
    if (auto d = m_delegate.lock()) d->introPageAppearedWithIndex(*this, index);
}

// The user may not page past the limit: the offset is held at the limit's page.
void IntroView::scrollViewDidScroll(ScrollView& scroll) {
    if (m_limit < 0) return;
    // With a limit of 1 and a width of 320, an offset of 400 goes back to 320. At exactly 320 the
    // test below fails, so setting the offset does not repeat itself.
    const double most = pageWidth() * double(m_limit);
    if (scroll.contentOffset().x > most) scroll.setContentOffset({most, scroll.contentOffset().y});
}

void IntroView::scrollViewWillBeginDragging(ScrollView&) {
    if (auto d = m_delegate.lock()) d->introPageStartScrollingWithIndex(*this, m_current);
}

void IntroView::scrollViewDidEndDraggingWillDecelerate(ScrollView&, bool decelerate) {
    // If the scroll goes on decelerating, scrollViewDidEndDecelerating settles the page instead.
    if (!decelerate) pageSettled();
}

void IntroView::scrollViewDidEndDecelerating(ScrollView&) { pageSettled(); }

void IntroView::pageSettled() {
    // Rounds to the nearest page: 330 at a width of 320 gives 1. pageWidth returns 1 for an empty
    // view, so this never divides by zero.
    const auto index = int32_t(std::lround(m_scroll->contentOffset().x / pageWidth()));
    // The end of scrolling is reported first, even if the page is the same as before; the
    // appearance follows only when it changed.
    if (auto d = m_delegate.lock()) d->introPageEndScrollingWithIndex(*this, index);
    setCurrentPageIndex(index, false);
}

}  // namespace kit
