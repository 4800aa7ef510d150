/*
 * Lays out one recorded exchange as a URL line, a status line and a read-only reply text.
 * loadView() creates the views that viewDidLoad() then fills once, so the record has to be set
 * before the view loads; setting it later changes nothing on screen.
 */
#include "net/QMBRDebugWebViewController.h"

#include "kit/ui/Screen.h"

void QMBRDebugWebViewController::loadView() {
    kit::Rect b = kit::Screen::mainScreen().bounds();
    auto root = kit::View::make(b);
    root->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    // Margins are 20 points and the gaps between rows 8. On a 320 by 480 screen the rows are 280
    // wide and the text view is 382 high, ending at 460; the max() keeps its height from going
    // negative on a screen under 98 high.
    double w = b.width() - 40;
    m_debugUrl = kit::Label::make(kit::Rect(20, 20, w, 21));
    m_debugUrl->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_debugStatus = kit::Label::make(kit::Rect(20, 49, w, 21));
    m_debugStatus->setAutoresizingMask(kit::AutoresizingFlexibleWidth);
    m_debugTextView = kit::TextView::make(kit::Rect(20, 78, w, std::max(0.0, b.height() - 98)));
    m_debugTextView->setAutoresizingMask(kit::AutoresizingFlexibleWidth | kit::AutoresizingFlexibleHeight);
    m_debugTextView->setEditable(false);
    root->addSubview(m_debugUrl);
    root->addSubview(m_debugStatus);
    root->addSubview(m_debugTextView);
    setView(root);
}

void QMBRDebugWebViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view()->setBackgroundColor(kit::Color::groupTableViewBackgroundColor());
    setTitle("Debug Response Log");
    // The application's font preference has no service yet; the system face at the same size stands in.
    m_debugTextView->setFont(kit::Font::systemFont(11));
    // Without a record the title and the font are still set and the three views stay blank.
    if (!m_debugObject) return;
    m_debugTextView->setText(m_debugObject->response());
    m_debugUrl->setText(m_debugObject->url());
    m_debugStatus->setText(std::to_string(m_debugObject->statusCode()));
}
