#pragma once
// "Debug Response Log": one recorded exchange — its URL, status and reply text.
#include <memory>

#include "kit/ui/Label.h"
#include "kit/ui/TextView.h"
#include "kit/ui/ViewController.h"
#include "net/QMBRDebugObject.h"

class QMBRDebugWebViewController : public kit::ViewController {
public:
    static std::shared_ptr<QMBRDebugWebViewController> make() { return std::make_shared<QMBRDebugWebViewController>(); }

    std::shared_ptr<QMBRDebugObject> debugObject() const { return m_debugObject; }
    void setDebugObject(std::shared_ptr<QMBRDebugObject> obj) { m_debugObject = std::move(obj); }
    std::shared_ptr<kit::TextView> debugTextView() const { return m_debugTextView; }
    std::shared_ptr<kit::Label> debugUrl() const { return m_debugUrl; }
    std::shared_ptr<kit::Label> debugStatus() const { return m_debugStatus; }

    // The screen's fixed layout: URL and status lines over the reply text.
    void loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<QMBRDebugObject> m_debugObject;
    std::shared_ptr<kit::TextView> m_debugTextView;
    std::shared_ptr<kit::Label> m_debugUrl;
    std::shared_ptr<kit::Label> m_debugStatus;
};
