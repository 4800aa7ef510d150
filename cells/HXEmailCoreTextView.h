#pragma once
// The e-mail variant of the text view: besides the URIs, a letter, "@" and a word make a mailto link.
#include "cells/HXCoreTextView.h"

class HXEmailCoreTextView : public HXCoreTextView {
public:
    using HXCoreTextView::HXCoreTextView;
    static std::shared_ptr<HXEmailCoreTextView> initWithFrame(kit::Rect frame);
    std::string className() const override { return "HXEmailCoreTextView"; }
    void detectLinks() override;
};
