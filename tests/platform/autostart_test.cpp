/*
 * Checks how a program path is turned into the Exec value of a desktop entry and back, and how the
 * autostart entry holding it is written and switched off. The first two cases work on strings
 * alone: one pins the exact escaped text, the other needs only that parsing undoes escaping. The
 * later cases cover the entry's file, which is written under the configuration folder that
 * QStandardPaths reports, and the names it may have.
 */
#include "platform/autostart.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

TEST(AutoStart, ExecArgumentFollowsTheDesktopEntryRules)
{
    struct Case
    {
        QString path;
        QString exec;
    };
    // A single backslash comes out as four: quoting doubles it, then the string-value escaping
    // doubles both. A percent sign is doubled because a single one starts a field code in Exec.
    const Case cases[] = {
        {"/opt/ostrevane/ostrevane", R"("/opt/ostrevane/ostrevane")"},
        {"/opt/My Apps/ostrevane", R"("/opt/My Apps/ostrevane")"},
        // '$' and '"' escaped inside quotes; the backslash of that escape is
        // doubled again by the string-value escaping.
        {"/opt/$HOME/\"x\"", R"("/opt/\\$HOME/\\"x\\"")"},
        {"/opt/a\\b", R"("/opt/a\\\\b")"},
        {"/opt/100%/run", R"("/opt/100%%/run")"},
        {"/opt/`id`", R"("/opt/\\`id\\`")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(OstPlatform::desktopExecArgument(c.path), c.exec);
        EXPECT_EQ(OstPlatform::parseDesktopExecArgument(c.exec), c.path);
    }
}

TEST(AutoStart, EveryPathSurvivesTheRoundTrip)
{
    const QString nasty = QString::fromUtf8("/tmp/a b;c|d&e>f<g'h\"i$j`k\\l%m\nn\to*p?q#r(s)t~u/程序");
    EXPECT_EQ(OstPlatform::parseDesktopExecArgument(OstPlatform::desktopExecArgument(nasty)), nasty);
    // The value is one line in the file.
    EXPECT_FALSE(OstPlatform::desktopExecArgument(nasty).contains('\n'));
    // In turn: no quotes, no closing quote, a bare quote inside, a single percent sign, and an
    // escape cut short. An empty result means the value was refused.
    for (const QString& broken : {QString("/no/quotes"), QString("\"open"), QString("\"a\"b\""),
                                  QString("\"100%\""), QString("\"x\\")})
        EXPECT_TRUE(OstPlatform::parseDesktopExecArgument(broken).isEmpty()) << broken.toStdString();
}

TEST(AutoStart, EntryIsWrittenEnabledAndDisabled)
{
    const QString file = OstPlatform::autoStartFilePath("Ostrevane");
    EXPECT_EQ(file, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                        + "/autostart/Ostrevane.desktop");
    const QString program = "/opt/My Shows/ostrevane";
    ASSERT_TRUE(OstPlatform::setAutoStartEntry("Ostrevane", program));
    EXPECT_EQ(OstPlatform::autoStartProgram("Ostrevane"), program);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray text = in.readAll();
    in.close();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    // The line breaks in the searched text pin the key to the start of a line and the value to its
    // whole length.
    EXPECT_TRUE(text.contains("\nExec=\"/opt/My Shows/ostrevane\"\n"));

    // Switched off, the entry stays but starts nothing.
    ASSERT_TRUE(OstPlatform::setAutoStartEntry("Ostrevane", QString()));
    EXPECT_TRUE(QFileInfo::exists(file));
    // An empty program path switches the entry off: the file stays, marked Hidden=true, and reads
    // back as no program.
    EXPECT_TRUE(OstPlatform::autoStartProgram("Ostrevane").isEmpty());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_TRUE(in.readAll().contains("\nHidden=true\n"));
}

// The name becomes part of a file path, so a separator or a leading dot could lead out of the
// autostart folder or make a hidden file.
TEST(AutoStart, NamesThatAreNotPlainFileNamesAreRefused)
{
    for (const QString& bad : {QString(), QString("../evil"), QString("a/b"), QString(".hidden")}) {
        EXPECT_TRUE(OstPlatform::autoStartFilePath(bad).isEmpty());
        EXPECT_FALSE(OstPlatform::setAutoStartEntry(bad, "/bin/true"));
    }
}

}  // namespace
