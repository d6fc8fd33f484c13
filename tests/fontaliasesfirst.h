#pragma once
// Installs the program's font aliases before the first case of the test
// program runs, as the program does at its start before the first font is
// matched: the toolkit keeps what it resolved a family to for the process,
// so a case that drew a family before the aliases were there would leave it
// unmapped for the cases after it.

#include "platform/fontaliases.h"

#include <gtest/gtest.h>

namespace FontAliasesFirst {

class Install final : public ::testing::Environment
{
public:
    void SetUp() override { installFontAliases(); }
};
inline const auto* const g_installed = ::testing::AddGlobalTestEnvironment(new Install);

}  // namespace FontAliasesFirst
