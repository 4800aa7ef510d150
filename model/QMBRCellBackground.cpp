/*
 * Passes the view's painting on to its delegate; once the weakly held delegate is gone, drawRect
 * paints nothing.
 */
#include "model/QMBRCellBackground.h"

std::shared_ptr<QMBRCellBackground> QMBRCellBackground::initWithDelegate(
    std::weak_ptr<QMBRCellBackgroundDelegate> delegate) {
    return std::make_shared<QMBRCellBackground>(std::move(delegate));
}

void QMBRCellBackground::drawRect(kit::Context& context, kit::Rect rect) {
    if (auto d = m_delegate.lock()) d->drawBackgroundRect(context, rect);
}
