#pragma once
// What the tests of the settings dialog and of its general and decoding pages
// share. Those pages ask the real engine for its adapters and multisample
// levels; the engine started by the first page is stopped once after the last
// case. Commands run through the invoker, switched on for a case that runs one
// as the program has it. Fields are typed into as the operator types.

#include "core/invoker.h"
#include "model/videoplayerloader.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace SettingsPageTest {

class StopEngine final : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (VVideoPlayerLoader::exists())
            VVideoPlayerLoader::instance()->shutdown();
    }
};
inline const auto* const g_stopEngine = ::testing::AddGlobalTestEnvironment(new StopEngine);

class CommandsRun
{
public:
    CommandsRun() : m_was(InvokerHelper::instance()->isEnabled()) { InvokerHelper::instance()->enable(); }
    ~CommandsRun()
    {
        if (!m_was)
            InvokerHelper::instance()->disable();
    }

private:
    bool m_was;
};

inline void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

}  // namespace SettingsPageTest
