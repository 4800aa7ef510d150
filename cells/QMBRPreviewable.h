#pragma once
// A screen that can be shown as a press preview: made in its preview form, it is shown for real when
// the user chooses the card. The lists that offer previews know only this of the screens they preview.

class QMBRPreviewable {
public:
    virtual ~QMBRPreviewable() = default;
    // Leaves the preview form just before the screen is shown for real.
    virtual void loadPop() = 0;
    // Chosen previews are pushed on the stack they were shown over; a screen that covers everything
    // (a player) is presented instead.
    virtual bool presentsWhenChosen() const { return false; }
};
