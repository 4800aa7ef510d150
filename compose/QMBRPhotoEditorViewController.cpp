/*
 * Shows a photo with tools to turn, crop and tone it, and answers the caller through one of two
 * callbacks. The built-in editor's edit() builds the screen with make(), wraps it in a navigation
 * controller and presents that as a sheet. The tools all end in change(), which alters one set of
 * edits and redraws the preview from the reduced copy; done() later applies the same set to the
 * full photo. The m_answered flag lets only the first call of done() or cancel() through.
 */
#include "compose/QMBRPhotoEditorViewController.h"

#include <algorithm>
#include <utility>

#include "cells/QMBRMenu.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRColors.h"
#include "model/UIImageUtils.h"

namespace {
// The preview's longer side: enough for a sharp picture on a large window, small enough that each
// change redraws at once.
constexpr double kPreviewSide = 1200;
}  // namespace

std::shared_ptr<QMBRPhotoEditorViewController> QMBRPhotoEditorViewController::make(std::shared_ptr<kit::Image> photo,
                                                                                   QMBRPhotoEditor::Finished finished,
                                                                                   QMBRPhotoEditor::Cancelled cancelled) {
    auto screen = std::make_shared<QMBRPhotoEditorViewController>();
    screen->m_photo = std::move(photo);
    screen->m_finished = std::move(finished);
    screen->m_cancelled = std::move(cancelled);
    // A null photo leaves m_reduced null too: change() then records edits without drawing, and
    // done() answers with the cancelled callback.
    if (screen->m_photo) screen->m_reduced = UIImageUtils::scaleAndRotateImage(*screen->m_photo, kPreviewSide);
    return screen;
}

void QMBRPhotoEditorViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    setTitle("Edit Photo");
    view()->setBackgroundColor(kit::Color::gray(0.08));
    m_preview = kit::ImageView::make(m_reduced);
    m_preview->setContentMode(kit::ContentMode::ScaleAspectFit);
    m_preview->setFrame(view()->bounds().insetBy(12, 12));
    m_preview->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_preview->setAccessibilityLabel("Photo being edited");
    view()->addSubview(m_preview);

    // The screen keeps its buttons, so their handlers hold it weakly; a strong pointer would close
    // a cycle and the screen would not be freed.
    std::weak_ptr<QMBRPhotoEditorViewController> weak =
        std::static_pointer_cast<QMBRPhotoEditorViewController>(shared_from_this());
    auto act = [weak](void (QMBRPhotoEditorViewController::*fn)()) {
        return [weak, fn](kit::BarButtonItem&) {
            if (auto s = weak.lock()) ((*s).*fn)();
        };
    };
    navigationItem().setLeftBarButtonItem(kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Cancel,
                                                                             act(&QMBRPhotoEditorViewController::cancel)));
    navigationItem().setRightBarButtonItem(kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Done,
                                                                              act(&QMBRPhotoEditorViewController::done)));
    std::vector<std::shared_ptr<kit::BarButtonItem>> items;
    const std::pair<const char*, void (QMBRPhotoEditorViewController::*)()> tools[] = {
        {"Rotate Left", &QMBRPhotoEditorViewController::rotateLeft},
        {"Rotate Right", &QMBRPhotoEditorViewController::rotateRight},
        {"Crop", &QMBRPhotoEditorViewController::chooseCrop},
        {"Adjust", &QMBRPhotoEditorViewController::chooseAdjustment},
        {"Reset", &QMBRPhotoEditorViewController::reset},
    };
    for (const auto& [title, fn] : tools) {
        // A flexible space goes before each button but the first, which spreads the tools over the
        // toolbar: five buttons and four spaces make nine items.
        if (!items.empty()) items.push_back(kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::FlexibleSpace));
        items.push_back(kit::BarButtonItem::withTitle(title, kit::BarButtonItemStyle::Plain, act(fn)));
    }
    setToolbarItems(std::move(items));
}

void QMBRPhotoEditorViewController::chooseCrop() {
    std::weak_ptr<QMBRPhotoEditorViewController> weak =
        std::static_pointer_cast<QMBRPhotoEditorViewController>(shared_from_this());
    QMBRMenu menu;
    const std::pair<const char*, QMBRPhotoEdits::Crop> crops[] = {{"Original", QMBRPhotoEdits::Crop::Original},
                                                                  {"Square", QMBRPhotoEdits::Crop::Square},
                                                                  {"3:2", QMBRPhotoEdits::Crop::ThreeByTwo},
                                                                  {"16:9", QMBRPhotoEdits::Crop::SixteenByNine}};
    // A choice replaces the crop already set and does not cut further into it, so Square followed
    // by 16:9 keeps the 16:9 part of the whole photo.
    for (const auto& [title, crop] : crops) {
        menu.add(title, [weak, crop] {
            if (auto s = weak.lock()) s->change([crop](QMBRPhotoEdits& e) { e.crop = crop; });
        });
    }
    menu.present(*this, "Crop");
}

void QMBRPhotoEditorViewController::chooseAdjustment() {
    std::weak_ptr<QMBRPhotoEditorViewController> weak =
        std::static_pointer_cast<QMBRPhotoEditorViewController>(shared_from_this());
    QMBRMenu menu;
    // The third title is settled when the sheet opens and names what a tap will bring, so it
    // depends on the saturation at that moment.
    const std::pair<const char*, void (QMBRPhotoEditorViewController::*)()> adjustments[] = {
        {"Brighter", &QMBRPhotoEditorViewController::brighter},
        {"Darker", &QMBRPhotoEditorViewController::darker},
        {m_edits.saturation == 0 ? "Colour" : "Black & White", &QMBRPhotoEditorViewController::blackAndWhite}};
    for (const auto& [title, fn] : adjustments) {
        menu.add(title, [weak, fn] {
            if (auto s = weak.lock()) ((*s).*fn)();
        });
    }
    menu.present(*this, "Adjust");
}

// The edit is recorded before the check for a preview, so it still counts when the view has not
// loaded yet.
void QMBRPhotoEditorViewController::change(const std::function<void(QMBRPhotoEdits&)>& edit) {
    edit(m_edits);
    if (!m_preview || !m_reduced) return;
    // Drawing starts from the untouched reduced copy, not from the picture on show. A highlight
    // clipped by one brightness step therefore comes back when the step is undone, and a reset
    // needs nothing but default edits.
    m_preview->setImage(m_edits.isIdentity() ? m_reduced : m_edits.apply(*m_reduced));
}

void QMBRPhotoEditorViewController::done() {
    if (std::exchange(m_answered, true)) return;
    // Both callbacks move into locals before the screen closes, so the answer does not depend on
    // the screen's members, and what the callbacks captured is let go when this returns.
    auto finished = std::move(m_finished);
    auto cancelled = std::move(m_cancelled);
    // Without edits the caller gets its own photo object back, not a copy. A null result, from a
    // missing or an empty photo, leads to the cancelled callback below.
    std::shared_ptr<kit::Image> edited = m_photo && !m_edits.isIdentity() ? m_edits.apply(*m_photo) : m_photo;
    close();
    if (edited && finished) {
        finished(std::move(edited));
    } else if (cancelled) {
        cancelled();
    }
}

void QMBRPhotoEditorViewController::cancel() {
    if (std::exchange(m_answered, true)) return;
    auto cancelled = std::move(m_cancelled);
    // The finished callback can no longer be called, so what it captured is released now.
    m_finished = {};
    close();
    if (cancelled) cancelled();
}

void QMBRPhotoEditorViewController::close() {
    // Inside a navigation controller it is the controller that was presented, so that is what gets
    // dismissed; a screen shown without one dismisses itself.
    kit::ViewController* shown = navigationController() ? static_cast<kit::ViewController*>(navigationController()) : this;
    shown->dismissViewControllerAnimated(true);
}

void QMBRBuiltInPhotoEditor::edit(kit::ViewController& from, std::shared_ptr<kit::Image> image, Finished finished,
                                  Cancelled cancelled) {
    // The photo and callbacks go to the new screen and none stay in this object, so one editor can
    // serve request after request.
    auto editor = QMBRPhotoEditorViewController::make(std::move(image), std::move(finished), std::move(cancelled));
    auto navigation = kit::NavigationController::initWithRootViewController(editor);
    const QMBRColors& colors = QMBRColors::instance();
    if (auto bar = navigation->navigationBar()) colors.styleNavigationBar(*bar);
    // The toolbar takes the navigation bar's colours, so the two frame the photo alike.
    navigation->toolbar()->setBackgroundColor(colors.navBarBackgroundColor());
    navigation->toolbar()->setTintColor(colors.navBarTintColor());
    navigation->setToolbarHidden(false);
    navigation->setModalPresentationStyle(kit::ModalPresentationStyle::FormSheet);
    from.presentViewController(navigation, true);
}
