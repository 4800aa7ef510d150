#pragma once
// Changes to muffles, colour categories and ninja mode that other screens make and Home applies.
#include "services/CorvanaInstalled.h"

class CorvanaFiltersService : public CorvanaInstalled<CorvanaFiltersService> {
public:
    virtual ~CorvanaFiltersService() = default;
    // Home hides what the muffles now hide.
    virtual void updateMuffles() = 0;
    // Home colours its rows by the user colour categories again.
    virtual void updateColorCategories() = 0;
    // Stores the setting and turns Home's ninja mode on or off.
    virtual void toggleNinjaMode(bool on) = 0;
};
