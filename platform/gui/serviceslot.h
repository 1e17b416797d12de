#pragma once

#include <memory>

namespace vx
{

// The one place a replaceable service is kept: the Qt implementation (Default) until another
// is installed, as tests install scripted ones.
template <typename Service, typename Default> class ServiceSlot
{
public:
    // The service in use.
    static Service &shared()
    {
        if (const std::shared_ptr<Service> &service = slot())
            return *service;
        static Default fallback;
        return fallback;
    }
    // Installs a service (null goes back to Default).
    static void setShared(std::shared_ptr<Service> service) { slot() = std::move(service); }
    // The installed service; null while Default is in use.
    static std::shared_ptr<Service> installed() { return slot(); }

private:
    static std::shared_ptr<Service> &slot()
    {
        static std::shared_ptr<Service> service;
        return service;
    }
};

// Installs a scripted service for as long as it lives, then puts the previous one back.
template <typename Service, typename Scripted> class ScopedScriptedService
{
public:
    ScopedScriptedService()
        : m_scripted(std::make_shared<Scripted>())
        , m_previous(Service::installed())
    {
        Service::setShared(m_scripted);
    }
    ~ScopedScriptedService() { Service::setShared(m_previous); }
    ScopedScriptedService(const ScopedScriptedService &) = delete;
    ScopedScriptedService &operator=(const ScopedScriptedService &) = delete;

    Scripted *operator->() const { return m_scripted.get(); }
    Scripted &operator*() const { return *m_scripted; }

private:
    std::shared_ptr<Scripted> m_scripted;
    std::shared_ptr<Service> m_previous;
};

} // namespace vx
