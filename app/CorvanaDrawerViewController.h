#pragma once
// The window's root: the active section container in the centre and the accounts drawer at the
// left, revealed by sliding the centre to the right with a spring. While the drawer is open a tap
// on the uncovered part of the centre closes it. Behind the drawer lies a background picture (the
// current account's banner) over a dark colour.
#include <memory>
#include <string>

#include "services/CorvanaHomeScreen.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ViewController.h"

class CorvanaDrawerViewController : public kit::ViewController, public CorvanaDrawerContainer {
public:
    static constexpr double kLeftDrawerWidth = 280;
    static constexpr double kAnimationDuration = 0.45;

    static std::shared_ptr<CorvanaDrawerViewController> make() { return std::make_shared<CorvanaDrawerViewController>(); }

    std::shared_ptr<kit::ViewController> centerViewController() const { return m_center; }
    // Replaces the centre (the section container) and keeps the drawer's state.
    void setCenterViewController(std::shared_ptr<kit::ViewController> center);
    std::shared_ptr<kit::ViewController> leftViewController() const { return m_left; }
    void setLeftViewController(std::shared_ptr<kit::ViewController> left);

    // How strongly the picture behind the drawer is softened, in pixels of standard deviation: enough
    // that the account rows' white text reads over any banner.
    static constexpr double kBackgroundBlur = 10;

    // The picture behind the drawer, as it is; the drawer shows it softened. Null shows the plain
    // background colour.
    void setBackgroundImage(std::shared_ptr<kit::Image> image);
    // The same with a picture of the app's resources, read when the drawer first needs it.
    void setBackgroundImageNamed(const std::string& name);
    // The softened picture the open drawer shows. It is made when first needed: until the drawer
    // opens, the centre covers it.
    std::shared_ptr<kit::Image> backgroundImage() const;
    // Softens the picture now and puts it behind the closed drawer (once the launch has settled), so
    // the first opening need not.
    void prepareBackground();

    bool isLeftDrawerOpen() const override { return m_open; }
    void openLeftDrawer(bool animated) override;
    void closeLeftDrawer(bool animated) override;

    void loadView() override;
    std::vector<std::shared_ptr<kit::ViewController>> childrenForAppearance() const override;
    // Key commands go to the drawer while it is open, else to the section container.
    std::shared_ptr<kit::ViewController> focusedChild() const override { return m_open ? m_left : m_center; }

    void layoutChildren();

private:
    void setOpen(bool open, bool animated);

    std::shared_ptr<kit::ViewController> m_center;
    std::shared_ptr<kit::ViewController> m_left;
    std::shared_ptr<kit::Image> m_picture;
    std::string m_pictureName;  // a resource standing for m_picture until it is read
    mutable std::shared_ptr<kit::Image> m_softened;  // m_picture blurred, once needed
    // Hidden while the drawer is closed; empty until the picture is first prepared or shown.
    std::shared_ptr<kit::ImageView> m_background;
    std::shared_ptr<kit::Button> m_closeCatcher;
    bool m_open = false;
};
