// Folders and files shown through the desktop's file manager: a stand-in
// FileManager1 service on a private bus receives the folder as a file URL,
// whatever characters its name holds; a path that is no folder asks nobody.
#include "platform/filemanager.h"
#include "privatebus.h"

#include <QDBusConnection>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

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
