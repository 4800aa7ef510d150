#pragma once
// What the first-run defaults need to know about the device they launch on. Read from the platform
// at launch; tests describe the device they want.
#include <string>

struct CorvanaLaunchDevice {
    double systemVersion = 0;         // "10.3.1" reads 10.3
    double mainScreenWidth = 0;       // points, of the main screen (not the window)
    double displayModeWidthPixels = 0;
    bool voiceOverRunning = false;
    bool lowEndIPad = false;

    // The running device. The hardware machine identifier ("iPad2,5") comes from the deployment
    // setting device.machine; without one the device is not one of the old models.
    static CorvanaLaunchDevice current();

    // The first iPad, the iPad 2, the iPad 3 and the first iPad mini. The iPad 4 ("iPad3,4" to
    // "iPad3,6") is not one of them.
    static bool isLowEndIPad(const std::string& family, const std::string& machine);
};
