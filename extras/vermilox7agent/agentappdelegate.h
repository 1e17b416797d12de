#pragma once

#include <QObject>

#include <memory>

class AgentScripting;
class VXAgent;
class VXAgentServices;

// The faceless agent: it serves the Services entries and the scripting commands on the
// session bus, forwarding each request to the engine through the engine client.
class AgentAppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit AgentAppDelegate(VXAgent &agent, QObject *parent = nullptr);
    ~AgentAppDelegate() override;

    // Exports the Services provider and the scripting commands; false when the bus refused.
    bool applicationDidFinishLaunching();

    VXAgentServices *serviceHandler() const { return m_serviceHandler.get(); }

private:
    VXAgent &m_agent;
    std::unique_ptr<VXAgentServices> m_serviceHandler;
    std::unique_ptr<AgentScripting> m_scripting;
};
