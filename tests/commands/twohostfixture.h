#pragma once
// A command test with a second host: the peer host started over the LAN link,
// with the output and edit canvases made on it under this host's guids.

#include "commandfixture.h"
#include "twohost.h"

#include <utility>

class TwoHostCommandTest : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        ASSERT_TRUE(m_link.start()) << m_link.error().toStdString();
        for (const auto& [guid, name] : {std::pair{kOutputGuid, "OutputCanvas"}, std::pair{kEditGuid, "EditCanvas"}})
            m_link.call("canvas.create", {{"guid", guid}, {"name", name}, {"current", name == QString("OutputCanvas")}});
    }
    void TearDown() override
    {
        m_link.stop();
        CommandTest::TearDown();
    }

    TwoHostLink m_link;
};
