#pragma once
// One entry of the side-bar column: its title, its two rendered icons, whether it glows (the section
// has unread rows) and its badge count. Timeline screens change it; the column reads it on refresh.
#include <cstdint>
#include <memory>
#include <string>

#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

class VRSideBarItem {
public:
    static std::shared_ptr<VRSideBarItem> make() { return std::make_shared<VRSideBarItem>(); }

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }

    // The source icons. Setting one renders its state's icon once; setting the image already held
    // renders nothing.
    const std::shared_ptr<kit::Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<kit::Image> image);
    const std::shared_ptr<kit::Image>& imageSelected() const { return m_imageSelected; }
    void setImageSelected(std::shared_ptr<kit::Image> image);
    // The source shape filled light grey.
    const std::shared_ptr<kit::Image>& unSelectedImage() const { return m_unSelectedImage; }
    // The source shape filled with the "selected-image-background" texture.
    const std::shared_ptr<kit::Image>& selectedImage() const { return m_selectedImage; }

    bool isGlowing() const { return m_isGlowing; }
    void setIsGlowing(bool glowing) { m_isGlowing = glowing; }
    // Below 1 no badge shows.
    int32_t badgeCount() const { return m_badgeCount; }
    void setBadgeCount(int32_t count) { m_badgeCount = count; }

    // An icon of `size` points: the source's shape (where it has ink) filled with the texture drawn
    // centred at its pixel size, or with light grey when there is no texture; transparent elsewhere.
    // Rendered at the screen's scale. Null for a null source.
    static std::shared_ptr<kit::Image> tabBarImage(const std::shared_ptr<kit::Image>& source, kit::Size size,
                                                   const std::shared_ptr<kit::Image>& backgroundImage);
    // The column's artwork by name: the resource when one exists, else the drawing built in here
    // ("rough_diagonal", "tabbar-glow", "selected-image-background", "default-tabbar-icon"); the
    // same object every time. Null for other names without a resource.
    static std::shared_ptr<kit::Image> artworkNamed(const std::string& name);

private:
    std::string m_title;
    std::shared_ptr<kit::Image> m_image;
    std::shared_ptr<kit::Image> m_imageSelected;
    std::shared_ptr<kit::Image> m_unSelectedImage;
    std::shared_ptr<kit::Image> m_selectedImage;
    bool m_isGlowing = false;
    int32_t m_badgeCount = 0;
};
