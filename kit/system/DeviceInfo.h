#pragma once
// What the app asks about the device: model, system version, screen and a persistent identifier.
// Defaults describe an iPad (landscape 1024x768 points at scale 2); tests override any of them.
#include <mutex>
#include <optional>
#include <string>

namespace kit {

class DeviceInfo {
public:
    static DeviceInfo& current();

    std::string model() const;           // "iPad"
    std::string localizedModel() const;  // same as the model
    std::string name() const;            // the device's user-visible name
    std::string systemName() const;      // "iPadOS"
    std::string systemVersion() const;   // "14.4"
    // The version read as a decimal number ("14.4" -> 14.4, "10.3.1" -> 10.3); 0 when unreadable.
    double systemVersionNumber() const;

    double screenWidth() const;   // points
    double screenHeight() const;  // points
    double screenScale() const;

    // A random identifier made on first use and kept in Library/device-identifier under the home folder,
    // so it stays the same across launches; a new home gets a new one.
    std::string identifierForVendor() const;

    void setModel(std::string model);
    void setName(std::string name);
    void setSystemVersion(std::string version);
    void setScreenSize(double width, double height);
    void setScreenScale(double scale);
    void setIdentifierForVendor(std::optional<std::string> identifier);  // nullopt: back to the stored one
    // Back to the defaults above.
    void reset();

    static std::string makeUuid();

private:
    DeviceInfo() { reset(); }
    mutable std::mutex m_lock;
    std::string m_model;
    std::string m_name;
    std::string m_systemVersion;
    double m_width = 0, m_height = 0, m_scale = 0;
    std::optional<std::string> m_identifier;
};

}  // namespace kit
