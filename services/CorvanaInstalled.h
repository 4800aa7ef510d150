#pragma once
// The slot of an application service: the shell installs its implementation at launch (the
// application delegate installs itself); until then, and in a screen shown alone or in a tool,
// shared() is null and the screens that ask do nothing. Main thread only.
#include <memory>

template <class Service>
class CorvanaInstalled {
public:
    // The installed service, or null.
    static std::shared_ptr<Service> shared() { return slot(); }
    // Installs (or, with null, removes) the service.
    static void setShared(std::shared_ptr<Service> service) { slot() = std::move(service); }

protected:
    ~CorvanaInstalled() = default;

private:
    static std::shared_ptr<Service>& slot() {
        static std::shared_ptr<Service> service;
        return service;
    }
};
