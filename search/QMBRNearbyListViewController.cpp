/*
 * Searches for tweets around the device and shows them in the inherited timeline. Each appearance
 * starts the location manager under an overlay; the first fix stops it, is stored as text in
 * m_geocode and triggers the first page, while the timeline's own page requests come back through
 * the override and reuse that text. Until a fix has arrived m_geocode is empty and no request goes
 * out. Choosing a radius stores it, makes the timeline anew and searches again around the stored
 * position.
 */
#include "search/QMBRNearbyListViewController.h"

#include <cstdio>

#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/TableView.h"
#include "model/windowOverlay.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterClient.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// An absent and an empty setting both fall back to "5", so the radius is never blank in the search
// value.
std::string storedRadius() {
    auto r = defaults().stringForKey("nearbyRadius");
    return r && !r->empty() ? *r : std::string("5");
}

}  // namespace

std::shared_ptr<QMBRNearbyListViewController> QMBRNearbyListViewController::init() {
    auto s = std::make_shared<QMBRNearbyListViewController>();
    // The timeline has to exist before the settings below can be applied to it.
    auto t = s->makeTimeline("");
    t->setReadTracker(false);
    t->setGetLatest20TweetOnHumanOperation(true);
    s->setBadge_enable(false);
    s->setDisableColorize(false);
    s->m_distance = storedRadius();
    s->m_locationManager = kit::LocationManager::make();
    s->m_locationManager->setDelegate(std::static_pointer_cast<kit::LocationManagerDelegate>(s));
    return s;
}

void QMBRNearbyListViewController::viewWillAppear(bool animated) {
    QMBRTimelineViewController::viewWillAppear(animated);
    setTitle("Nearby");
    // Read at each appearance, so a changed setting takes effect on return. It must come before
    // the button is made, because radiusTitle() joins the radius and this unit.
    m_distanceType = defaults().boolForKey("useMetric") ? "km" : "mi";
    std::weak_ptr<QMBRNearbyListViewController> weak = std::static_pointer_cast<QMBRNearbyListViewController>(shared_from_this());
    navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withTitle(radiusTitle(), kit::BarButtonItemStyle::Plain, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->postButton();
        }));
    // Made at the first appearance and reused afterwards; only its text and visibility are set
    // again.
    if (!m_overlay) m_overlay = windowOverlay::initWithView(view());
    m_overlay->setText("Finding location...");
    m_overlay->show();
    m_locationManager->startUpdatingLocation();
}

void QMBRNearbyListViewController::viewWillDisappear(bool animated) {
    QMBRTimelineViewController::viewWillDisappear(animated);
    // Leaving before a fix has come ends the wait: the manager stops, and the overlay does not
    // linger over the next screen.
    m_locationManager->stopUpdatingLocation();
    if (m_overlay) m_overlay->hide();
}

void QMBRNearbyListViewController::locationManagerDidUpdateLocation(kit::LocationManager& manager,
                                                                   const kit::LocationFix& fix) {
    // One fix is enough for a search. Left running, the manager could report again, and each
    // report would request the first page anew.
    manager.stopUpdatingLocation();
    char text[96];
    // Latitude 12.5 and longitude -7.25 give "12.500000%2C-7.250000". The escaped comma is passed
    // as an argument because a "%" written into the format itself would be read as a conversion.
    std::snprintf(text, sizeof text, "%.6f%s%.6f", fix.latitude, kEscapedComma, fix.longitude);
    m_geocode = text;
    if (m_overlay) m_overlay->hide();
    insertNowloadingViewIfNeeds();
    requestFirstPage(kEscapedComma);
}

// m_geocode is left as it was, so after an earlier fix the timeline can still load pages around
// that position.
void QMBRNearbyListViewController::locationManagerDidFail(kit::LocationManager& manager, const std::string&) {
    manager.stopUpdatingLocation();
    if (m_overlay) m_overlay->hide();
    auto alert = kit::AlertController::make("Location Error",
                                            "We could not get your location, unfortunately this feature requires your location",
                                            kit::AlertControllerStyle::Alert);
    alert->addAction({"OK", kit::AlertActionStyle::Default, {}});
    presentViewController(alert, true);
}

void QMBRNearbyListViewController::requestFirstPage(const std::string& separator) {
    if (m_geocode.empty()) return;
    auto t = timeline();
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>();
    // Without an idle client the request is dropped, not queued.
    if (!t || !client) return;
    // The answer goes straight to the timeline, so this screen has no handler for the tweets.
    client->setDelegate(t);
    const std::string value = m_geocode + separator + m_distance + m_distanceType;
    if (m_searchPhrase.empty()) client->getResultsWithLocationWithPage(value, 1);
    else client->getResultsWithLocationWithPageAndPhrase(value, m_searchPhrase, 1);
}

void QMBRNearbyListViewController::timelineRequestForPageSince_id(QMBRTimeline& t, int32_t page, const std::string& sinceId) {
    // No position yet: nothing to search around.
    if (m_geocode.empty()) return;
    auto client = QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterClient>();
    if (!client) return;
    client->setDelegate(t.shared_from_this());
    // These requests escape the value themselves, so they get plain commas.
    std::string plain = m_geocode;
    // Three characters are replaced, the length of "%2C", and the stored text contains just one.
    // "12.500000%2C-7.250000" becomes "12.500000,-7.250000", and with radius 5 in km the value is
    // "12.500000,-7.250000,5km".
    if (auto at = plain.find(kEscapedComma); at != std::string::npos) plain.replace(at, 3, ",");
    const std::string value = plain + "," + m_distance + m_distanceType;
    if (m_searchPhrase.empty()) client->getResultsWithLocationWithPage(value, page, sinceId);
    else client->getResultsWithLocationWithPageAndPhrase(value, m_searchPhrase, page, sinceId);
}

void QMBRNearbyListViewController::postButton() {
    auto sheet = kit::AlertController::make("", "", kit::AlertControllerStyle::ActionSheet);
    std::weak_ptr<QMBRNearbyListViewController> weak = std::static_pointer_cast<QMBRNearbyListViewController>(shared_from_this());
    // The bound equals the number of entries in kRadii. Each action captures its index by value,
    // so it still names its own radius after the loop has ended.
    for (int64_t i = 0; i < 6; ++i) {
        sheet->addAction({std::string(kRadii[i]) + " " + m_distanceType, kit::AlertActionStyle::Default,
                          [weak, i](const kit::AlertAction&) {
                              if (auto s = weak.lock()) s->chooseRadius(i);
                          }});
    }
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    presentViewController(sheet, true);
}

void QMBRNearbyListViewController::chooseRadius(int64_t index) {
    // Index 6 changes nothing at all, while any other index outside 0-5 keeps the radius but still
    // restarts the search.
    if (index == 6) return;  // Cancel
    if (index >= 0 && index < 6) {
        m_distance = kRadii[index];
        // m_distance must already hold the new value, since the title is built from it.
        if (auto item = navigationItem().rightBarButtonItem()) item->setTitle(radiusTitle());
        defaults().setObject(kit::Value(m_distance), "nearbyRadius");
        defaults().synchronize();
    }
    // The timeline is made before the request because requestFirstPage takes the current timeline
    // as the client's delegate.
    makeTimeline("");
    if (auto table = tableView()) table->reloadData();
    requestFirstPage(",");
}
