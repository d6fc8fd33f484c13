// Folders and web addresses reach the desktop as one argument each: a stand-in
// "xdg-open" first on PATH records the arguments it was started with, so a
// folder name full of shell characters must arrive as it is, and what is not
// a folder or not a web address never starts anything.
// Folders and files shown through the desktop's file manager: a stand-in
// FileManager1 service on a private bus receives the folder as a file URL,
// whatever characters its name holds; a path that is no folder asks nobody.

#include "platform/filemanager.h"
#include "privatebus.h"
#include "tests/desktopopenerstub.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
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

namespace {

class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

public slots:
    void ShowFolders(const QStringList& uris, const QString& startup)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << QStringLiteral("folders ") + uris.join(QLatin1Char('|')) + QLatin1Char('|') + startup;
    }
    void ShowItems(const QStringList& uris, const QString& startup)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << QStringLiteral("items ") + uris.join(QLatin1Char('|')) + QLatin1Char('|') + startup;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_calls;
};

}  // namespace

TEST(FileManager, AFolderIsShownThroughTheSessionsFileManagerAsAFileUrl)
{
    // Made before the bus, so that it outlives the bus's service thread.
    FakeFileManager manager;
    PrivateBus bus;
    ASSERT_TRUE(bus.ready());
    ASSERT_TRUE(bus.serve(&manager, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1"));
    QDBusConnection client = bus.client("filemanager-client");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString odd = dir.filePath("show #1; $(id) 'quoted' 节目");
    ASSERT_TRUE(QDir().mkpath(odd));
    EXPECT_TRUE(OstPlatform::openFolder(odd, client));
    EXPECT_FALSE(OstPlatform::openFolder(dir.filePath("missing"), client));
    EXPECT_FALSE(OstPlatform::openFolder(QString(), client));
    ASSERT_EQ(manager.calls().size(), 1);
    const QString call = manager.calls().first();
    ASSERT_TRUE(call.startsWith("folders ")) << call.toStdString();
    const QString uri = call.mid(8).section(QLatin1Char('|'), 0, 0);
    EXPECT_EQ(QUrl(uri).toLocalFile(), QDir(odd).canonicalPath()) << uri.toStdString();

}

#include "filemanager_test.moc"
