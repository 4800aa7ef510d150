/*
 * Builds an empty-state view with a picture, a title and an explanation, chosen by mode. The mode
 * must be set before the view loads, because viewDidLoad() reads it once and later changes do not
 * alter the labels. showOver() creates such a screen, fits it to the owner's view and adds it on
 * top, or returns the one already showing.
 */
#include "compose/QMBRErrorViewController.h"

#include "kit/graphics/ImageNamed.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "model/QMBRColors.h"

namespace {

struct Contents {
    const char* image;
    const char* title;
    const char* detail;
};

// The drafts list shows the screen without a mode.
constexpr Contents kDefault = {"error_drafts.png", "No Drafts",
                               "Tweets you keep as drafts while writing them wait here until you send or delete them"};
constexpr Contents kSchedule = {"error_schedule.png", "No Scheduled Tweets",
                                "You do not have any Tweets currently scheduled at this time, or all scheduled Tweets "
                                "have already been posted"};

}  // namespace

std::shared_ptr<QMBRErrorViewController> QMBRErrorViewController::make(std::string mode) {
    auto screen = std::make_shared<QMBRErrorViewController>();
    screen->setMode(std::move(mode));
    return screen;
}

void QMBRErrorViewController::viewDidLoad() {
    // Any mode other than "schedule", including none, gets the drafts texts.
    const Contents& c = m_mode == kModeSchedule ? kSchedule : kDefault;
    auto v = view();
    QMBRColors& colors = QMBRColors::instance();
    v->setBackgroundColor(colors.scrollViewBackground());
    v->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    const double width = v->bounds().size.width;
    // Starts the block 150 above the middle but at least 20 from the top: height 600 gives 150,
    // height 300 gives 20. Title and detail are placed relative to this value.
    const double top = std::max(20.0, v->bounds().size.height / 2 - 150);
    // Flexible side margins keep the fixed-width picture centred when the view's width changes.
    const auto centred = kit::AutoresizingFlexibleLeftMargin | kit::AutoresizingFlexibleRightMargin |
                         kit::AutoresizingFlexibleBottomMargin;

    m_errorImage = kit::ImageView::make(kit::imageNamed(c.image), kit::Rect(width / 2 - 60, top, 120, 120));
    m_errorImage->setAutoresizingMask(centred);
    v->addSubview(m_errorImage);

    m_errorTitle = kit::Label::make(kit::Rect(20, top + 136, width - 40, 30), c.title);
    m_errorTitle->setFont(kit::Font::boldSystemFont(22));
    m_errorTitle->setTextColor(colors.textForground());
    m_errorTitle->setTextAlignment(kit::TextAlignment::Center);
    m_errorTitle->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleBottomMargin);
    v->addSubview(m_errorTitle);

    m_errorDetail = kit::Label::make(kit::Rect(30, top + 172, width - 60, 80), c.detail);
    m_errorDetail->setFont(kit::Font::systemFont(16));
    m_errorDetail->setTextColor(colors.textSubForeground());
    m_errorDetail->setTextAlignment(kit::TextAlignment::Center);
    m_errorDetail->setNumberOfLines(0);
    m_errorDetail->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleBottomMargin);
    v->addSubview(m_errorDetail);
}

std::shared_ptr<QMBRErrorViewController> QMBRErrorViewController::showOver(
    kit::ViewController& owner, const std::string& mode, std::shared_ptr<QMBRErrorViewController> current) {
    // A screen whose view was taken off its superview does not count as shown, so a new one is
    // made.
    if (current && current->isViewLoaded() && current->view()->superview()) return current;
    auto screen = make(mode);
    auto host = owner.view();
    screen->view()->setFrame(host->bounds());
    // Only the view is handed to the host, so the caller must keep the returned controller for as
    // long as it is needed.
    host->addSubview(screen->view());
    return screen;
}
