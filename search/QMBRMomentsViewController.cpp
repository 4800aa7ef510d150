/*
 * Shows the moments page as a table of cover cells and refreshes it by pulling. Loading the view
 * sets up the colours and the refresh control and starts the first fetch; the response is
 * collected piece by piece, checked on completion and handed to the page reader, whose moments
 * replace the rows. The fetching flag joins the two ends: it is set before a session starts,
 * cleared on completion whatever the outcome, and makes a pull during a fetch do nothing. Choosing
 * a row pushes the moment's mobile address to the screen factory.
 */
#include "search/QMBRMomentsViewController.h"

#include "services/CorvanaScreenFactory.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/net/UrlSession.h"
#include "kit/ui/RefreshControl.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "model/QMBRColors.h"
#include "search/QMBRLargeCoverImageCell.h"
#include "search/QMBRMoment.h"
#include "search/QMBRMomentsPage.h"

std::shared_ptr<QMBRMomentsViewController> QMBRMomentsViewController::init() {
    return std::make_shared<QMBRMomentsViewController>();
}

std::string QMBRMomentsViewController::webHost() { return kit::deployment::value("twitter.webHost", "twitter.com"); }
std::string QMBRMomentsViewController::mobileHost() {
    return kit::deployment::value("twitter.mobileHost", "mobile.twitter.com");
}
std::string QMBRMomentsViewController::pageURL() {
    return kit::deployment::value("moments.pageURL", "https://" + webHost() + "/i/moments");
}

void QMBRMomentsViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    auto& colors = QMBRColors::instance();
    auto& d = kit::UserDefaults::standardUserDefaults();
    const int64_t theme = d.integerForKey("uiThemeUse");
    auto table = tableView();
    if (table) {
        table->setAlwaysBounceVertical(true);  // a pull refreshes however few moments there are
        table->setSeparatorColor(d.boolForKey("separator") ? colors.separatorColor() : std::nullopt);
        // In a dark theme the next assignment replaces this colour, so the gradient's top colour
        // lasts only where theme 9 is not dark.
        if (theme == 9 && colors.otherGradientTop()) table->setBackgroundColor(*colors.otherGradientTop());
        if (colors.themeIsDark())
            table->setBackgroundColor(theme == 10 || theme == 11 ? colors.oddBackground() : kit::Color::rgb8(42, 42, 42));
        auto control = kit::RefreshControl::make();
        control->setPullDistance(kPullDistance);
        control->setSpinnerStyle(colors.themeIsDark() ? kit::ActivityIndicatorView::Style::White
                                                      : kit::ActivityIndicatorView::Style::Gray);
        // The table holds the refresh control and the control holds this closure, so a strong
        // pointer here would keep the screen alive through its own table.
        std::weak_ptr<QMBRMomentsViewController> weak =
            std::static_pointer_cast<QMBRMomentsViewController>(shared_from_this());
        control->addTarget([weak](kit::Control&) {
            if (auto s = weak.lock()) s->pulldownRefresh();
        }, kit::ControlEventValueChanged);
        table->setRefreshControl(control);
    }
    setTitle("Moments");
    fetchMoments();
}

void QMBRMomentsViewController::fetchMoments() {
    kit::UrlRequest request;
    request.url = pageURL();
    request.headers.set("User-Agent", kUserAgent);
    request.timeoutSeconds = 60;
    // The callbacks run after this method may have returned, so what they share lives on the heap
    // and each closure holds a reference. The status starts at 0, which is outside 200-299: a
    // request that completes without any response counts as failed.
    auto status = std::make_shared<int32_t>(0);
    auto html = std::make_shared<bool>(false);
    auto body = std::make_shared<std::string>();
    std::weak_ptr<QMBRMomentsViewController> weak = std::static_pointer_cast<QMBRMomentsViewController>(shared_from_this());
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [status, html](const kit::UrlResponse& r) {
        *status = r.statusCode;
        // The type is matched by its beginning, so "text/html; charset=utf-8" passes and
        // "application/json" does not. A response without the header gives an empty string and is
        // refused.
        const std::string type = r.headers.value("Content-Type").value_or("");
        *html = type.rfind("text/html", 0) == 0;
    };
    // The body can arrive in several chunks, so it is parsed only on completion, when it is whole.
    callbacks.didReceiveData = [body](const std::string& chunk) { *body += chunk; };
    callbacks.didComplete = [weak, status, html, body](const std::optional<kit::UrlError>& error) {
        auto self = weak.lock();
        if (!self) return;
        // The flag and the spinner are reset before the outcome is examined. Were the failure
        // check first, a failed fetch would leave the flag set and pulldownRefresh would refuse
        // every later pull.
        self->m_refreshing = false;
        if (auto control = self->refreshControl()) control->endRefreshing();
        // Anything but an HTML page is a failure: the list keeps its rows.
        if (error || *status < 200 || *status >= 300 || !*html) return;
        self->readPage(*body);
    };
    // Set before the session starts, so that a completion, however early it comes, clears the flag
    // after it was set and not before.
    m_refreshing = true;
    // The member keeps the session beyond this call; the next fetch puts a new one in its place.
    m_session = kit::UrlSession::create(std::move(request), std::move(callbacks));
    m_session->start();
}

void QMBRMomentsViewController::readPage(std::string_view html) {
    // The new list replaces the old one entirely, so a valid HTML page without moments empties the
    // table. The reload must follow at once, because the row count, heights and cells are all read
    // from m_moments.
    m_moments = QMBRMomentsPage::momentsFromHTML(html, mobileHost(), webHost());
    if (auto table = tableView()) table->reloadData();
}

std::optional<double> QMBRMomentsViewController::tableViewHeightForRowAtIndexPath(kit::TableView& table,
                                                                                 const kit::IndexPath& path) {
    // A row beyond the list gets no height instead of reading past the vector. The cell method
    // below uses at(), which throws for such a row.
    if (size_t(path.row) >= m_moments.size()) return 0;
    // The height depends on the moment's content and the table's current width, so it is worked
    // out per row.
    return QMBRLargeCoverImageCell::frameHeightForMoment(*m_moments[size_t(path.row)], table.bounds().size.width);
}

std::shared_ptr<kit::TableViewCell> QMBRMomentsViewController::tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                                                             const kit::IndexPath& path) {
    const auto& m = m_moments.at(size_t(path.row));
    // The cast gives null both when no cell is waiting for reuse and when the waiting one is of
    // another class; either way a new cell is made under the same identifier.
    auto cell = std::dynamic_pointer_cast<QMBRLargeCoverImageCell>(table.dequeueReusableCellWithIdentifier("MomentCell"));
    if (!cell) cell = QMBRLargeCoverImageCell::initWithFrame({0, 0, table.bounds().size.width, 44}, "MomentCell");
    auto& colors = QMBRColors::instance();
    const bool dark = colors.themeIsDark();
    const kit::Color background = dark ? colors.oddBackground() : kit::Color::whiteColor();
    // Colours are set on reused cells as well as new ones, since a reused cell may still carry
    // those of an earlier theme.
    cell->setBackgroundColor(background);
    cell->cardView()->setBackgroundColor(background);
    cell->setBgcolor(background);
    cell->setSelectionStyle(dark ? kit::TableViewCellSelectionStyle::Gray : kit::TableViewCellSelectionStyle::Blue);
    cell->updateByMoment(m);
    return cell;
}

void QMBRMomentsViewController::pulldownRefresh() {
    if (m_refreshing) return;
    fetchMoments();
}

std::shared_ptr<kit::RefreshControl> QMBRMomentsViewController::refreshControl() const {
    // Asking must not load the view.
    if (!isViewLoaded()) return nullptr;
    // tableView() is not const, hence the cast; nothing is changed through it here.
    auto table = const_cast<QMBRMomentsViewController*>(this)->tableView();
    return table ? table->refreshControl() : nullptr;
}

void QMBRMomentsViewController::tableViewDidSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& path) {
    // The row stays selected: it marks the moment being read when the page is closed again.
    if (size_t(path.row) >= m_moments.size()) return;
    // Moments from the page reader have a mobile address even when their id is missing; the empty
    // string covers a moment that has none.
    CorvanaScreenFactory::push(*this, "moment",
                               kit::Value(kit::Value::Dictionary{{"url", kit::Value(m_moments[size_t(path.row)]->mobileUrl.value_or(""))}}));
}
