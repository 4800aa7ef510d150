#pragma once
// The selected-background view of a themed cell: it owns no drawing of its own and asks its cell
// to paint the selected state into its rectangle.
#include <memory>

#include "kit/ui/View.h"

class QMBRCellBackgroundDelegate {
public:
    virtual ~QMBRCellBackgroundDelegate() = default;
    virtual void drawBackgroundRect(kit::Context& context, kit::Rect rect) = 0;
};

class QMBRCellBackground : public kit::View {
public:
    // The cell owns this view, so the reference back to it is weak.
    static std::shared_ptr<QMBRCellBackground> initWithDelegate(std::weak_ptr<QMBRCellBackgroundDelegate> delegate);
    explicit QMBRCellBackground(std::weak_ptr<QMBRCellBackgroundDelegate> delegate) : m_delegate(std::move(delegate)) {}

    std::string className() const override { return "QMBRCellBackground"; }
    void drawRect(kit::Context& context, kit::Rect rect) override;
    std::shared_ptr<QMBRCellBackgroundDelegate> delegate() const { return m_delegate.lock(); }

private:
    std::weak_ptr<QMBRCellBackgroundDelegate> m_delegate;
};
