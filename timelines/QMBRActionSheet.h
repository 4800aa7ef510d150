#pragma once
// Menus that carry the record their entries act on: a message and a screen name (the mention,
// hashtag and link menus, the mute duration menu), or a message alone (the photo menu, which does
// not keep the message alive: its creator does while it is shown).
#include <memory>
#include <string>

#include "kit/components/PopoverMenu.h"

class QMBRMessage;

class QMBRActionSheet : public kit::PopoverMenu {
public:
    static std::shared_ptr<QMBRActionSheet> make() { return std::make_shared<QMBRActionSheet>(); }
    const std::shared_ptr<QMBRMessage>& message() const { return m_message; }
    void setMessage(std::shared_ptr<QMBRMessage> m) { m_message = std::move(m); }
    const std::string& screenName() const { return m_screenName; }
    void setScreenName(std::string s) { m_screenName = std::move(s); }

private:
    std::shared_ptr<QMBRMessage> m_message;
    std::string m_screenName;
};

class QMBRMessageActionSheet : public kit::PopoverMenu {
public:
    static std::shared_ptr<QMBRMessageActionSheet> make() { return std::make_shared<QMBRMessageActionSheet>(); }
    std::shared_ptr<QMBRMessage> message() const { return m_message.lock(); }
    void setMessage(const std::shared_ptr<QMBRMessage>& m) { m_message = m; }

private:
    std::weak_ptr<QMBRMessage> m_message;
};
