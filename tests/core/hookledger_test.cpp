// The hook ledger: groups registered beside their storage (in an object file
// the test never refers to) are known by name and read back as they stand.
#include "core/hookledger.h"
#include "probe/registration_probe.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QtGlobal>

namespace {

// At namespace scope because a Qt message handler is a plain function pointer and cannot capture a
// local list.
QStringList logged;

void captureLog(QtMsgType, const QMessageLogContext&, const QString& text)
{
    logged << text;
}

// An unknown name fails the test here, since the false it returns would satisfy an EXPECT_FALSE.
bool isSet(const QString& name)
{
    for (const VHookState& state : VHookLedger::states())
        if (state.name == name)
            return state.set;
    ADD_FAILURE() << "no hook " << name.toStdString();
    return false;
}

// Empties the probe's hooks and owner for a case and again after it.
class HookLedgerTest : public ::testing::Test
{
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // Empties only the storage; the groups stay registered, so names() is the same in every case.
    static void clear()
    {
        probeHooks() = VProbeHooks();
        probeHookOwner().reset();
        probeSingleHook() = nullptr;
    }
};

TEST_F(HookLedgerTest, KnowsEveryRegisteredHookByName)
{
    const QStringList names = VHookLedger::names();
    for (const char* name : {"probe.hooks.answer", "probe.hooks.report", "probe.owned.answer", "probe.single"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    EXPECT_TRUE(VHookLedger::knows(QStringLiteral("probe.hooks.answer")));
    // A group's name is only a prefix: "probe.hooks.answer" is a hook, "probe.hooks" is not.
    EXPECT_FALSE(VHookLedger::knows(QStringLiteral("probe.hooks")));
    EXPECT_FALSE(VHookLedger::knows(QStringLiteral("probe.hooks.missing")));
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
    // The set drops duplicates, so a name registered twice makes it smaller than the list.
    EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size()) << "a hook name is registered twice";
}

TEST_F(HookLedgerTest, ReadsEachHookAsItStandsNow)
{
    EXPECT_FALSE(isSet(QStringLiteral("probe.hooks.answer")));
    EXPECT_FALSE(isSet(QStringLiteral("probe.hooks.report")));
    EXPECT_FALSE(isSet(QStringLiteral("probe.single")));

    // Set after the first reading, so a state remembered from then would show. The answer hook
    // stays empty to prove that members of one group are read separately.
    probeHooks().report = [](int) {};
    probeSingleHook() = [] {};
    EXPECT_FALSE(isSet(QStringLiteral("probe.hooks.answer")));
    EXPECT_TRUE(isSet(QStringLiteral("probe.hooks.report")));
    EXPECT_TRUE(isSet(QStringLiteral("probe.single")));
    EXPECT_TRUE(VHookLedger::unsetNames().contains(QStringLiteral("probe.hooks.answer")));
    EXPECT_FALSE(VHookLedger::unsetNames().contains(QStringLiteral("probe.hooks.report")));
}

TEST_F(HookLedgerTest, AnAbsentOwnerIsNotMadeAndItsHooksCountAsUnset)
{
    EXPECT_FALSE(isSet(QStringLiteral("probe.owned.answer")));
    EXPECT_EQ(probeHookOwner(), nullptr) << "reading the ledger made the owner";

    // An owner with an empty function still counts as unset; only the assignment below changes
    // that.
    probeHookOwner() = std::make_unique<VProbeHooks>();
    EXPECT_FALSE(isSet(QStringLiteral("probe.owned.answer")));
    probeHookOwner()->answer = [] { return 42; };
    EXPECT_TRUE(isSet(QStringLiteral("probe.owned.answer")));
}

TEST_F(HookLedgerTest, LogsTheUnsetHooksInOneLine)
{
    probeHooks().answer = [] { return 1; };
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    VHookLedger::logUnset();
    // Put back before the first assertion, because a failing ASSERT returns at once and would
    // leave the capture installed.
    qInstallMessageHandler(previous);

    ASSERT_EQ(logged.size(), 1);
    const QString line = logged.first();
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    EXPECT_TRUE(line.contains(QStringLiteral("probe.hooks.report")));
    EXPECT_TRUE(line.contains(QStringLiteral("probe.single")));
    // The word boundary keeps a longer name, such as one ending in "answers", from matching.
    EXPECT_FALSE(line.contains(QRegularExpression(QStringLiteral("probe\\.hooks\\.answer\\b"))));
    // The total covers set and unset hooks alike. The closing bracket in the pattern keeps "of 4"
    // from matching "of 40".
    const int total = VHookLedger::names().size();
    EXPECT_TRUE(line.contains(QStringLiteral("of %1)").arg(total))) << line.toStdString();
}

TEST_F(HookLedgerTest, ASecondGroupOfTheSameNameIsRefused)
{
    const int before = VHookLedger::names().size();
    // decltype(auto) passes on the reference to the storage, where plain auto would return a copy.
    // The group is still alive when the names are counted again, so leaving the scope cannot hide
    // an entry it added.
    const VHookGroup again("probe.hooks", []() -> decltype(auto) { return probeHooks(); },
                           OST_HOOK(VProbeHooks, answer));
    EXPECT_EQ(VHookLedger::names().size(), before);
}

}  // namespace
