/*
 * Shows the installed custom themes and three gallery links, and installs a theme from a link set
 * before the screen appears. Both theme files are read again on each appearance, and a change is
 * written to disk before the table or the colours follow, with the list put back if a write fails.
 * An install runs from viewDidAppear through startInstall, askToInstall and downloadTheme to
 * downloaded, with short delays and network replies between the steps. m_installUrl and
 * m_installing keep a second install from starting meanwhile, and m_preview carries the choice
 * between installing and previewing into the editor and back. Delayed work holds the controller
 * weakly, so a closed screen drops it.
 */
#include "settings/QMBRThemeListViewController.h"

#include <fstream>

#include "services/CorvanaThemeService.h"
#include "services/CorvanaScreenFactory.h"
#include "kit/components/ProgressOverlay.h"
#include "kit/foundation/Deployment.h"
#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "net/QMBRServiceHosts.h"
#include "settings/QMBRManualViewController.h"
#include "settings/QMBRThemeEditViewController.h"
#include "settings/UICTableViewCellSelect.h"

namespace {

std::string folder() { return QMBRCache::createThemeCacheDirectory(); }

// Trailing slashes are dropped because galleryUrls adds paths that begin with one; a base ending
// in "//" would otherwise give "///top/".
std::string themeServer() {
    std::string base = kit::deployment::value("corvana.themeBase", "https://themes.corvana.com");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty string matches at every position and the loop
// would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Same order as galleryUrls, since a row number picks both the title here and the page there. The
// row count of 3 and the clamp to 0-2 in the cell method must change with it.
const char* kGalleryTitles[3] = {"Top Themes", "Recent Themes", "Themes by Author"};

}  // namespace

// The archive class is registered here, ahead of any load or save of a theme by this screen.
QMBRThemeListViewController::QMBRThemeListViewController() : kit::TableViewController(kit::TableViewStyle::Grouped) {
    QMBRTheme::registerArchiveClass();
}

// Needs a shared_ptr that already owns the controller, so it cannot be used in the constructor;
// the add button is therefore wired in viewDidLoad.
std::shared_ptr<QMBRThemeListViewController> QMBRThemeListViewController::self() {
    return std::static_pointer_cast<QMBRThemeListViewController>(shared_from_this());
}

// For example, a link path of "/d/abc" becomes "/i/abc". A link without "/d/" comes back
// unchanged.
std::string QMBRThemeListViewController::archiveUrlForLink(const std::string& link) { return replaceAll(link, "/d/", "/i/"); }

std::vector<std::string> QMBRThemeListViewController::galleryUrls() {
    const std::string base = themeServer();
    return {base + "/top/", base + "/recent/", base + "/user/"};
}

// Without a cache folder the list is empty. The file name is appended to the folder as it stands,
// with no separator added here.
void QMBRThemeListViewController::loadArchive() {
    const std::string dir = folder();
    m_themes = dir.empty() ? std::vector<std::shared_ptr<QMBRTheme>>{}
                           : kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRTheme>(dir + kThemesFile);
}

// Writes the whole of m_themes, so callers change the list first and undo the change when this
// returns false. A missing folder counts as failure.
bool QMBRThemeListViewController::saveArchive() const {
    const std::string dir = folder();
    return !dir.empty() && kit::KeyedArchiver::archiveRootObject(m_themes, dir + kThemesFile);
}

// Leaves m_currentTheme null when there is no folder, and then no row gets a checkmark.
void QMBRThemeListViewController::loadCurrentTheme() {
    const std::string dir = folder();
    m_currentTheme = dir.empty() ? nullptr
                                 : kit::KeyedUnarchiver::unarchiveRootObjectWithFile<QMBRTheme>(
                                       dir + QMBRColors::kCurrentThemeFile);
}

// Memory changes before the file does. After a false result m_currentTheme may differ from the
// disk, so callers run loadCurrentTheme to bring it back.
bool QMBRThemeListViewController::saveCurrentTheme(const std::shared_ptr<QMBRTheme>& theme) {
    m_currentTheme = theme;
    const std::string dir = folder();
    return theme && !dir.empty() &&
           kit::KeyedArchiver::archiveRootObject(std::static_pointer_cast<const kit::Archivable>(theme),
                                                 dir + QMBRColors::kCurrentThemeFile);
}

void QMBRThemeListViewController::viewDidLoad() {
    kit::TableViewController::viewDidLoad();
    setTitle("Themes");
    std::weak_ptr<QMBRThemeListViewController> weak = self();
    navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withSystemItem(kit::BarButtonSystemItem::Add, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->addButton();
        }));
}

void QMBRThemeListViewController::viewWillAppear(bool animated) {
    kit::TableViewController::viewWillAppear(animated);
    // Edits the editor never saved are dropped here: the files are the truth.
    loadCurrentTheme();
    // Must come before reloadData below, which asks for row counts and cells built from m_themes
    // and m_currentTheme.
    loadArchive();
    UICSettingsLook::styleTable(*tableView());
    UICSettingsLook::styleNavigationBar(*this);
    if (!UICSettingsLook::isDark()) tableView()->setSeparatorColor(kit::Color::lightGrayColor());
    tableView()->reloadData();
    if (m_preview) {
        // Back from a previewed theme without using it.
        m_preview = false;
        // Only a presented stack goes away here; on a pushed list close() without a message does
        // nothing.
        close();
    }
}

void QMBRThemeListViewController::viewDidAppear(bool animated) {
    kit::TableViewController::viewDidAppear(animated);
    // Waits until the screen has appeared because the install puts an overlay on its view and
    // presents an alert. m_installing stops a later appearance from starting the same link twice.
    if (!m_installUrl.empty() && !m_installing) startInstall();
}

int64_t QMBRThemeListViewController::tableViewNumberOfRowsInSection(kit::TableView&, int64_t section) {
    return section == 0 ? static_cast<int64_t>(m_themes.size()) : 3;
}

std::string QMBRThemeListViewController::tableViewTitleForHeaderInSection(kit::TableView&, int64_t section) {
    return section == 0 ? "Installed Themes" : "Find Themes";
}

std::string QMBRThemeListViewController::tableViewTitleForFooterInSection(kit::TableView&, int64_t section) {
    if (section != 0) return {};
    return "After changing custom themes you may need to close Corvana and then open it again for some colors to take "
           "effect";
}

std::shared_ptr<kit::TableViewCell> QMBRThemeListViewController::tableViewCellForRowAtIndexPath(kit::TableView& table,
                                                                                               const kit::IndexPath& p) {
    auto cell = table.dequeueReusableCellWithIdentifier("CellFilter");
    if (!cell) cell = kit::TableViewCell::make(kit::TableViewCellStyle::Subtitle, "CellFilter");
    UICSettingsLook::styleCell(*cell);
    // Cells are reused, so colours, image, accessory and both labels are set on every pass; a row
    // that once showed a checkmark would otherwise carry it to another theme.
    cell->detailTextLabel()->setTextColor(UICSettingsLook::detailColor());
    cell->detailTextLabel()->setBackgroundColor(kit::Color::clearColor());
    cell->imageView()->setImage(nullptr);
    cell->setAccessoryType(kit::TableViewCellAccessoryType::DisclosureIndicator);
    if (p.section == 0 && p.row < static_cast<int64_t>(m_themes.size())) {
        const auto& theme = *m_themes[static_cast<size_t>(p.row)];
        cell->textLabel()->setText(theme.title.value_or(""));
        cell->detailTextLabel()->setText("by @" + theme.creator.value_or(""));
        // Compared by identity rather than by pointer: the list and the theme in use are decoded
        // from separate files, so they are different objects even for one theme.
        if (m_currentTheme && m_currentTheme->isSameTheme(theme))
            cell->setAccessoryType(kit::TableViewCellAccessoryType::Checkmark);
    } else {
        cell->textLabel()->setText(kGalleryTitles[std::clamp<int64_t>(p.row, 0, 2)]);
        cell->detailTextLabel()->setText({});
    }
    return cell;
}

// The editor gets the list controller too, so that it can call back selectTheme or duplicateTheme.
// Without a navigation controller nothing opens.
void QMBRThemeListViewController::openEditor(const std::shared_ptr<QMBRTheme>& theme) {
    auto editor = std::make_shared<QMBRThemeEditViewController>();
    editor->setTheme(theme);
    editor->setListViewController(self());
    if (auto* nav = navigationController()) nav->pushViewController(editor, true);
}

void QMBRThemeListViewController::addButton() { openEditor(QMBRTheme::themeWithNewThemeColors()); }

void QMBRThemeListViewController::tableViewDidSelectRowAtIndexPath(kit::TableView& table, const kit::IndexPath& p) {
    table.deselectRowAtIndexPath(p, true);
    // Section 0 ends here whatever the row, so an installed theme never falls through to the
    // gallery pages.
    if (p.section == 0) {
        if (p.row < static_cast<int64_t>(m_themes.size())) openEditor(m_themes[static_cast<size_t>(p.row)]);
        return;
    }
    const auto urls = galleryUrls();
    if (p.row < 0 || p.row >= static_cast<int64_t>(urls.size())) return;
    // The gallery pages are web pages whose entries are theme links; the page screen hands a tapped
    // link back to a theme list.
    auto gallery = QMBRManualViewController::makeNavigationController(urls[static_cast<size_t>(p.row)]);
    // The tab bar controller presents when there is one, otherwise this screen does.
    kit::ViewController* presenter = tabBarController();
    (presenter ? *presenter : *this).presentViewController(gallery, true);
}

void QMBRThemeListViewController::tableViewCommitEditingStyleForRowAtIndexPath(kit::TableView& table,
                                                                              kit::TableViewCellEditingStyle style,
                                                                              const kit::IndexPath& p) {
    if (style != kit::TableViewCellEditingStyle::Delete || p.section != 0) return;
    if (p.row < 0 || p.row >= static_cast<int64_t>(m_themes.size())) return;
    // Keeps the theme alive after the erase, so that a failed save can put the same object back in
    // the same row.
    const auto removed = m_themes[static_cast<size_t>(p.row)];
    // The list has to shrink before the table row is deleted, because the table's row count comes
    // from m_themes: deleting one of 3 themes must find 2 rows afterwards.
    m_themes.erase(m_themes.begin() + p.row);
    if (!saveArchive()) {
        // The row stays while the file still holds it.
        m_themes.insert(m_themes.begin() + p.row, removed);
        alert("Error", "The theme could not be removed");
        return;
    }
    // "currenttheme.plist" keeps the theme in use, so the colours do not change.
    table.deleteRowsAtIndexPaths({p}, kit::TableViewRowAnimation::Fade);
}

// Call after the theme files are written. The defaults come first, then the colours, then the
// notification, so observers that read QMBRColors find the new palette.
void QMBRThemeListViewController::themeInUseChanged() {
    auto& d = kit::UserDefaults::standardUserDefaults();
    d.setInteger(QMBRColors::Custom, QMBRColors::kThemeUseKey);
    // "uiTheme" is set along with the theme in use because the "Look & Feel" screen copies
    // "uiTheme" over the in-use key when it is left; an older value there would undo the choice.
    d.setInteger(QMBRColors::Custom, "uiTheme");
    d.synchronize();
    QMBRColors::instance().setupColors();
    kit::NotificationCenter::defaultCenter().post("themeChanged");
    if (auto theme = CorvanaThemeService::shared()) theme->changeTimelineTheme();
}

void QMBRThemeListViewController::selectTheme(const std::shared_ptr<QMBRTheme>& theme) {
    if (!theme) return;
    // Copies the list of pointers for the rollback below, not the themes themselves.
    auto previous = m_themes;
    auto it = std::find_if(m_themes.begin(), m_themes.end(), [&](const auto& t) { return t->isSameTheme(*theme); });
    // A theme of the same identity is replaced in its row: with A, B, C installed, a changed B
    // stays second, while a new D becomes the fourth.
    if (it != m_themes.end()) *it = theme;
    else m_themes.push_back(theme);
    // The list is written only if the theme in use was. On failure the old list returns and the
    // theme in use is read back from its file, since saveCurrentTheme has already replaced it in
    // memory.
    if (!saveCurrentTheme(theme) || !saveArchive()) {
        m_themes = std::move(previous);
        loadCurrentTheme();
        alert("Error", "The theme could not be saved");
        return;
    }
    tableView()->reloadData();
    themeInUseChanged();
    if (auto theme = CorvanaThemeService::shared()) theme->resetUI();
    if (m_preview) {
        // Cleared before closing, so that viewWillAppear does not take this for a preview left
        // unused and close again.
        m_preview = false;
        close();
    }
}

void QMBRThemeListViewController::duplicateTheme(const std::shared_ptr<QMBRTheme>& theme) {
    if (!theme) return;
    // Unlike selectTheme, a theme of the same identity is refused here rather than replaced, and
    // the theme in use stays as it is.
    for (const auto& t : m_themes) {
        if (t->isSameTheme(*theme)) {
            alert("Error", "A theme by this title by this author already exists");
            return;
        }
    }
    m_themes.push_back(theme);
    if (!saveArchive()) {
        m_themes.pop_back();
        alert("Error", "The theme could not be saved");
        return;
    }
    tableView()->reloadData();
}

// Installing from a theme link.

void QMBRThemeListViewController::showOverlay(const std::string& text) {
    // One overlay is made on first use and kept; while it is shown, a further call only changes
    // its text.
    if (!m_overlay) m_overlay = kit::ProgressOverlay::make(1);
    m_overlay->setText(text);
    if (auto v = view(); v && !m_overlay->isShown()) m_overlay->showInView(*v);
}

void QMBRThemeListViewController::hideOverlay() {
    if (m_overlay) m_overlay->hide(false);
}

void QMBRThemeListViewController::alert(const std::string& title, const std::string& message) {
    auto a = kit::AlertController::make(title, message, kit::AlertControllerStyle::Alert);
    a->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    presentViewController(a, true);
}

// `done` gets the body, or an empty string for an insecure address, an error, a status other than
// 200 or a reply over the cap. An empty body from the server looks the same as a failure. For an
// insecure address `done` runs before fetch returns.
void QMBRThemeListViewController::fetch(const std::string& url, size_t maxBytes, std::function<void(std::string)> done) {
    // Theme files come from links in web pages: only over a secure transport, capped and timed.
    if (!QMBRServiceHosts::isSecureTransport(url)) {
        done({});
        return;
    }
    // Shared by the callbacks, which outlive this call. The size cap and the completion can both
    // try to end the read, and `finished` lets only the first of them call `done`.
    struct State {
        std::string body;
        bool ok = false;
        bool finished = false;
        std::function<void(std::string)> done;
        void finish(std::string body) {
            if (finished) return;
            finished = true;
            done(std::move(body));
        }
    };
    auto state = std::make_shared<State>();
    state->done = std::move(done);
    std::weak_ptr<QMBRThemeListViewController> weak = self();
    // A reply over the cap ends the read at once and counts as no reply.
    auto tooLarge = [state, weak] {
        if (auto s = weak.lock(); s && s->m_session) {
            s->m_session->cancel();
            s->m_session.reset();
        }
        // Posted to the main loop, so `done` does not run inside the session callback that found
        // the reply too large.
        kit::RunLoop::main().post([state] { state->finish({}); });
    };
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [state, maxBytes, tooLarge](const kit::UrlResponse& r) {
        // Only noted here: the body of, say, a 404 reply is still collected, and didComplete then
        // discards it.
        state->ok = r.statusCode == 200;
        // The test for a positive length comes first because a negative one would turn into a huge
        // unsigned number. Replies that announce no length are caught by the running total in
        // didReceiveData.
        if (r.expectedContentLength > 0 && static_cast<uint64_t>(r.expectedContentLength) > maxBytes) tooLarge();
    };
    callbacks.didReceiveData = [state, maxBytes, tooLarge](const std::string& chunk) {
        if (state->finished) return;
        // Checked before appending, so the body never grows past the cap. With a cap of 4096 and
        // 4000 bytes held, a chunk of 96 still fits and one of 97 ends the read.
        if (state->body.size() + chunk.size() > maxBytes) {
            tooLarge();
            return;
        }
        state->body += chunk;
    };
    callbacks.didComplete = [state, weak](const std::optional<kit::UrlError>& error) {
        // The session is dropped before the result is handed on, because `finish` may lead to a
        // new fetch that stores its own session.
        if (auto s = weak.lock()) s->m_session.reset();
        state->finish(!error && state->ok ? std::move(state->body) : std::string());
    };
    kit::UrlRequest request;
    request.url = url;
    request.timeoutSeconds = kFetchTimeoutSeconds;
    request.redirectPolicy = kit::RedirectPolicy::Follow;
    // Kept in m_session so that the cap can cancel it. There is one slot, so fetches must follow
    // one another, as the name and the archive do.
    m_session = kit::UrlSession::create(std::move(request), std::move(callbacks));
    m_session->start();
}

void QMBRThemeListViewController::startInstall() {
    // Set before the delay, so an appearance during that half second does not start a second
    // install.
    m_installing = true;
    showOverlay("Loading...");
    std::weak_ptr<QMBRThemeListViewController> weak = self();
    // The overlay is on screen before the read starts.
    m_delay = kit::RunLoop::main().after(0.5, [weak] {
        auto s = weak.lock();
        if (!s) return;
        // The first request goes to the link itself and its reply is taken as the theme's name;
        // the archive is requested only after the user agrees.
        s->fetch(s->m_installUrl, kMaxNameBytes, [weak](std::string name) {
            if (auto s = weak.lock()) s->askToInstall(name);
        });
    });
}

// After a failed name request `name` is empty, and the question is still asked.
void QMBRThemeListViewController::askToInstall(const std::string& name) {
    hideOverlay();
    auto a = kit::AlertController::make("Install Theme", "Would you like to install theme " + name,
                                        kit::AlertControllerStyle::Alert);
    std::weak_ptr<QMBRThemeListViewController> weak = self();
    a->addAction({"No", kit::AlertActionStyle::Cancel, [weak](const kit::AlertAction&) {
                      auto s = weak.lock();
                      if (!s) return;
                      // Without this the next viewDidAppear would find the link and ask again.
                      s->m_installUrl.clear();
                      s->m_installing = false;
                      if (auto* nav = s->navigationController()) nav->popToRootViewControllerAnimated(true);
                  }});
    // Adds "Install" first, then "Preview". Both download in the same way and differ only in
    // m_preview.
    for (const bool preview : {false, true}) {
        a->addAction({preview ? "Preview" : "Install", kit::AlertActionStyle::Default,
                      [weak, preview](const kit::AlertAction&) {
                          auto s = weak.lock();
                          if (!s) return;
                          // Stored at the tap and read in downloaded(), once the archive has
                          // arrived. m_installing stays true until then.
                          s->m_preview = preview;
                          s->showOverlay("Downloading theme...");
                          s->m_delay = kit::RunLoop::main().after(0.5, [weak] {
                              if (auto s = weak.lock()) s->downloadTheme();
                          });
                      }});
    }
    presentViewController(a, true);
}

void QMBRThemeListViewController::downloadTheme() {
    std::weak_ptr<QMBRThemeListViewController> weak = self();
    // The cap is 1024 * 1024 = 1,048,576 bytes, against 4,096 for the name.
    fetch(archiveUrlForLink(m_installUrl), kMaxArchiveBytes, [weak](std::string bytes) {
        if (auto s = weak.lock()) s->downloaded(bytes);
    });
}

void QMBRThemeListViewController::downloaded(const std::string& bytes) {
    hideOverlay();
    // The link is finished with whatever follows; were it kept, coming back from a previewed theme
    // would start the install again.
    m_installUrl.clear();
    m_installing = false;
    std::shared_ptr<QMBRTheme> theme;
    if (!bytes.empty()) {
        const std::string path = folder() + kDownloadFile;
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Decoded from the bytes as received: a corrupt or foreign archive gives no record.
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        theme = kit::KeyedUnarchiver::unarchiveRootObjectWithData<QMBRTheme>(std::span<const uint8_t>(data, bytes.size()));
    }
    // Catches an empty reply, an archive that does not decode and a theme without a title. A
    // missing creator is accepted and shown as an empty name.
    if (!theme || !theme->title) {
        m_preview = false;
        close("This theme is invalid or corrupt");
        return;
    }
    // A preview adds and saves nothing. m_preview stays true, so returning unused closes the stack
    // in viewWillAppear, while using the theme closes it in selectTheme.
    if (m_preview) {
        openEditor(theme);
        return;
    }
    // A link does not overwrite an installed theme of the same identity; the user has to remove
    // that one first.
    for (const auto& t : m_themes) {
        if (t->isSameTheme(*theme)) {
            close("This theme is already installed, please remove the old one first if you'd like to reinstall");
            return;
        }
    }
    m_themes.push_back(theme);
    // As in selectTheme, both files must be written before the colours change. On failure the list
    // and the theme in use are read back from disk.
    if (!saveCurrentTheme(theme) || !saveArchive()) {
        m_themes.pop_back();
        loadArchive();
        loadCurrentTheme();
        alert("Error", "The theme could not be saved");
        return;
    }
    tableView()->reloadData();
    themeInUseChanged();
    close();
}

void QMBRThemeListViewController::close(const std::string& errorMessage) {
    // Only a stack that was presented (the gallery, or a browser showing a theme link) closes. An
    // error is shown by what stays on screen, so closing does not take the alert away with it.
    auto* nav = navigationController();
    auto presenter = nav ? nav->presentingViewController() : nullptr;
    // With nothing to dismiss, an error appears over this screen and an empty message leaves
    // everything as it is.
    if (!presenter) {
        if (!errorMessage.empty()) alert("Error", errorMessage);
        return;
    }
    nav->dismissViewControllerAnimated(true);
    if (errorMessage.empty()) return;
    auto a = kit::AlertController::make("Error", errorMessage, kit::AlertControllerStyle::Alert);
    a->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    presenter->presentViewController(a, true);
}

std::shared_ptr<kit::View> QMBRThemeListViewController::tableViewViewForHeaderInSection(kit::TableView& table,
                                                                                      int64_t section) {
    // Reuses the plain title, so the styled header and the title method cannot disagree.
    return UICSettingsLook::sectionHeaderView(table, tableViewTitleForHeaderInSection(table, section));
}
