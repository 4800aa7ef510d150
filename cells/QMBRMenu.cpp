/*
 * Keeps menu entries in the order they were added and either runs one by its title or turns them
 * all into an action sheet. The sheet variants and present() go through makeSheet(), so they
 * differ only in the Cancel entry and in who shows the result.
 */
#include "cells/QMBRMenu.h"

#include <algorithm>
#include <utility>

#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"

QMBRMenu& QMBRMenu::add(std::string title, std::function<void()> action, kit::AlertActionStyle style) {
    m_items.push_back({std::move(title), std::move(action), style});
    return *this;
}

std::vector<std::string> QMBRMenu::titles() const {
    std::vector<std::string> out;
    out.reserve(m_items.size());
    for (const auto& item : m_items) out.push_back(item.title);
    return out;
}

bool QMBRMenu::choose(const std::string& title) const {
    // Titles are not checked for duplicates when added; the first entry with the title wins here.
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Item& i) { return i.title == title; });
    if (it == m_items.end()) return false;
    // An entry without an action still counts as chosen and gives true.
    if (it->action) it->action();
    return true;
}

std::shared_ptr<kit::AlertController> QMBRMenu::sheet(const std::string& title, kit::View* anchor) const {
    return makeSheet(title, anchor, true);
}

std::shared_ptr<kit::AlertController> QMBRMenu::sheetWithoutCancel(const std::string& title, kit::View* anchor) const {
    return makeSheet(title, anchor, false);
}

std::shared_ptr<kit::AlertController> QMBRMenu::makeSheet(const std::string& title, kit::View* anchor,
                                                          bool withCancel) const {
    auto alert = kit::AlertController::make(title, {}, kit::AlertControllerStyle::ActionSheet);
    for (const auto& item : m_items) {
        // The handler keeps its own copy of the action, so the sheet can outlive the menu, which
        // is often a local variable.
        alert->addAction({item.title, item.style, [action = item.action](const kit::AlertAction&) {
                              if (action) action();
                          }});
    }
    if (withCancel) alert->addAction({"Cancel", kit::AlertActionStyle::Cancel, {}});
    if (anchor) {
        alert->setModalPresentationStyle(kit::ModalPresentationStyle::Popover);
        // The anchor is held weakly, so an open sheet does not keep its view alive.
        alert->popoverPresentation().sourceView = anchor->weak_from_this();
        alert->popoverPresentation().sourceRect = anchor->bounds();
    }
    return alert;
}

std::shared_ptr<kit::AlertController> QMBRMenu::present(kit::ViewController& presenter, const std::string& title,
                                                        kit::View* anchor) const {
    auto alert = sheet(title, anchor);
    presenter.presentViewController(alert, true);
    return alert;
}
