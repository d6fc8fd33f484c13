// Folders and web addresses reach the desktop as one argument each: a stand-in
// "xdg-open" first on PATH records the arguments it was started with, so a
// folder name full of shell characters must arrive as it is, and what is not
// a folder or not a web address never starts anything.
#include "platform/filemanager.h"
#include "tests/desktopopenerstub.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class DesktopOpener : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_stub.isReady()); }

    QString inStubFolder(const QString& name) const { return m_stub.folder() + QLatin1Char('/') + name; }

    DesktopOpenerStub m_stub;
};

TEST_F(DesktopOpener, AFolderWithShellCharactersArrivesAsOneArgument)
{
    const QString folder = inStubFolder(QStringLiteral("dump $(touch pwned) ; `id` 'x\" & y"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(OstPlatform::openFolder(folder));
    EXPECT_EQ(m_stub.opened(), QStringList{QFileInfo(folder).canonicalFilePath()});
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
    EXPECT_FALSE(QFile::exists(inStubFolder(QStringLiteral("pwned"))));
}

TEST_F(DesktopOpener, OnlyExistingFoldersAreOpened)
{
    const QString file = inStubFolder(QStringLiteral("plain.txt"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(OstPlatform::openFolder(file));
    EXPECT_FALSE(OstPlatform::openFolder(inStubFolder(QStringLiteral("missing"))));
    EXPECT_FALSE(OstPlatform::openFolder(QString()));
    EXPECT_TRUE(m_stub.opened(300).isEmpty()) << "nothing may have been started";
}

TEST_F(DesktopOpener, WebAddressesOpenOnlyOverHttpAndHttps)
{
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/", "https://",
                                "not an address", "mailto:someone@example.org"})
        EXPECT_FALSE(OstPlatform::openWebAddress(QUrl(QString::fromLatin1(refused)))) << refused;
    EXPECT_TRUE(m_stub.opened(300).isEmpty()) << "nothing may have been started";

    ASSERT_TRUE(OstPlatform::openWebAddress(QUrl(QStringLiteral("https://www.example.org/a b?q=1;x"))));
    EXPECT_EQ(m_stub.opened(), QStringList{QStringLiteral("https://www.example.org/a%20b?q=1;x")});
}

}  // namespace
