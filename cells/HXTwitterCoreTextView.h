#pragma once
// The tweet variant of the text view: besides the URIs, every @mention and #hashtag is a link.
#include "cells/HXCoreTextView.h"

class HXTwitterCoreTextView : public HXCoreTextView {
public:
    using HXCoreTextView::HXCoreTextView;
    static std::shared_ptr<HXTwitterCoreTextView> initWithFrame(kit::Rect frame);
    std::string className() const override { return "HXTwitterCoreTextView"; }
    void detectLinks() override;
};
