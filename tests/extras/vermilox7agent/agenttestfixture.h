#pragma once
// The agent's tests run over the menu fixture list file: groups "Library", ":Standard" (a
// label, a separator), ":Basics" and the user group "Mine".

#include "clients/agent/vxagent.h"
#include "tests/clients/agent/agenttestsupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace agentfixture
{

inline bool installFixtureList()
{
    agenttest::removeListFile();
    return QFile::copy(qEnvironmentVariable("VERMILOX_TEST_FIXTURES")
            + QStringLiteral("/menu/vermilox7_plugin_info.plist"),
        agenttest::listFilePath());
}

class AgentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installFixtureList());
        agent = std::make_unique<VXAgent>();
        ASSERT_FALSE(agent->builtInGroupNames().isEmpty());
    }
    std::unique_ptr<VXAgent> agent;
};

} // namespace agentfixture
