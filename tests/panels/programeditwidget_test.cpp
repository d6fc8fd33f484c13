#include "panels/programeditwidget.h"

#include <gtest/gtest.h>

TEST(ProgramEditPanel, Constructs)
{
    VProgramEditWidget panel;
    EXPECT_EQ(panel.operationMask(), 0xFFFF);
}
