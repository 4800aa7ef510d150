#pragma once
// A slippy map: square tiles in the web Mercator projection fetched from a tile URL template
// ("http://host/tiles/{style}/{z}/{x}/{y}.png"), drawn at any fractional zoom, with pins, a callout
// for the selected pin, the user's position as a dot, pan by dragging and zoom by the wheel.
// The region settles after a drag, a wheel step or a region set by code, and the delegate hears of it
// then. Without a template (or while a tile is missing) a neutral sheet with a graticule shows.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/graphics/Color.h"
#include "kit/ui/View.h"
#include "kit/ui/WheelTarget.h"

namespace kit {

class Button;
class Image;
class Label;
class MapTileCache;

struct Coordinate2D {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate2D&) const = default;
};

struct CoordinateSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
};

struct CoordinateRegion {
    Coordinate2D center;
    CoordinateSpan span;
};

// Told of a position; screens pass one to a map screen they open (as a kit::Value object) to hear
// where its map was moved.
using CoordinateHandler = std::function<void(Coordinate2D)>;

// Latitude in [-90, 90] and longitude in [-180, 180], both finite.
bool isValidCoordinate(Coordinate2D c);

// The web Mercator projection the tiles use: world pixel positions at a zoom level, 256 points a tile.
namespace mercator {
constexpr double kTileSize = 256;
// Latitudes beyond this do not project (the square world's edge).
constexpr double kMaxLatitude = 85.0511287798066;
Point project(Coordinate2D c, double zoom);
Coordinate2D unproject(Point p, double zoom);
// The tile URL for a template: {z}, {x}, {y} and {style} are replaced.
std::string tileURL(const std::string& urlTemplate, int z, int x, int y, const std::string& style);
}  // namespace mercator

// Something shown as a pin.
class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual Coordinate2D coordinate() const = 0;
    virtual std::string title() const { return {}; }
    virtual std::string subtitle() const { return {}; }
};

// How one pin looks and what its callout offers.
struct MapPinStyle {
    Color color = Color::rgb8(230, 60, 50);
    bool canShowCallout = true;
    bool hasDetailButton = false;  // a disclosure button on the callout's right
    int64_t detailTag = 0;         // the button's tag, handed back when it is tapped
    Point calloutOffset{0, 0};
};

class MapView;

class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    virtual void mapViewRegionDidChangeAnimated(MapView&, bool animated) { (void)animated; }
    // Asked each time a pin is shown (added or drawn anew); the default is a red pin with a callout.
    virtual MapPinStyle mapViewStyleForAnnotation(MapView&, const MapAnnotation&) { return {}; }
    virtual void mapViewCalloutAccessoryTapped(MapView&, const std::shared_ptr<MapAnnotation>&, int64_t /*tag*/) {}
};

enum class MapType { Standard = 0, Satellite = 1, Hybrid = 2 };

// What shows a map on screen in place of the map's own drawing: the native map in the app. The map
// view keeps the region, the pins and the selection and tells its engine of each change; the engine
// draws tiles and pins, lets the user move the map, and reports the moves (engineRegionMoved). The
// map view's own subviews (callout, reticle, controls laid over it) are the engine's to show on top.
// Without an engine the map view draws itself (tests and machines without the native map).
class MapEngine {
public:
    virtual ~MapEngine() = default;
    virtual void showRegion(Coordinate2D center, double zoom) = 0;
    // The tile template with its {style} filled in; empty shows no tiles.
    virtual void setTileSource(const std::string& urlTemplate) = 0;
    // The pins, their styles, the selected one or the user's position changed.
    virtual void annotationsChanged() = 0;
    // The map view's subviews need drawing again.
    virtual void overlayChanged() = 0;
    // Whether the user may move or zoom the map; one that may not lets pointer input through to the
    // kit views under it (a scroll view it lies in scrolls, a control laid over it is tapped).
    virtual void setInteractive(bool interactive) { (void)interactive; }
};

class MapView : public View, public WheelTarget {
public:
    static constexpr double kMinZoom = 1;
    static constexpr double kMaxZoom = 19;
    // Zoom levels a wheel notch (kWheelNotch points of scroll) moves; a touchpad's smaller steps zoom
    // in proportion.
    static constexpr double kWheelZoomStep = 0.5;
    static constexpr double kWheelNotch = 48;

    using EngineFactory = std::function<std::unique_ptr<MapEngine>(MapView&)>;

    // A map reading its tile template from the deployment setting "maps.tileURL".
    static std::shared_ptr<MapView> make(Rect frame = {});
    ~MapView() override;
    // Every map made afterwards gets its engine from `factory` (which may give none); null restores
    // the map's own drawing.
    static void setEngineFactory(EngineFactory factory);
    MapEngine* engine() const { return m_engine.get(); }
    // The pin picture: its tip at (kPinTipX, kPinTipY).
    static std::shared_ptr<Image> pinImage(Color color, bool selected);
    static constexpr double kPinTipX = 12, kPinTipY = 34;
    // The pin's shapes with the tip at `tip`: what the pin picture is made of. The map copies a
    // picture of them, made once per look and device scale, with the tip moved to the nearest
    // whole device pixel.
    static void drawPin(Context& ctx, Point tip, Color color, bool selected);
    // The template with the current style filled in, as the engine shows it.
    std::string currentTileSource() const;
    // --- Reports from the engine (main thread): the user moved the map to `center` at `zoom`;
    // `settled` once the move has ended, which the delegate hears of.
    void engineRegionMoved(Coordinate2D center, double zoom, bool settled);
    std::string className() const override { return "MapView"; }
    std::string debugDetail() const override;

    void setDelegate(std::weak_ptr<MapViewDelegate> d) { m_delegate = std::move(d); }

    const std::string& tileURLTemplate() const { return m_tileTemplate; }
    void setTileURLTemplate(std::string t);
    // Where tiles come from; the app's shared cache unless set.
    void setTileCache(MapTileCache* cache) { m_cache = cache; }

    MapType mapType() const { return m_mapType; }
    void setMapType(MapType type);
    // "standard", "satellite" or "hybrid": the {style} of the template. Dark maps draw the standard
    // type in the "dark" style; the photographic types are the same by day and night.
    static std::string styleName(MapType type, bool dark = false);
    // Follows the screen's theme: dark tiles, a dark sheet under missing tiles and a dark callout.
    bool isDarkAppearance() const { return m_dark; }
    void setDarkAppearance(bool dark);

    // Dragging pans and the wheel zooms unless turned off: a map that only shows a place turns both
    // off, and the wheel then scrolls whatever holds the map.
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);
    bool isZoomEnabled() const { return m_zoomEnabled; }
    void setZoomEnabled(bool enabled);

    // ---- Region ----
    Coordinate2D centerCoordinate() const { return m_center; }
    double zoomLevel() const { return m_zoom; }
    // The visible region. Before the map has a size, the region last asked for.
    CoordinateRegion region() const;
    // Shows the region's span across the map's width and height (whichever needs the wider view)
    // around its centre, and tells the delegate the region changed. An invalid centre is ignored.
    void setRegion(CoordinateRegion region, bool animated);
    void setCenterCoordinate(Coordinate2D center, bool animated);
    void setZoomLevel(double zoom, bool animated);

    Point pointForCoordinate(Coordinate2D c) const;
    Coordinate2D coordinateForPoint(Point p) const;

    // ---- Pins ----
    void addAnnotation(const std::shared_ptr<MapAnnotation>& a);
    void removeAnnotation(const std::shared_ptr<MapAnnotation>& a);
    void removeAllAnnotations();
    const std::vector<std::shared_ptr<MapAnnotation>>& annotations() const { return m_annotations; }
    void selectAnnotation(const std::shared_ptr<MapAnnotation>& a);
    void deselectAnnotation();
    std::shared_ptr<MapAnnotation> selectedAnnotation() const { return m_selected; }
    // The callout of the selected pin, or null.
    std::shared_ptr<View> calloutView() const { return m_callout; }
    MapPinStyle styleFor(const MapAnnotation& a);
    // The pin nearest to a point in the map, within a finger's reach of its head; null when none.
    std::shared_ptr<MapAnnotation> annotationAtPoint(Point p);

    // ---- User position ----
    bool showsUserLocation() const { return m_showsUserLocation; }
    void setShowsUserLocation(bool shows);
    std::optional<Coordinate2D> userLocation() const { return m_userLocation; }
    void setUserLocation(std::optional<Coordinate2D> c);

    // ---- Tiles ----
    // The URLs of the tiles that cover the map now, top-left first.
    std::vector<std::string> visibleTileURLs() const;
    // Asks the cache for every visible tile not yet in memory, while the map is in a window; the map
    // redraws as they arrive.
    void loadVisibleTiles();
    void didMoveToWindow() override;

    // ---- Input ----
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    bool scrollWheel(Point locationInView, double dx, double dy) override;
    // Zooms by `delta` levels keeping the coordinate under `anchor` where it is.
    void zoomBy(double delta, Point anchor);
    // Moves the map by a drag of (dx, dy) points.
    void panBy(double dx, double dy);

    void layoutSubviews() override;
    void drawRect(Context& context, Rect rect) override;

private:
    struct TileRange {
        int z = 0, x0 = 0, x1 = -1, y0 = 0, y1 = -1;
        double scale = 1;  // points per tile point at the map's zoom
    };
    TileRange visibleTiles() const;
    Point worldTopLeft() const;  // the world pixel (at the map's zoom) under the map's top-left corner
    void applyRegion(const CoordinateRegion& region);
    void settled(bool animated);
    void placeCallout();
    void pinsChanged();
    void tilesChanged();
    MapTileCache& cache() const;
    std::shared_ptr<MapViewDelegate> delegate() const { return m_delegate.lock(); }

    std::weak_ptr<MapViewDelegate> m_delegate;
    std::unique_ptr<MapEngine> m_engine;
    std::string m_tileTemplate;
    MapTileCache* m_cache = nullptr;
    MapType m_mapType = MapType::Standard;
    bool m_dark = false;
    Coordinate2D m_center;
    double m_zoom = 2;
    std::optional<CoordinateRegion> m_pendingRegion;
    std::vector<std::shared_ptr<MapAnnotation>> m_annotations;
    std::shared_ptr<MapAnnotation> m_selected;
    std::shared_ptr<View> m_callout;
    bool m_showsUserLocation = false;
    std::optional<Coordinate2D> m_userLocation;
    // Drag state: where the finger went down and whether it moved far enough to pan.
    std::optional<Point> m_touchStart;
    Point m_lastTouch;
    bool m_dragging = false;
    bool m_scrollEnabled = true, m_zoomEnabled = true;
};

}  // namespace kit
