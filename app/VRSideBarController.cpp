/*
 * Shows one of several child screens in a rounded container beside a column of icons. The column's
 * rows follow m_viewControllers in order, and m_selected tells which screen is shown. Taps, key
 * commands and index changes lead to setSelectedViewController, which asks the delegate, swaps the
 * views and refreshes the column. The root view paints the texture, fits the selected screen to
 * the container on layout and reports size changes, which the controller turns into a delayed
 * notification of a small or big window. A screen has to be in the list before it can be selected.
 */
#include "app/VRSideBarController.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/TextFrame.h"
#include "kit/system/DeviceInfo.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRConfiguration.h"

// --- The cell -------------------------------------------------------------------------------------

VRSideBarCell::VRSideBarCell(std::string reuseIdentifier)
    : kit::TableViewCell(kit::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}

std::shared_ptr<VRSideBarCell> VRSideBarCell::make(std::string reuseIdentifier) {
    auto cell = std::make_shared<VRSideBarCell>(std::move(reuseIdentifier));
    cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    auto content = cell->contentView();
    cell->m_iconView = kit::ImageView::make();
    cell->m_glowView = kit::ImageView::make(VRSideBarItem::artworkNamed("tabbar-glow"));
    cell->m_glowView->setHidden(true);
    cell->m_titleLabel = kit::Label::make();
    cell->m_titleLabel->setTextAlignment(kit::TextAlignment::Center);
    cell->m_titleLabel->setBackgroundColor(kit::Color::clearColor());
    cell->m_titleLabel->setFont(kit::Font::boldSystemFont(11));
    cell->m_badge = kit::CountBadgeView::make("0");
    // The badge is hidden through its alpha, which setBadgeCount raises once there is something to
    // count.
    cell->m_badge->setAlpha(0);
    content->addSubview(cell->m_iconView);
    content->addSubview(cell->m_glowView);
    content->addSubview(cell->m_titleLabel);
    content->addSubview(cell->m_badge);
    // Comes last because it writes to the label and the icon view made above.
    cell->setIsActive(false);
    return cell;
}

void VRSideBarCell::setIsActive(bool active) {
    m_isActive = active;
    m_titleLabel->setTextColor(active ? kit::Color::whiteColor() : kit::Color::lightGrayColor());
    // The images are read at this moment, so both fields have to be assigned before the call, as
    // configureCell does; assigning them afterwards leaves the old picture up.
    m_iconView->setImage(active ? selectedImage : unSelectedImage);
}

void VRSideBarCell::setIsGlowing(bool glowing) { m_glowView->setHidden(!glowing); }

void VRSideBarCell::setBadgeCount(int32_t count) {
    // Zero and negative counts hide the badge, and the text goes back to "0" so that no old number
    // remains in it.
    if (count < 1) {
        m_badge->setAlpha(0);
        m_badge->setText("0");
        return;
    }
    m_badge->setAlpha(1);
    m_badge->setText(std::to_string(count));
    // The badge lays its text out once per count, for this width and for its drawing.
    const double w = std::trunc(m_badge->textSize().width);
    kit::Rect frame = m_badge->frame();
    // A text 24.6 wide is cut to 24 and gives a badge of 34; anything up to 20 gives 30, so short
    // numbers share one width.
    frame.size.width = w > 20 ? w + 10 : 30;
    // The badge's x position depends on its width, so a new width needs a layout pass, while a new
    // number of the same width does not.
    if (frame != m_badge->frame()) {
        m_badge->setFrame(frame);
        setNeedsLayout();
    }
}

void VRSideBarCell::layoutSubviews() {
    kit::TableViewCell::layoutSubviews();
    const auto w = static_cast<float>(bounds().width());
    const auto h = static_cast<float>(bounds().height());
    // The icon is centred in the width less 6 points and raised 8.5 above the middle to leave room
    // for the title. In a cell 86 by 80 it lands at x 25 and y 17, and the title starts at 17 + 30
    // + 6 = 53.
    const kit::Rect icon(std::ceil((w - 6.0f) / 2.0f - 15.0f), std::ceil(h / 2.0f - 15.0f - 8.5f), 30, 30);
    m_iconView->setFrame(icon);
    m_titleLabel->setFrame(kit::Rect(0, icon.maxY() + 6, w - 6.0, 11));
    const kit::Size glow = m_glowView->image() ? m_glowView->image()->size() : kit::Size{};
    // The glow keeps its picture's own size at the left edge, centred on the height; without a
    // picture it shrinks to nothing.
    m_glowView->setFrame(kit::Rect(0, std::ceil(h / 2.0f - static_cast<float>(glow.height) / 2.0f), glow.width,
                                   glow.height));
    const kit::Size badge = m_badge->frame().size;
    // Centres the badge on the icon's right edge, keeping the width chosen in setBadgeCount: with
    // that edge at 55 and a badge 30 wide, x is 40.
    m_badge->setFrame(kit::Rect(icon.maxX() - badge.width / 2, badge.height / 2, badge.width, badge.height));
}

// --- The container's view -------------------------------------------------------------------------

static bool within(const kit::Rect& inner, const kit::Rect& outer) {
    // Shared edges count as inside, so a screen exactly the size of the container passes the test
    // in coveredRect.
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
           inner.maxY() <= outer.maxY();
}

// The container's own view: the textured background, the selected screen kept at the container's
// bounds, and the size changes reported to the controller.
class VRSideBarRootView : public kit::View {
public:
    explicit VRSideBarRootView(kit::Rect frame) : kit::View(frame) {}
    std::string className() const override { return "VRSideBarView"; }
    // Weak because the controller holds this view; loadView sets it, and until then layout does
    // nothing beyond the base class.
    std::weak_ptr<VRSideBarController> owner;

    void drawRect(kit::Context& context, kit::Rect) override {
        auto tile = VRSideBarItem::artworkNamed("rough_diagonal");
        if (!tile) return;
        const kit::Size s = tile->size();
        const kit::Rect b = bounds();
        // A tile without size would make the divisions below meaningless and keep the loops from
        // advancing.
        if (s.width <= 0 || s.height <= 0) return;
        // Only the tiles in the area being painted: a badge repainted in the side bar must not draw
        // the texture of the whole window.
        const kit::Rect area = b.intersection(context.clipBoundingBox());
        if (area.isEmpty()) return;
        const std::optional<kit::Rect> covered = coveredRect();
        // Remembers which area was left unpainted, so that layoutSubviews can tell when the
        // covered area has changed.
        m_drawnAround = covered;
        context.save();
        context.clipToRect(b);
        // Tiles are counted from the corner of the bounds and not from the painted area, so a
        // partial repaint lines up with what is already there. With tiles 64 wide and an area
        // starting at 150, drawing starts at 2 * 64 = 128.
        const double x0 = b.minX() + std::floor((area.minX() - b.minX()) / s.width) * s.width;
        const double y0 = b.minY() + std::floor((area.minY() - b.minY()) / s.height) * s.height;
        for (double y = y0; y < area.maxY(); y += s.height)
            for (double x = x0; x < area.maxX(); x += s.width) {
                const kit::Rect t(x, y, s.width, s.height);
                // A tile that reaches even slightly outside the covered area is still drawn whole.
                if (covered && within(t, *covered)) continue;
                context.drawImage(tile, t);
            }
        context.restore();
    }

    void layoutSubviews() override {
        kit::View::layoutSubviews();
        auto controller = owner.lock();
        if (!controller) return;
        // Only changes while on screen are window size changes; the first size in a window is not.
        if (window()) {
            const kit::Size size = bounds().size;
            if (m_lastSize && !(m_lastSize->width == size.width && m_lastSize->height == size.height))
                controller->viewWillTransitionToSize(size);
            m_lastSize = size;
        }
        // Has to run before the coverage check below, which asks whether the screen's frame fills
        // the container.
        controller->layoutSelectedView();
        // The texture was left out under the screen where it stood; elsewhere it must be drawn now.
        if (m_drawnAround != coveredRect()) setNeedsDisplay();
    }

private:
    // Where the selected screen hides this view's texture: the container's area away from its
    // rounded corners, when the screen there fills it with an opaque colour. The tiles wholly
    // inside are not drawn (on a full repaint, all but the side-bar column's).
    std::optional<kit::Rect> coveredRect() const {
        auto controller = owner.lock();
        auto container = controller ? controller->m_containerView : nullptr;
        auto selected = controller ? controller->selectedViewController() : nullptr;
        if (!container || !selected || !selected->isViewLoaded()) return std::nullopt;
        auto screen = selected->view();
        // Each of these conditions would let the texture show through or round the screen, so one
        // that fails means the whole area is painted.
        if (container->superview().get() != this || container->isHidden() || container->alpha() < 1 || screen->isHidden() ||
            screen->alpha() < 1 || screen->superview() != container || !screen->backgroundColor() ||
            screen->backgroundColor()->alpha() < 1 || !within(container->bounds(), screen->frame()))
            return std::nullopt;
        const double r = container->cornerRadius();
        const kit::Rect f = container->frame();
        // With no room left between the corners there is no inner area to leave out.
        if (f.width() <= 2 * r || f.height() <= 2 * r) return std::nullopt;
        // Takes the corner radius off all four sides: with radius 6, a container at x 100 of 900
        // by 768 gives x 106, y 6 and 888 by 756.
        return kit::Rect(f.minX() + r, f.minY() + r, f.width() - 2 * r, f.height() - 2 * r);
    }

    std::optional<kit::Size> m_lastSize;
    std::optional<kit::Rect> m_drawnAround;
};

// --- The container --------------------------------------------------------------------------------

std::shared_ptr<VRSideBarController> VRSideBarController::init() {
    // Tests that the model name begins with "iPad"; on other devices the caller gets null and has
    // to be ready for it.
    if (kit::DeviceInfo::current().model().rfind("iPad", 0) != 0) return nullptr;
    auto controller = std::make_shared<VRSideBarController>();
    // Asking for the view builds the column and the container at once, before the caller hands
    // over screens.
    controller->view();
    return controller;
}

void VRSideBarController::loadView() {
    // Only a starting size; the autoresizing masks below stretch the parts when the root view gets
    // its real one.
    const kit::Rect frame(0, 0, 1024, 768);
    auto root = std::make_shared<VRSideBarRootView>(frame);
    root->owner = std::static_pointer_cast<VRSideBarController>(shared_from_this());
    root->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    const double h = frame.height();

    m_sideBarView = kit::TableView::make(kit::Rect(0, 0, kSideBarWidth, h));
    m_sideBarView->setAutoresizingMask(kit::AutoresizingFlexibleHeight | kit::AutoresizingFlexibleRightMargin);
    m_sideBarView->setBackgroundColor(kit::Color::clearColor());
    m_sideBarView->setScrollEnabled(false);
    m_sideBarView->setSeparatorColor(std::nullopt);
    m_sideBarView->setRowHeight(kRowHeight);
    auto self = std::static_pointer_cast<VRSideBarController>(shared_from_this());
    m_sideBarView->setDataSource(std::weak_ptr<kit::TableViewDataSource>(self));
    m_sideBarView->setDelegate(std::weak_ptr<kit::TableViewDelegate>(self));
    // The column's texture lies behind the clear table, at the column's size.
    auto columnBackground = kit::ImageView::make(VRSideBarItem::artworkNamed("rough_diagonal"), m_sideBarView->frame());
    columnBackground->setAutoresizingMask(m_sideBarView->autoresizingMask());
    columnBackground->setContentMode(kit::ContentMode::ScaleToFill);
    root->addSubview(columnBackground);
    root->addSubview(m_sideBarView);

    m_borderView = kit::View::make(kit::Rect(83, 0, 20, h));
    m_borderView->setAutoresizingMask(kit::AutoresizingFlexibleHeight | kit::AutoresizingFlexibleRightMargin);
    m_borderView->setBackgroundColor(kit::Color::blackColor());
    m_borderView->setCornerRadius(6);
    root->addSubview(m_borderView);

    // After the border, so that only a black rim of it shows at the container's rounded left edge.
    m_containerView = kit::View::make(kit::Rect(kContainerX, 0, frame.width() - kContainerX, h));
    m_containerView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_containerView->setClipsToBounds(true);
    m_containerView->setCornerRadius(6);
    root->addSubview(m_containerView);

    m_inTransition = false;
    setView(root);
}

void VRSideBarController::layoutSelectedView() {
    if (auto selected = selectedViewController(); selected && selected->isViewLoaded() && m_containerView)
        selected->view()->setFrame(m_containerView->bounds());
}

// Gives 0 both for the first screen and for no selection, so ask selectedViewController where the
// difference matters.
uint64_t VRSideBarController::selectedIndex() const {
    auto selected = selectedViewController();
    auto it = std::find(m_viewControllers.begin(), m_viewControllers.end(), selected);
    return selected && it != m_viewControllers.end() ? static_cast<uint64_t>(it - m_viewControllers.begin()) : 0;
}

void VRSideBarController::setViewControllers(std::vector<std::shared_ptr<kit::ViewController>> controllers) {
    // The same screens in the same order change nothing, and the column is not refreshed either.
    if (controllers == m_viewControllers) return;
    // Makes sure the container exists, since the swap in setSelectedViewController adds views to
    // it.
    view();
    auto previous = selectedViewController();
    const bool keepsSelection =
        previous && std::find(controllers.begin(), controllers.end(), previous) != controllers.end();
    // Has to be read before the list is replaced, because the position is looked up in the old
    // list.
    const uint64_t noted = selectedIndex();

    // Screens leaving the container; a dropped selection leaves the screen with the next selection.
    std::vector<std::shared_ptr<kit::ViewController>> leaving;
    for (auto& old : m_viewControllers) {
        if (std::find(controllers.begin(), controllers.end(), old) != controllers.end()) continue;
        leaving.push_back(old);
        // The view of a dropped selection stays for now, so that the swap below can take it away
        // together with showing its successor.
        if (old == previous) continue;
        if (auto v = old->viewIfLoaded()) v->removeFromSuperview();
    }

    m_viewControllers = std::move(controllers);
    // New screens become children before one of them can be selected. Those already here are
    // skipped, so a reordered list does not announce the same parent to them twice.
    for (auto& c : m_viewControllers)
        if (c->parentViewController().get() != this) {
            addChildViewController(c);
            c->didMoveToParentViewController(this);
        }

    if (!keepsSelection) {
        if (m_viewControllers.empty()) {
            if (previous) {
                // The screen is named as the one going away only while this controller is itself
                // showing; otherwise null is passed and just the block is left to remove the view.
                const bool onScreen = appearanceState() == kit::AppearanceState::Appeared;
                transition(onScreen ? previous : nullptr, nullptr, false, [previous] {
                    if (auto v = previous->viewIfLoaded()) v->removeFromSuperview();
                }, {});
            }
            m_selected.reset();
        } else {
            // Stays at the same place in the column when it can: if the screen at index 2 is
            // dropped, a new list of four selects index 2, while a list of two falls back to index
            // 0.
            const uint64_t index = previous && noted < m_viewControllers.size() ? noted : 0;
            setSelectedViewController(m_viewControllers[index]);
        }
    }

    // Detached last, so that a dropped selection is still a child when the transition above
    // begins. A screen that has found another parent in the meantime is left alone.
    for (auto& old : leaving) {
        if (old->parentViewController().get() != this) continue;
        old->willMoveToParentViewController(nullptr);
        old->removeFromParentViewController();
    }
    // Needed even when the selection was kept, since the rows may have changed in number or order.
    refresh();
}

void VRSideBarController::setSelectedViewController(const std::shared_ptr<kit::ViewController>& controller) {
    // Null or a screen outside the list is ignored without asking the delegate.
    if (!controller || std::find(m_viewControllers.begin(), m_viewControllers.end(), controller) == m_viewControllers.end())
        return;
    auto self = std::static_pointer_cast<VRSideBarController>(shared_from_this());
    auto delegate = m_delegate.lock();
    // The delegate is asked before the check for an unchanged selection, so it also hears about a
    // request for the screen already shown. The matching did-select call comes only after a real
    // change.
    if (delegate && !delegate->sideBarControllerShouldSelectViewController(*this, *controller)) return;
    auto previous = selectedViewController();
    if (previous == controller) return;
    view();
    // Set before the transition because layoutSelectedView, called inside the block, and
    // childrenForAppearance both read the selection.
    m_selected = controller;
    const bool onScreen = appearanceState() == kit::AppearanceState::Appeared;
    // While this controller is not showing, both screens are passed as null, but the block that
    // swaps the views is handed over all the same.
    transition(onScreen ? previous : nullptr, onScreen ? controller : nullptr, false, [self, previous, controller] {
        // The new view goes in before the old one comes out, so the container is not left empty in
        // between. The old view is removed only if it still sits in this container.
        self->m_containerView->addSubview(controller->view());
        if (previous)
            if (auto v = previous->viewIfLoaded(); v && v->superview() == self->m_containerView) v->removeFromSuperview();
        self->layoutSelectedView();
    }, {});
    refresh();
    // Brings the root view's layoutSubviews round again, which repaints the texture if the new
    // screen covers a different area than the last.
    view()->setNeedsLayout();
    if (delegate) delegate->sideBarControllerDidSelectViewController(*this, *controller);
}

void VRSideBarController::setSelectedIndex(uint64_t index) {
    if (index >= m_viewControllers.size()) return;
    setSelectedViewController(m_viewControllers[index]);
}

void VRSideBarController::refresh() {
    // There is no column to update until the view has been loaded.
    if (!m_sideBarView) return;
    // The entries change in place while their number stands: dealing the cells out again hands them
    // back in another order, and then every entry is painted again for one badge.
    auto& table = *m_sideBarView;
    if (table.numberOfRowsInSection(0) == static_cast<int64_t>(m_viewControllers.size())) {
        bool inPlace = true;
        const auto paths = table.indexPathsForVisibleRows();
        for (const auto& path : paths) {
            auto cell = std::dynamic_pointer_cast<VRSideBarCell>(table.cellForRowAtIndexPath(path));
            if (!cell || path.row < 0 || static_cast<size_t>(path.row) >= m_viewControllers.size()) {
                // A visible row without a usable cell or without a screen ends the in-place
                // update, and the full reload below makes up for the cells already changed.
                inPlace = false;
                break;
            }
            configureCell(*cell, static_cast<size_t>(path.row));
        }
        // With no visible rows nothing was updated, so the table is reloaded instead.
        if (inPlace && !paths.empty()) return;
    }
    table.reloadData();
}

std::vector<std::shared_ptr<kit::ViewController>> VRSideBarController::childrenForAppearance() const {
    // The other screens are children too, but only the shown one is handed back here.
    if (auto selected = selectedViewController()) return {selected};
    return {};
}

std::vector<kit::KeyCommand> VRSideBarController::keyCommands() {
    std::vector<kit::KeyCommand> commands;
    std::weak_ptr<VRSideBarController> weak = std::static_pointer_cast<VRSideBarController>(shared_from_this());
    // Nine commands are made however many screens there are, because setSelectedIndex ignores an
    // index past the end. With five screens, Command-6 to Command-9 do nothing, and later changes
    // to the list need no new commands.
    for (uint64_t i = 0; i < 9; ++i)
        commands.push_back({std::to_string(i + 1), kit::KeyModifierCommand, {}, [weak, i] {
                                if (auto self = weak.lock()) self->setSelectedIndex(i);
                            }});
    return commands;
}

// --- Size announcements ---------------------------------------------------------------------------

void VRSideBarController::viewWillTransitionToSize(kit::Size) {
    // Dragging a window edge brings many size changes; the first starts the delay and those that
    // follow while it runs are dropped. Nothing is lost, as announceWindowSize reads the width
    // when it fires and not the size passed here.
    if (m_inTransition) return;
    m_inTransition = true;
    std::weak_ptr<VRSideBarController> weak = std::static_pointer_cast<VRSideBarController>(shared_from_this());
    m_announcement = kit::RunLoop::main().after(kAnnounceDelay, [weak] {
        if (auto self = weak.lock()) self->announceWindowSize();
    });
}

void VRSideBarController::announceWindowSize() {
    const double width = QMBRConfiguration::getFullScreenWidth();
    // A desktop window can be narrower than the compact width; it is compact all the same.
    kit::NotificationCenter::defaultCenter().post(width <= kCompactWidth ? "WindowSmall" : "WindowBig");
    // Cleared only after the notification, so a size change that an observer causes while handling
    // it does not start another announcement.
    m_inTransition = false;
}

// --- The column -----------------------------------------------------------------------------------

int64_t VRSideBarController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t) {
    return static_cast<int64_t>(m_viewControllers.size());
}

std::shared_ptr<kit::TableViewCell> VRSideBarController::tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                                                        const kit::IndexPath& path) {
    // An empty reuse queue, or a cell of another type, leads to a new cell on the next line.
    auto cell = std::dynamic_pointer_cast<VRSideBarCell>(table.dequeueReusableCellWithIdentifier(VRSideBarCell::kReuseIdentifier));
    if (!cell) cell = VRSideBarCell::make();
    cell->setBackgroundColor(kit::Color::clearColor());
    if (auto bg = cell->backgroundView()) bg->setBackgroundColor(kit::Color::clearColor());
    configureCell(*cell, static_cast<size_t>(path.row));
    return cell;
}

void VRSideBarController::configureCell(VRSideBarCell& cell, size_t row) {
    // at() throws for a row past the end, which is why refresh checks each row against the list
    // before calling this.
    const auto& controller = m_viewControllers.at(row);
    auto item = sideBarItem(controller);
    cell.titleLabel()->setText(item->title());
    cell.selectedImage = item->selectedImage();
    cell.unSelectedImage = item->unSelectedImage();
    // Follows the two image assignments because setIsActive picks its picture from them.
    cell.setIsActive(controller == selectedViewController());
    cell.setIsGlowing(item->isGlowing());
    cell.setBadgeCount(item->badgeCount());
}

void VRSideBarController::tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& path) {
    // Guards against a row that no longer has a screen behind it.
    if (path.row < 0 || static_cast<size_t>(path.row) >= m_viewControllers.size()) return;
    auto controller = m_viewControllers[static_cast<size_t>(path.row)];
    if (controller != selectedViewController()) {
        setSelectedViewController(controller);
        // Also covers a change the delegate refused, where setSelectedViewController returns
        // before its own refresh.
        refresh();
    } else if (auto nav = std::dynamic_pointer_cast<kit::NavigationController>(controller)) {
        // A tap on the entry already selected takes its navigation stack back to the first screen;
        // a screen that is not a navigation controller ignores the tap.
        nav->popToRootViewControllerAnimated(true);
    }
}

// --- Items carried by every controller ------------------------------------------------------------

std::shared_ptr<VRSideBarController> VRSideBarController::sideBarController(const kit::ViewController& controller) {
    // The search starts at the parent, so a side bar controller does not find itself, and with
    // nested ones the nearest wins. A screen inside a navigation stack is found through that
    // stack.
    for (auto p = controller.parentViewController(); p; p = p->parentViewController())
        if (auto bar = std::dynamic_pointer_cast<VRSideBarController>(p)) return bar;
    return nullptr;
}
