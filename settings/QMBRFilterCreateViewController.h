#pragma once
// Creates one mute filter: a keyword or phrase (with duration, position, case, whole-word and
// regular-expression options), a user or an application source. "Add" stores the row and only then
// announces it with "addFilter"; a failure shows an error and keeps the screen. A user filter also
// mutes the user at Twitter.
#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TextField.h"
#include "kit/ui/ViewController.h"
#include "model/QMBRFilter.h"

class QMBRFilterCreateViewController : public kit::ViewController, public kit::TextFieldDelegate {
public:
    // Seconds a duration choice adds: none (forever), one day, one week, one month.
    static constexpr int64_t kExpirySeconds[4] = {0, 86400, 604800, 2629743};

    int32_t type() const { return m_type; }
    void setType(int32_t t) { m_type = t; }
    int32_t expiryType() const { return m_expiryType; }
    int32_t searchPositionInt() const { return m_searchPositionInt; }

    const std::shared_ptr<kit::TextField>& wordEntry() const { return m_wordEntry; }
    const std::shared_ptr<kit::Button>& expirySelect() const { return m_expirySelect; }
    const std::shared_ptr<kit::Button>& searchPosition() const { return m_searchPosition; }
    const std::shared_ptr<kit::Switch>& caseSensitive() const { return m_caseSensitive; }
    const std::shared_ptr<kit::Switch>& wholeWord() const { return m_wholeWord; }
    const std::shared_ptr<kit::Switch>& regularExpression() const { return m_regularExpression; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Stores the filter; true when it was stored and announced.
    bool doneButton();
    void selectExpiry();
    void selectPosition();
    // The choice of a duration or position sheet, by its button title.
    void chooseTitle(const std::string& title);
    void changeRegExp();
    bool textFieldShouldReturn(kit::TextField&) override;

private:
    void showError(const std::string& message);
    int32_t m_type = 0;
    int32_t m_expiryType = 0;
    int32_t m_searchPositionInt = 0;
    std::shared_ptr<kit::TextField> m_wordEntry;
    std::shared_ptr<kit::Button> m_expirySelect, m_searchPosition;
    std::shared_ptr<kit::Switch> m_caseSensitive, m_wholeWord, m_regularExpression;
};
