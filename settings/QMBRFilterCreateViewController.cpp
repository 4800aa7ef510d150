/*
 * Lets the user enter one mute filter and stores it for the current account. The type set on the
 * screen decides what the text means: a keyword by default, a screen name for 1, an app source for
 * 2; only keywords use the position and the three switches. Loading builds the controls and wires
 * them to the handlers, which keep the chosen duration and position as indexes. doneButton turns
 * all this into a database row and a matching record, and announces the record only after the row
 * is stored.
 */
#include "settings/QMBRFilterCreateViewController.h"

#include <algorithm>
#include <cmath>

#include "kit/foundation/Date.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Sqlite.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/NavigationController.h"
#include "model/QMBRDatabase.h"
#include "model/QMBRColors.h"
#include "model/QMBRAccount.h"
#include "model/QMBRCurrentAccount.h"
#include "net/QMBRHttpClientPool.h"
#include "net/QMBRTwitterUserClient.h"
#include "settings/QMBRFilterViewController.h"
#include "settings/UICTableViewCellSelect.h"

namespace {

// The index is what m_expiryType holds and also selects the entry of kExpirySeconds, so the orders
// must agree. Index 0 means no expiry.
const char* kDurationTitles[4] = {"Forever", "1 Day", "1 Week", "1 Month"};
// The index is written to the searchposition column, so reordering would change the meaning of
// filters already stored. No title may also occur among the durations, because chooseTitle
// searches both lists.
const char* kPositionTitles[3] = {"Anywhere", "Start of Tweet", "End of Tweet"};

}  // namespace

void QMBRFilterCreateViewController::loadView() {
    auto view = kit::View::make(kit::Rect(0, 0, 540, 620));
    const bool dark = UICSettingsLook::isDark();
    view->setBackgroundColor(dark ? QMBRColors::instance().scrollViewBackground() : kit::Color::rgb8(240, 239, 245));
    m_wordEntry = kit::TextField::make(kit::Rect(20, 80, 500, 36));
    m_wordEntry->setBackgroundColor(UICSettingsLook::cellBackgroundColor());
    m_wordEntry->setTextColor(UICSettingsLook::textColor());
    m_expirySelect = kit::Button::make(kit::ButtonType::System, kit::Rect(20, 130, 500, 36));
    m_searchPosition = kit::Button::make(kit::ButtonType::System, kit::Rect(20, 176, 500, 36));
    // Matches the index 0 that viewDidLoad gives m_searchPositionInt.
    m_searchPosition->setTitle("Position: Anywhere");
    m_caseSensitive = kit::Switch::make();
    m_wholeWord = kit::Switch::make();
    m_regularExpression = kit::Switch::make();
    const char* labels[3] = {"Case sensitive", "Whole word", "Regular expression"};
    std::shared_ptr<kit::Switch> switches[3] = {m_caseSensitive, m_wholeWord, m_regularExpression};
    // Rows are 46 points apart, so the switches sit at y = 230, 276 and 322, each beside its
    // label. Both arrays must keep the same order, or a label would describe another switch.
    for (int i = 0; i < 3; ++i) {
        const double y = 230 + i * 46;
        auto label = kit::Label::make(kit::Rect(20, y, 300, 31), labels[i]);
        label->setTextColor(UICSettingsLook::textColor());
        view->addSubview(label);
        switches[i]->setFrame(kit::Rect(460, y, 51, 31));
        view->addSubview(switches[i]);
    }
    for (const auto& v : std::initializer_list<std::shared_ptr<kit::View>>{m_wordEntry, m_expirySelect, m_searchPosition})
        view->addSubview(v);
    setView(view);
}

void QMBRFilterCreateViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    m_searchPositionInt = 0;
    // The bar button and the controls belong to this screen and keep their handlers; capturing a
    // strong pointer in them would form a cycle and the screen would never be released.
    std::weak_ptr<QMBRFilterCreateViewController> weak =
        std::static_pointer_cast<QMBRFilterCreateViewController>(shared_from_this());
    navigationItem().setRightBarButtonItem(
        kit::BarButtonItem::withTitle("Add", kit::BarButtonItemStyle::Done, [weak](kit::BarButtonItem&) {
            if (auto s = weak.lock()) s->doneButton();
        }));
    m_wordEntry->setDelegate(std::weak_ptr<kit::TextFieldDelegate>(
        std::static_pointer_cast<QMBRFilterCreateViewController>(shared_from_this())));
    m_expirySelect->addTarget([weak](kit::Control&) { if (auto s = weak.lock()) s->selectExpiry(); },
                              kit::ControlEventTouchUpInside);
    m_searchPosition->addTarget([weak](kit::Control&) { if (auto s = weak.lock()) s->selectPosition(); },
                                kit::ControlEventTouchUpInside);
    m_regularExpression->addTarget([weak](kit::Control&) { if (auto s = weak.lock()) s->changeRegExp(); },
                                   kit::ControlEventValueChanged);
    m_expiryType = 0;
    m_expirySelect->setTitle("Duration: Forever");
}

void QMBRFilterCreateViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    const bool keyword = m_type == 0;
    // Runs at each appearance, not just the first, so the switches start off again every time.
    // Turning all three off and enabling them together also keeps the rule from changeRegExp:
    // whole word is disabled only while regular expression is on.
    for (const auto& sw : {m_caseSensitive, m_wholeWord, m_regularExpression}) {
        sw->setEnabled(keyword);
        sw->setOn(false);
    }
    m_searchPosition->setEnabled(keyword);
    static const char* titles[3] = {"Keyword Filter", "User Filter", "App Source Filter"};
    static const char* hints[3] = {"Word(s) or phrase to mute", "Screen name to mute", "App source to mute"};
    // Keeps the lookup inside the two three-entry arrays whatever the type holds.
    const int32_t k = std::clamp(m_type, 0, 2);
    setTitle(titles[k]);
    m_wordEntry->setPlaceholder(hints[k]);
}

void QMBRFilterCreateViewController::viewDidAppear(bool animated) {
    kit::ViewController::viewDidAppear(animated);
    // Done after the appearance, when the field is in a window and can take the keyboard.
    m_wordEntry->becomeFirstResponder();
}

void QMBRFilterCreateViewController::viewWillDisappear(bool animated) {
    kit::ViewController::viewWillDisappear(animated);
    if (m_wordEntry->isFirstResponder()) m_wordEntry->resignFirstResponder();
}

void QMBRFilterCreateViewController::showError(const std::string& message) {
    auto alert = kit::AlertController::make("Error", message, kit::AlertControllerStyle::Alert);
    alert->addAction({"OK", kit::AlertActionStyle::Cancel, {}});
    presentViewController(alert, true);
}

// Returns true only when the filter was stored. On failure the screen stays open with the text
// still in the field.
bool QMBRFilterCreateViewController::doneButton() {
    // Asking for the view makes sure it is loaded, since the controls read below do not exist
    // before loadView.
    view();
    std::string text = m_wordEntry->text();
    // Screen names are stored without "@". Every occurrence is removed and the field shows the
    // result, so "@some_one" becomes "some_one", while a lone "@" becomes empty and is turned down
    // by the next check.
    if (m_type == 1) {
        std::erase(text, '@');
        m_wordEntry->setText(text);
    }
    if (text.empty()) {
        showError("Please enter some text to mute first");
        m_wordEntry->becomeFirstResponder();
        return false;
    }
    // Filled alongside the database row so that listeners get the same values without reading the
    // database.
    auto record = QMBRFilter::init();
    std::optional<double> expires;
    // The range check protects the array lookup and leaves expires empty for "Forever", which is
    // stored as NULL. Otherwise the expiry is the current time rounded to a whole second plus the
    // chosen duration.
    if (m_expiryType > 0 && m_expiryType < 4)
        expires = std::round(kit::Date::now().timeIntervalSince1970()) + double(kExpirySeconds[m_expiryType]);
    // Stays false if opening, preparing, binding or running fails, so a single check after the
    // block handles each of these failures.
    bool stored = false;
    if (auto db = kit::sqlite::Database::open(QMBRDatabase::path())) {
        std::string sql;
        // All three statements put account, text and expiry in parameters 1 to 3, which lets the
        // binding below be shared. Only the keyword statement goes on to parameters 4 to 7. Keep
        // that order when adding a column.
        if (m_type == 2) {
            record->setAppSource(text);
            sql = "INSERT OR REPLACE INTO globalfilter (accountid, appsource, expires, regex) VALUES (?, ?, ?, 0)";
        } else if (m_type == 1) {
            record->setScreenName(text);
            sql = "INSERT OR REPLACE INTO globalfilter (accountid, user, expires, regex) VALUES (?, ?, ?, 0)";
        } else {
            record->setStatusText(text);
            sql = "INSERT OR REPLACE INTO globalfilter (accountid, title, expires, searchposition, casesensitive, "
                  "wholeword, regex) VALUES (?, ?, ?, ?, ?, ?, ?)";
        }
        if (auto st = db->prepare(sql)) {
            // The text is bound rather than pasted into the SQL, so a quote in a muted phrase
            // stays part of the phrase.
            st->bind(1, QMBRCurrentAccount::rowIdText()).bind(2, text);
            if (expires) st->bind(3, *expires); else st->bindNull(3);
            if (m_type == 0) {
                const int cs = m_caseSensitive->isOn(), ww = m_wholeWord->isOn(), re = m_regularExpression->isOn();
                st->bind(4, m_searchPositionInt).bind(5, cs).bind(6, ww).bind(7, re);
                record->setPosition(m_searchPositionInt);
                record->setCaseSensitive(cs);
                record->setWholeWord(ww);
                record->setRegularExpression(re);
            }
            // A failed bind is checked first, so an incomplete row is never written.
            stored = !st->bindFailed() && st->run();
        }
    }
    if (!stored) {
        // Announcing a filter that was not stored would purge timelines of tweets that come back on
        // the next read; keep the screen so the user can try again.
        showError("The filter could not be saved");
        return false;
    }
    // The user is muted at Twitter too, so other clients hide them as well; the reply is not awaited.
    if (m_type == 1 && QMBRAccount::sharedInstance().valid())
        QMBRHttpClientPool::sharedInstance().idleClientWithType<QMBRTwitterUserClient>()->createMuteWithScreenName(text);
    // Uses the same number that was bound above, so the record and the row expire at the same
    // moment. For "Forever" the record's expiry is not set.
    if (expires) record->setExpires(kit::Date::fromTimeIntervalSince1970(*expires));
    kit::NotificationCenter::defaultCenter().post("addFilter", {},
                                                  kit::Value(kit::Value::Dictionary{{"filter", kit::Value::object(record)}}));
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
    return true;
}

void QMBRFilterCreateViewController::selectExpiry() {
    m_wordEntry->resignFirstResponder();
    auto sheet = kit::AlertController::make("How long would you like to mute " + m_wordEntry->text() + " for", "",
                                            kit::AlertControllerStyle::ActionSheet);
    std::weak_ptr<QMBRFilterCreateViewController> weak =
        std::static_pointer_cast<QMBRFilterCreateViewController>(shared_from_this());
    // "Forever" has index 0 but is offered last and in the destructive style. The handler passes
    // the title, which chooseTitle turns back into the index, so the order in the sheet is free.
    for (int i : {1, 2, 3, 0})
        sheet->addAction({kDurationTitles[i], i == 0 ? kit::AlertActionStyle::Destructive : kit::AlertActionStyle::Default,
                          [weak](const kit::AlertAction& a) { if (auto s = weak.lock()) s->chooseTitle(a.title); }});
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    presentViewController(sheet, true);
}

// The keyboard is put away before the sheet opens and returns through chooseTitle. "Cancel" has no
// handler, so it keeps the earlier position and the keyboard stays down.
void QMBRFilterCreateViewController::selectPosition() {
    m_wordEntry->resignFirstResponder();
    auto sheet = kit::AlertController::make("Location in Tweet", "", kit::AlertControllerStyle::ActionSheet);
    std::weak_ptr<QMBRFilterCreateViewController> weak =
        std::static_pointer_cast<QMBRFilterCreateViewController>(shared_from_this());
    for (const char* t : kPositionTitles)
        sheet->addAction({t, kit::AlertActionStyle::Default,
                          [weak](const kit::AlertAction& a) { if (auto s = weak.lock()) s->chooseTitle(a.title); }});
    sheet->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    presentViewController(sheet, true);
}

// Serves both sheets: a duration title matches only the first list and a position title only the
// second, so one choice never disturbs the other. A title in neither list changes nothing but
// still returns the focus to the field.
void QMBRFilterCreateViewController::chooseTitle(const std::string& title) {
    view();
    for (int i = 0; i < 4; ++i)
        if (title == kDurationTitles[i]) {
            m_expiryType = i;
            m_expirySelect->setTitle(std::string("Duration: ") + kDurationTitles[i]);
        }
    for (int i = 0; i < 3; ++i)
        if (title == kPositionTitles[i]) {
            m_searchPositionInt = i;
            m_searchPosition->setTitle(std::string("Position: ") + kPositionTitles[i]);
        }
    m_wordEntry->becomeFirstResponder();
}

void QMBRFilterCreateViewController::changeRegExp() {
    if (m_type != 0) return;
    // Whole word cannot be combined with a regular expression, so it is switched off as well as
    // disabled; otherwise doneButton would still read it as on. Turning the expression off makes
    // it available again but does not restore its earlier setting.
    if (m_regularExpression->isOn()) {
        m_wholeWord->setOn(false);
        m_wholeWord->setEnabled(false);
    } else {
        m_wholeWord->setEnabled(true);
    }
}

// Return acts like "Add", except that an empty field gets its own message and the focus back. A
// text of only "@" in a user filter passes this check and is stopped in doneButton after the signs
// are removed.
bool QMBRFilterCreateViewController::textFieldShouldReturn(kit::TextField& field) {
    field.resignFirstResponder();
    if (field.text().empty()) {
        showError("Please enter some filter text first");
        field.becomeFirstResponder();
    } else {
        doneButton();
    }
    return true;
}
