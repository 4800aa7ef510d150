/*
 * Turns edits of a text view into a live list of candidates and writes the chosen one back into
 * the text. An edit starts, narrows or ends a search; narrowing filters a pool of users or tags
 * and then rebuilds the bar from reusable button slots. A tap reads the value its slot holds at
 * that moment, splices it into the text and closes the bar. The pools come from stored data joined
 * with what an installable timeline source returns, so they must be loaded before filtering can
 * find anything. Everything but that source is per-object state, and the source is guarded by a
 * lock.
 */
#include "compose/QMBRComposeAutocomplete.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <regex>
#include <set>
#include <unordered_set>

#include "compose/QMBRComposeStore.h"
#include "compose/QMBRTwitterPost.h"
#include "kit/foundation/KeyedArchive.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextView.h"
#include "model/QMBRCache.h"
#include "model/QMBRColors.h"
#include "model/QMBRCurrentAccount.h"
#include "net/QMBRIconRepository.h"
#include "model/QMBRMessage.h"
#include "model/QMBRStatus.h"
#include "net/QMBRTimeline.h"
#include "model/QMBRUser.h"

namespace {

kit::UserDefaults& defaults() { return kit::UserDefaults::standardUserDefaults(); }

// Guards the function held by timelineSource(). Readers hold it just long enough to copy the
// function and call the copy after releasing it.
std::mutex g_sourceLock;
// A function-local static is built on first use, so a source can be installed during start-up
// whatever order other globals are constructed in.
std::function<QMBRComposeAutocomplete::TimelineCandidates()>& timelineSource() {
    static std::function<QMBRComposeAutocomplete::TimelineCandidates()> source;
    return source;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Changes the bytes A to Z alone, independent of locale, so the bytes of multi-byte UTF-8
// characters pass through intact.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

// Takes an unsigned char because std::isalnum is undefined for negative values, which a plain char
// may hold for bytes from 0x80 up.
bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_'; }

constexpr auto kFold = kit::text::CaseInsensitive | kit::text::DiacriticInsensitive;

// The text without its last character (a whole UTF-8 sequence).
std::string dropLast(const std::string& s) {
    if (s.empty()) return s;
    // Steps back over continuation bytes (10xxxxxx) to the lead byte. For "aé", bytes 61 C3 A9,
    // end moves from 2 to 1 and "a" remains; cutting one byte would leave a broken sequence.
    size_t end = s.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

std::shared_ptr<kit::Label> candidateLabel(kit::Rect frame, const std::string& text) {
    auto label = kit::Label::make(frame);
    label->setText(text);
    label->setFont(kit::Font::systemFont(14));
    label->setTextColor(kit::Color::grayColor());
    label->setTextAlignment(kit::TextAlignment::Left);
    label->setBackgroundColor(kit::Color::clearColor());
    return label;
}

}  // namespace

// Replaces any earlier source. Installing an empty function removes it, as the loaders test the
// copy before calling it. Pools already loaded stay as they are until the next load.
void QMBRComposeAutocomplete::setTimelineSource(std::function<TimelineCandidates()> source) {
    std::lock_guard lock(g_sourceLock);
    timelineSource() = std::move(source);
}

// A null timeline still passes the tags on. An author with several rows appears several times
// here; setUsers drops the repeats.
QMBRComposeAutocomplete::TimelineCandidates QMBRComposeAutocomplete::candidatesFromTimeline(
    std::vector<std::string> tags, const std::shared_ptr<QMBRTimeline>& timeline) {
    TimelineCandidates out;
    out.tags = std::move(tags);
    if (!timeline) return out;
    // A message without a screen name is skipped, since the screen name is both the text to
    // complete and the key by which duplicates are found.
    auto add = [&](const QMBRMessage& m) {
        if (m.screenName().empty()) return;
        auto u = QMBRUser::init();
        u->setScreen_name(m.screenName());
        u->setName(m.name());
        u->setProfile_image_url(m.profile_image_url());
        out.users.push_back(std::move(u));
    };
    for (const auto& row : timeline->timeline()) {
        const auto& m = row->message();
        if (!m) continue;
        add(*m);
        // A row adds at most one further author. The retweeted message is preferred, and the
        // quoted one is looked at only when there is no retweet to use.
        if (!m->rtStatusId().empty() && m->rt()) add(*m->rt());
        else if (m->embeddedStatusId() && !m->embeddedStatusId()->empty() && m->qt()) add(*m->qt());
    }
    return out;
}

// The constructor is private, so std::make_shared cannot reach it. Ownership by a shared_ptr is
// required, because the button and observer callbacks are built with shared_from_this().
std::shared_ptr<QMBRComposeAutocomplete> QMBRComposeAutocomplete::make(std::weak_ptr<kit::TextView> textView) {
    return std::shared_ptr<QMBRComposeAutocomplete>(new QMBRComposeAutocomplete(std::move(textView)));
}

// ---- Edit handling ----

void QMBRComposeAutocomplete::textViewShouldChangeTextInRangeReplacementText(const std::string& t) {
    // The state is asked for at each edit, as it can change while the view lives. In a new direct
    // message the markers start nothing and the punctuation below ends nothing.
    const bool dm = newDM();
    if (t == "@" && !dm) return beginAutocomplete(false);
    if (t == "#" && !dm) {
        // Tags are loaded on the first "#" and reused while the pool is not empty. A pool that
        // came out empty is tried again at the next "#".
        if (m_hash.empty()) loadHashArchive();
        return beginAutocomplete(true);
    }
    if (!dm && (t == " " || t == "." || t == "," || t == ":" || t == ";")) return endAutocomplete();
    // No search text counts as length 0. The length is in UTF-16 units, whereas dropLast removes a
    // whole character.
    const size_t searched = m_acSearch ? kit::utf16::length(*m_acSearch) : 0;
    // An empty replacement is a deletion. Removing the sole typed character ends the search: after
    // "@", "j", "o" the search is "jo", one deletion gives "j", and the next one closes the bar.
    if ((m_acEnable || m_acHashEnable) && searched == 1 && t.empty()) return endAutocomplete();
    if (!m_acEnable && !m_acHashEnable) return;
    const std::string current = m_acSearch.value_or("");
    // The edit has not reached the text view yet, so the search is kept by applying the
    // replacement to the stored string and not by reading the text.
    const std::string search = t.empty() && !current.empty() ? dropLast(current) : current + t;
    m_acSearch = search;
    if (m_acEnable) {
        if (search.empty()) m_filteredUsers.clear();
        else filterContentForUser(search);
        // No match leaves the bar as it was.
        if (!m_filteredUsers.empty()) rebuildUserBar();
    } else {
        // An empty search would be a prefix of every tag, so it clears the matches and is not
        // passed to the filter.
        if (search.empty()) m_filteredHash.clear();
        else filterContentForHash(search);
        if (!m_filteredHash.empty()) rebuildHashBar();
    }
}

// Exactly one of the two mode flags is set. The search becomes an empty string, which differs from
// no value: a marker was typed but nothing after it. With users loaded, no bar is built until a
// typed character matches someone.
void QMBRComposeAutocomplete::beginAutocomplete(bool hashtags) {
    m_acHashEnable = hashtags;
    m_acEnable = !hashtags;
    m_acSearch = std::string();
    if (!hashtags && m_users.empty()) showReloadBar();
}

// The filtered lists are left alone here; removeAc clears them as well.
void QMBRComposeAutocomplete::endAutocomplete() {
    m_acEnable = m_acHashEnable = false;
    m_acSearch.reset();
    dropBar();
}

void QMBRComposeAutocomplete::removeAc() {
    m_filteredUsers.clear();
    m_filteredHash.clear();
    if (m_bar) m_bar->setAlpha(0);
    endAutocomplete();
}

// ---- The bar ----

std::shared_ptr<QMBRAutocompleteBar> QMBRAutocompleteBar::make(kit::Rect frame) {
    auto bar = std::make_shared<QMBRAutocompleteBar>();
    bar->setFrame(frame);
    return bar;
}

// Compares pointers, so setting the same image object again causes no redraw.
void QMBRAutocompleteBar::setPatternImage(std::shared_ptr<kit::Image> image) {
    if (image == m_pattern) return;
    m_pattern = std::move(image);
    setNeedsDisplay();
}

void QMBRAutocompleteBar::drawRect(kit::Context& ctx, kit::Rect rect) {
    kit::ScrollView::drawRect(ctx, rect);
    if (!m_pattern) return;
    const kit::Size tile = m_pattern->size();
    // A tile without width or height would never advance the loops below.
    if (tile.width <= 0 || tile.height <= 0) return;
    // `rect` is in content coordinates: tiles are laid from the content's origin, on whole points so
    // neighbours meet exactly, and cover a bounce past either end too.
    const double x0 = std::floor(rect.minX() / tile.width) * tile.width;
    // Rounds down to the tile edge at or before the area to draw, also for negative coordinates.
    // With tiles 40 points high and a minY of -50, floor(-1.25) * 40 starts the rows at -80.
    const double y0 = std::floor(rect.minY() / tile.height) * tile.height;
    for (double y = y0; y < rect.maxY(); y += tile.height)
        for (double x = x0; x < rect.maxX(); x += tile.width)
            ctx.drawImage(m_pattern, kit::Rect(x, y, tile.width, tile.height));
}

// Does nothing when a bar exists, so the rebuild methods can call it on every edit. If the toolbar
// is gone, the bar gets a size of 320 by 44 and is not attached to a parent.
void QMBRComposeAutocomplete::makeBar() {
    if (m_bar) return;
    auto toolbar = m_toolbar.lock();
    const kit::Size size = toolbar ? toolbar->frame().size : kit::Size(320, 44);
    m_bar = QMBRAutocompleteBar::make(kit::Rect(size.width, 0, size.width, size.height));
    m_bar->setPatternImage(kit::imageNamed(QMBRColors::instance().themeIsDark() ? "acbg.png" : "acbg_lite.png"));
    m_bar->setShowsHorizontalScrollIndicator(true);
    m_bar->setShowsVerticalScrollIndicator(false);
    m_bar->setScrollsToTop(false);
    m_bar->setUserInteractionEnabled(true);
    if (toolbar) toolbar->addSubview(m_bar);
    // It slides in from the right and comes to rest at the toolbar's left edge.
    m_bar->setFrame(kit::Rect(0, 0, size.width, size.height));
    m_bar->setAlpha(1);
}

// Candidate buttons outlive the bar because the slot vectors also own them, and the next bar takes
// them up again.
void QMBRComposeAutocomplete::dropBar() {
    if (!m_bar) return;
    m_bar->removeFromSuperview();
    m_bar.reset();
}

// Requires a bar, so callers run makeBar first. An unchanged list returns at once and touches no
// view.
void QMBRComposeAutocomplete::setBarSubviews(const std::vector<std::shared_ptr<kit::View>>& keep) {
    if (m_bar->subviews() == keep) return;
    std::unordered_set<const kit::View*> wanted;
    for (const auto& v : keep) wanted.insert(v.get());
    // Iterates over a copy, because removing a view changes the bar's own list.
    for (const auto& v : std::vector<std::shared_ptr<kit::View>>(m_bar->subviews())) {
        if (!wanted.contains(v.get())) v->removeFromSuperview();
    }
    // The list is read again on each pass since an insertion shifts it. From [refresh, find] to
    // [refresh, A, B, find], A goes in at 1 and B at 2, after which find already sits at 3.
    for (size_t i = 0; i < keep.size(); ++i) {
        const auto& now = m_bar->subviews();
        if (i >= now.size() || now[i] != keep[i]) m_bar->insertSubviewAtIndex(keep[i], i);
    }
}

std::shared_ptr<kit::Button> QMBRComposeAutocomplete::refreshButton() {
    if (m_refresh) return m_refresh;
    // The object owns this button, so a strong capture in its handler would form a cycle and
    // neither would be freed.
    std::weak_ptr<QMBRComposeAutocomplete> weak = shared_from_this();
    m_refresh = kit::Button::make(kit::ButtonType::Custom, kit::Rect(5, 11, 16, 19));
    m_refresh->setImage(kit::imageNamed("sync_small.png"));
    m_refresh->setAccessibilityLabel("Update contacts");
    m_refresh->addTarget([weak](kit::Control&) { if (auto self = weak.lock()) self->refreshFollowing(); },
                         kit::ControlEventTouchUpInside);
    return m_refresh;
}

QMBRComposeAutocomplete::Candidate QMBRComposeAutocomplete::makeUserCandidate(size_t slot) {
    std::weak_ptr<QMBRComposeAutocomplete> weak = shared_from_this();
    // The slot, not the user, is bound: the button reads whom it shows when it is tapped.
    auto pick = [weak, slot] {
        auto self = weak.lock();
        if (self && slot < self->m_userSlots.size()) self->selectUser(self->m_userSlots[slot].value);
    };
    Candidate c;
    // The first 22 points belong to the refresh button, so slot 2 starts at 22 + 300 = 322.
    c.button = kit::Button::make(kit::ButtonType::Custom, kit::Rect(22 + 150 * double(slot), 0, 150, 40));
    c.button->addTarget([pick](kit::Control&) { pick(); }, kit::ControlEventTouchUpInside);
    c.label = candidateLabel(kit::Rect(40, 10, 120, 20), "");
    c.button->addSubview(c.label);
    // A separate flag records the lookup, so a null default icon is not asked for again with each
    // new slot.
    if (!m_defaultIconLoaded) {
        m_defaultIcon = QMBRIconRepository::defaultIcon();
        m_defaultIconLoaded = true;
    }
    c.avatar = kit::ImageView::make(m_defaultIcon, kit::Rect(5, 5, 30, 30));
    c.avatar->setBackgroundColor(kit::Color::clearColor());
    const bool circle = defaults().integerForKey("avatarStyle") == 1;
    const auto& colors = QMBRColors::instance();
    // A radius of 15 is half of the 30-point side and makes a full circle; 5 merely rounds the
    // corners.
    c.avatar->setCornerRadius(circle ? 15 : 5);
    if (circle) {
        c.avatar->setBorderWidth(1);
        c.avatar->setBorderColor(colors.themeIsDark() ? colors.navBarBackgroundColor().value_or(kit::Color::blackColor())
                                                      : kit::Color::whiteColor());
    }
    c.avatar->setClipsToBounds(true);
    c.avatar->setUserInteractionEnabled(true);
    // The avatar accepts touches itself, so it needs its own recognizer for a tap on the picture
    // to pick the user as well.
    c.avatar->addGestureRecognizer(kit::TapGestureRecognizer::make([pick](kit::GestureRecognizer&) { pick(); }));
    c.button->addSubview(c.avatar);
    return c;
}

// Updates only what differs from the slot's last user. A new slot has an empty URL and already
// shows the default icon, so a user without a picture needs no further work.
void QMBRComposeAutocomplete::bindUser(Candidate& c, const QMBRUser& user) {
    const std::string name = user.screen_name();
    if (c.value != name) {
        c.value = name;
        c.label->setText("@" + name);
        c.button->setAccessibilityLabel(name);
    }
    const std::string url = user.profile_image_url();
    if (c.imageUrl == url) return;
    c.imageUrl = url;
    std::shared_ptr<kit::Image> image;
    if (!url.empty()) {
        auto& container = m_avatars[url];
        // Each avatar is asked for once; later binds only read what has arrived.
        if (!container) container = QMBRIconRepository::instance().iconContainerForURL(url);
        if (container) image = container->iconImage();
    }
    // The fallback also matters for a reused slot: without it, the previous user's picture would
    // stay until the new one arrived.
    c.avatar->setImage(image ? image : m_defaultIcon);
}

// Matches by URL and not by slot, since a slot may show someone else by the time an image arrives.
// Slots sharing a URL are all updated.
void QMBRComposeAutocomplete::showAvatar(const std::shared_ptr<QMBRIconContainer>& container) {
    if (!container || !container->iconImage()) return;
    for (auto& c : m_userSlots) {
        if (!c.imageUrl.empty() && c.imageUrl == container->url()) c.avatar->setImage(container->iconImage());
    }
}

// Tag slots start at x = 0 because this bar has no refresh button, and their avatar stays null.
QMBRComposeAutocomplete::Candidate QMBRComposeAutocomplete::makeHashCandidate(size_t slot) {
    std::weak_ptr<QMBRComposeAutocomplete> weak = shared_from_this();
    Candidate c;
    c.button = kit::Button::make(kit::ButtonType::Custom, kit::Rect(150 * double(slot), 0, 150, 40));
    c.button->addTarget([weak, slot](kit::Control&) {
        auto self = weak.lock();
        if (self && slot < self->m_hashSlots.size()) self->selectHash(self->m_hashSlots[slot].value);
    }, kit::ControlEventTouchUpInside);
    c.label = candidateLabel(kit::Rect(5, 10, 120, 20), "");
    c.button->addSubview(c.label);
    return c;
}

void QMBRComposeAutocomplete::rebuildUserBar() {
    makeBar();
    // The observer is registered before the first user is bound, so an avatar requested by
    // bindUser can be delivered to showAvatar. The weak capture keeps the callback from extending
    // this object's life.
    if (!m_avatarObserver) {
        std::weak_ptr<QMBRComposeAutocomplete> weak = shared_from_this();
        m_avatarObserver = QMBRIconRepository::addObserver(this, [weak](const std::shared_ptr<QMBRIconContainer>& c) {
            if (auto self = weak.lock()) self->showAvatar(c);
        });
    }
    // Slots are added but never removed. When a longer search leaves fewer users, the surplus
    // buttons just drop out of the keep list and wait for a wider result.
    const size_t n = m_filteredUsers.size();
    while (m_userSlots.size() < n) m_userSlots.push_back(makeUserCandidate(m_userSlots.size()));
    std::vector<std::shared_ptr<kit::View>> keep;
    keep.reserve(n + 2);
    keep.push_back(refreshButton());
    for (size_t i = 0; i < n; ++i) {
        bindUser(m_userSlots[i], *m_filteredUsers[i]);
        keep.push_back(m_userSlots[i].button);
    }
    if (!m_find) {
        std::weak_ptr<QMBRComposeAutocomplete> weak = shared_from_this();
        m_find = kit::Button::make(kit::ButtonType::Custom, kit::Rect(22, 0, 150, 40));
        m_find->setAccessibilityLabel("Find User...");
        m_find->addSubview(candidateLabel(kit::Rect(40, 10, 120, 20), "Find User..."));
        m_find->addSubview(kit::ImageView::make(kit::imageNamed("708-search"), kit::Rect(5, 10, 20, 20)));
        // The finder is looked up at tap time, so setFindUser may be called after this button
        // exists.
        m_find->addTarget([weak](kit::Control&) {
            if (auto self = weak.lock(); self && self->m_findUser) self->m_findUser();
        }, kit::ControlEventTouchUpInside);
    }
    // The find button follows the last candidate. With three users x is 22 + 450 = 472, and the
    // content is 622 wide.
    const double x = 22 + 150 * double(n);
    if (m_find->frame().origin.x != x) m_find->setFrame(kit::Rect(x, 0, 150, 40));
    keep.push_back(m_find);
    setBarSubviews(keep);
    m_bar->setContentSize(kit::Size(x + 150, 40));
}

void QMBRComposeAutocomplete::rebuildHashBar() {
    makeBar();
    const size_t n = m_filteredHash.size();
    while (m_hashSlots.size() < n) m_hashSlots.push_back(makeHashCandidate(m_hashSlots.size()));
    std::vector<std::shared_ptr<kit::View>> keep;
    keep.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        auto& c = m_hashSlots[i];
        // A new slot's value is empty, so an empty tag would look already bound. The empty label
        // reveals that the slot has never been filled.
        if (c.value != m_filteredHash[i] || c.label->text().empty()) {
            c.value = m_filteredHash[i];
            c.label->setText("#" + c.value);
            c.button->setAccessibilityLabel(c.value);
        }
        keep.push_back(c.button);
    }
    setBarSubviews(keep);
    m_bar->setContentSize(kit::Size(150 * double(n), 40));
}

// Starts with a new bar so that no content size or scroll position from earlier candidates carries
// over.
void QMBRComposeAutocomplete::showReloadBar() {
    dropBar();
    makeBar();
    std::weak_ptr<QMBRComposeAutocomplete> weak = shared_from_this();
    auto reload = kit::Button::make(kit::ButtonType::Custom, kit::Rect(22, 0, 250, 40));
    reload->addSubview(candidateLabel(kit::Rect(5, 10, 250, 20), kReloadText));
    reload->addTarget([weak](kit::Control&) { if (auto self = weak.lock()) self->refreshFollowing(); },
                      kit::ControlEventTouchUpInside);
    setBarSubviews({refreshButton(), reload});
}

// Only posts the request. The users here change when loadArchive or setUsers is called.
void QMBRComposeAutocomplete::refreshFollowing() {
    kit::NotificationCenter::defaultCenter().post(kRefreshFollowing);
}

// ---- Pools ----

void QMBRComposeAutocomplete::reloadAutocomplete() {
    loadArchive();
    loadHashArchive();
}

void QMBRComposeAutocomplete::loadArchive() {
    const std::string account = QMBRCurrentAccount::rowIdText();
    // Account "1" uses the plain name, while account "2", for example, reads "2-contacts.plist".
    const std::string name = account == "1" ? std::string("contacts.plist") : account + "-contacts.plist";
    auto list = kit::KeyedUnarchiver::unarchiveArrayWithFile<QMBRUser>(QMBRCache::createArchiverCacheDirectory() + name);
    // An empty archive leaves the current users in place and does not consult the timeline.
    if (list.empty()) return;
    std::function<TimelineCandidates()> source;
    {
        // The copy lets the source run outside the lock, so a slow source does not block others,
        // and one that installs a new source does not deadlock.
        std::lock_guard lock(g_sourceLock);
        source = timelineSource();
    }
    if (source) {
        auto timeline = source();
        // Timeline users go after the archive's, so for a shared screen name the archive entry is
        // the one that survives deduplication.
        list.insert(list.end(), timeline.users.begin(), timeline.users.end());
    }
    setUsers(std::move(list));
}

void QMBRComposeAutocomplete::setUsers(std::vector<std::shared_ptr<QMBRUser>> users) {
    // m_keys[i] describes m_users[i], and the filter indexes both together. Any change to the
    // users must therefore go through here.
    m_users = removeDuplicateUsersInArray(users);
    // Matching runs on every keystroke: the ASCII lower case of each field is worked out once.
    m_keys.clear();
    m_keys.reserve(m_users.size());
    for (const auto& u : m_users) {
        Keys k;
        const std::string sn = u->screen_name(), n = u->name();
        k.asciiScreenName = isAscii(sn);
        k.asciiName = isAscii(n);
        // A non-ASCII field keeps an empty key, and its flag sends the matching to the original
        // text.
        if (k.asciiScreenName) k.screenName = lowerAscii(sn);
        if (k.asciiName) k.name = lowerAscii(n);
        m_keys.push_back(std::move(k));
    }
}

void QMBRComposeAutocomplete::loadHashArchive() {
    m_hash.clear();
    if (auto db = QMBRComposeStore::open()) {
        // Takes at most 75 tags, highest id first. If the store cannot be opened or the statement
        // prepared, the timeline's tags are still added.
        if (auto q = db->prepare("SELECT id, accountid, title FROM hashtags WHERE accountid = ? ORDER BY id DESC LIMIT 75")) {
            q->bind(1, QMBRCurrentAccount::rowIdText());
            while (q->step() == kit::sqlite::Statement::Step::Row) m_hash.push_back(q->text(2));
        }
    }
    std::function<TimelineCandidates()> source;
    {
        std::lock_guard lock(g_sourceLock);
        source = timelineSource();
    }
    if (!source) return;
    std::set<std::string> distinct;
    // The loop's reference to a member of the returned temporary keeps the whole temporary alive
    // until the loop ends. First occurrences are kept in order.
    for (const auto& tag : source().tags) {
        if (distinct.insert(tag).second) m_hash.push_back(tag);
    }
}

std::vector<std::shared_ptr<QMBRUser>> QMBRComposeAutocomplete::removeDuplicateUsersInArray(
    const std::vector<std::shared_ptr<QMBRUser>>& users) {
    std::vector<std::shared_ptr<QMBRUser>> out;
    std::unordered_set<std::string> seen;
    // Null entries are dropped and the first of equal screen names wins. The comparison is
    // case-sensitive, so "Bob" and "bob" both stay.
    for (const auto& u : users) {
        if (u && seen.insert(u->screen_name()).second) out.push_back(u);
    }
    return out;
}

// ---- Matching ----

void QMBRComposeAutocomplete::filterContentForUser(const std::string& s) {
    m_filteredUsers.clear();
    if (defaults().boolForKey("fuzzyMatching")) {
        bool plain = !s.empty();
        for (unsigned char c : s) plain = plain && isWordChar(c);
        if (plain) {
            // Each typed character followed by word characters, over the whole name: the name starts
            // with the first one, holds the others in order, and is made of word characters.
            const std::string needle = lowerAscii(s);
            for (size_t i = 0; i < m_users.size(); ++i) {
                const std::string name = m_keys[i].asciiScreenName ? m_keys[i].screenName
                                                                    : kit::text::lowercase(m_users[i]->screen_name());
                if (name.empty() || name[0] != needle[0]) continue;
                bool ok = true;
                // Counts the typed characters matched so far; the first was checked above. For
                // "jsn" against "jason", s raises it to 2 and n to 3, which equals the needle's
                // size. For "jns", n is found last and no s follows, so it stops at 2.
                size_t at = 1;
                for (size_t k = 1; k < name.size() && ok; ++k) {
                    const unsigned char c = static_cast<unsigned char>(name[k]);
                    // The scan runs to the end of the name even after the last match, so a later
                    // non-word character still rejects it.
                    if (!isWordChar(c)) ok = false;
                    else if (at < needle.size() && c == static_cast<unsigned char>(needle[at])) ++at;
                }
                if (ok && at == needle.size()) m_filteredUsers.push_back(m_users[i]);
            }
            // Fuzzy matching looks at screen names alone and does not fall back to the prefix rule
            // when nothing matches.
            return;
        }
        try {
            std::string pattern;
            // Characters enter the pattern unescaped. "a-b" becomes a(\w*)-(\w*)b(\w*), while an
            // opening bracket gives an invalid pattern and is handled by the catch below.
            for (char c : s) pattern += std::string(1, c) + "(\\w*)";
            const std::regex re(pattern, std::regex::icase);
            for (const auto& u : m_users) {
                if (std::regex_match(u->screen_name(), re)) m_filteredUsers.push_back(u);
            }
            return;
        } catch (const std::regex_error&) {
            m_filteredUsers.clear();  // not a valid pattern: the prefix rule instead
        }
    }
    const bool asciiSearch = isAscii(s);
    const std::string needle = asciiSearch ? lowerAscii(s) : std::string();
    // When both sides are ASCII, the prepared key is compared byte by byte: "Jo" becomes "jo" and
    // matches the start of "john". An ASCII search on an accented name takes the slower folding
    // comparison.
    auto prefix = [&](bool ascii, const std::string& key, const std::string& field) {
        if (asciiSearch && ascii) return key.size() >= needle.size() && key.compare(0, needle.size(), needle) == 0;
        return kit::text::hasPrefix(field, s, kFold);
    };
    for (size_t i = 0; i < m_users.size(); ++i) {
        const auto& k = m_keys[i];
        const auto& u = *m_users[i];
        // One condition covers both fields, so a user whose screen name and name both match is
        // added once.
        if (prefix(k.asciiScreenName, k.screenName, k.asciiScreenName ? std::string() : u.screen_name()) ||
            prefix(k.asciiName, k.name, k.asciiName ? std::string() : u.name())) {
            m_filteredUsers.push_back(m_users[i]);
        }
    }
}

void QMBRComposeAutocomplete::filterContentForHash(const std::string& s) {
    m_filteredHash.clear();
    for (const auto& tag : m_hash) {
        if (kit::text::hasPrefix(tag, s, kFold)) m_filteredHash.push_back(tag);
    }
}

// ---- Picking ----

QMBRComposeAutocomplete::Completion QMBRComposeAutocomplete::complete(const std::string& text, kit::utf16::Range cursor,
                                                                      char marker, const std::string& word) {
    // The cursor counts UTF-16 units, so the splice works on UTF-16; byte offsets would be wrong
    // after any non-ASCII character.
    const std::u16string units = kit::utf16::fromUtf8(text);
    // Location and length are clamped to the text, which keeps the substr calls below in range.
    const size_t location = std::min(cursor.location, units.size());
    kit::utf16::Range replace{location, std::min(cursor.length, units.size() - location)};
    // Finds the nearest marker before the cursor. For "hi @jo" with the cursor at 6 it is unit 3,
    // so units 3 to 5 are replaced by "@john " and the cursor lands at 3 + 6 = 9. With a marker,
    // selected text after the cursor's start is kept; without one, the selection is replaced.
    for (size_t i = location; i > 0; --i) {
        if (units[i - 1] == char16_t(marker)) {
            replace = {i - 1, location - (i - 1)};
            break;
        }
    }
    const std::u16string insert = kit::utf16::fromUtf8(std::string(1, marker) + word + " ");
    std::u16string out = units.substr(0, replace.location) + insert + units.substr(replace.end());
    return {kit::utf16::toUtf8(out), {replace.location + insert.size(), 0}};
}

void QMBRComposeAutocomplete::selectUser(const std::string& screenName) {
    // The name is copied before anything else is touched, because the argument may refer to a
    // slot's own value. Its "@" characters go, as complete adds the marker itself.
    std::string name;
    for (char c : screenName) {
        if (c != '@') name += c;
    }
    if (auto tv = m_textView.lock()) {
        auto state = QMBRTwitterPost::shardInstance();
        state->updateText(tv->text());
        auto done = complete(tv->text(), tv->selectedRange(), '@', name);
        // The text is set before the selection, since the new cursor may lie beyond the end of the
        // old text.
        tv->setText(done.text);
        tv->setSelectedRange(done.cursor);
        state->updateText(done.text);
    }
    m_acEnable = false;
    m_acSearch.reset();
    removeAc();
}

void QMBRComposeAutocomplete::selectHash(const std::string& tag) {
    // Strips one leading "#", because complete puts the marker in front again.
    const std::string word = tag.starts_with("#") ? tag.substr(1) : tag;
    if (auto tv = m_textView.lock()) {
        auto state = QMBRTwitterPost::shardInstance();
        state->updateText(tv->text());
        auto done = complete(tv->text(), tv->selectedRange(), '#', word);
        tv->setText(done.text);
        tv->setSelectedRange(done.cursor);
        state->updateText(done.text);
    }
    // Runs even when the text view is gone, so a tap closes the bar in either case.
    removeAc();
}
