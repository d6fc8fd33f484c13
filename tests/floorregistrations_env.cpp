// Linked into every GoogleTest program: the registrations of the floors it
// links are made before its first case (floorregistrations.h).
#include "floorregistrations.h"

#include <gtest/gtest.h>

namespace {

class FloorRegistrations : public ::testing::Environment
{
public:
    void SetUp() override { installTestRegistrations(); }
};

[[maybe_unused]] ::testing::Environment* const g_registrations =
    ::testing::AddGlobalTestEnvironment(new FloorRegistrations);

}  // namespace
