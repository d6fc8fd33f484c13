// Folders and web addresses reach the desktop as one argument each: a stand-in
// "xdg-open" first on PATH records the arguments it was started with, so a
// folder name full of shell characters must arrive as it is, and what is not
// a folder or not a web address never starts anything.
#include "platform/filemanager.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class DesktopOpener : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_record = m_dir.filePath(QStringLiteral("opened.txt"));
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile script(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.part'\n"
                                    "mv '%1.part' '%1'\n")
                         .arg(m_record)
                         .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_path = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + m_path);
    }

    void TearDown() override
    {
        qputenv("PATH", m_path);
    }

    // The arguments the stand-in was started with, once it has run.
    QStringList opened()
    {
        QDeadlineTimer deadline(30000);
        while (!QFile::exists(m_record) && !deadline.hasExpired())
            QThread::msleep(20);
        QFile file(m_record);
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("<nothing started>")};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir;
    QString m_record;
    QByteArray m_path;
};

TEST_F(DesktopOpener, AFolderWithShellCharactersArrivesAsOneArgument)
{
    const QString folder = m_dir.filePath(QStringLiteral("dump $(touch pwned) ; `id` 'x\" & y"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(OstPlatform::openFolder(folder));
    EXPECT_EQ(opened(), QStringList{QFileInfo(folder).canonicalFilePath()});
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("pwned"))));
}

TEST_F(DesktopOpener, OnlyExistingFoldersAreOpened)
{
    const QString file = m_dir.filePath(QStringLiteral("plain.txt"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(OstPlatform::openFolder(file));
    EXPECT_FALSE(OstPlatform::openFolder(m_dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(OstPlatform::openFolder(QString()));
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(m_record)) << "nothing may have been started";
}

TEST_F(DesktopOpener, WebAddressesOpenOnlyOverHttpAndHttps)
{
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/", "https://",
                                "not an address", "mailto:someone@example.org"})
        EXPECT_FALSE(OstPlatform::openWebAddress(QUrl(QString::fromLatin1(refused)))) << refused;
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(m_record)) << "nothing may have been started";

    ASSERT_TRUE(OstPlatform::openWebAddress(QUrl(QStringLiteral("https://www.example.org/a b?q=1;x"))));
    EXPECT_EQ(opened(), QStringList{QStringLiteral("https://www.example.org/a%20b?q=1;x")});
}

}  // namespace
