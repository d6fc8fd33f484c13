// Who may read what the program writes: once the program keeps new files
// private, whatever it makes (the toolkit's files, C files, folders) is the
// user's alone, while what it gives the usual mode (the operator's files) and
// the programs it starts for the operator follow the mask it was started
// with (and one that cannot run is said to); a tree an earlier run left open
// is closed without following links.
#include "platform/filemodes.h"
#include "platform/machineload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

bool writeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// The program started with the usual mask 022; the case's mask is put back after it.
class FileModes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_before = ::umask(022);
        OstPlatform::keepNewFilesPrivate();
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override { ::umask(m_before); }

    QString at(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    mode_t m_before = 022;
};

TEST_F(FileModes, WhatTheProgramMakesIsTheUsersAloneAndTheOperatorsFilesAreAsUsual)
{
    ASSERT_EQ(OstPlatform::startMask(), mode_t(022)) << "the mask the program was started with";
    EXPECT_EQ(OstPlatform::usualFileMode(), mode_t(0644));
    EXPECT_EQ(OstPlatform::usualFolderMode(), mode_t(0755));
    // Called again (a second start-up in one process), the start mask stays.
    OstPlatform::keepNewFilesPrivate();
    EXPECT_EQ(OstPlatform::startMask(), mode_t(022));

    // The toolkit's files and folders, and a C library's.
    ASSERT_TRUE(writeFile(at("qt.txt")));
    ASSERT_TRUE(QDir().mkpath(at("made/below")));
    std::FILE* c = std::fopen(QFile::encodeName(at("c.log")).constData(), "w");
    ASSERT_NE(c, nullptr);
    std::fclose(c);
    EXPECT_EQ(modeOf(at("qt.txt")), mode_t(0600));
    EXPECT_EQ(modeOf(at("c.log")), mode_t(0600));
    EXPECT_EQ(modeOf(at("made")), mode_t(0700));
    EXPECT_EQ(modeOf(at("made/below")), mode_t(0700));

    // The operator's: a file and a folder given the usual mode, folders made with it.
    EXPECT_TRUE(OstPlatform::giveUsualMode(at("qt.txt")));
    EXPECT_EQ(modeOf(at("qt.txt")), mode_t(0644));
    EXPECT_TRUE(OstPlatform::giveUsualMode(at("made")));
    EXPECT_EQ(modeOf(at("made")), mode_t(0755));
    ASSERT_TRUE(OstPlatform::makeUsualFolders(at("show/exports/day one")));
    for (const char* folder : {"show", "show/exports", "show/exports/day one"})
        EXPECT_EQ(modeOf(at(QString::fromLatin1(folder))), mode_t(0755)) << folder;
    EXPECT_TRUE(OstPlatform::makeUsualFolders(at("show/exports")));
    EXPECT_FALSE(OstPlatform::makeUsualFolders(at("qt.txt/inside")));
    EXPECT_FALSE(OstPlatform::giveUsualMode(at("missing")));

    // A link is not followed: the file it names keeps its mode.
    ASSERT_TRUE(writeFile(at("private.txt")));
    ASSERT_EQ(::symlink(QFile::encodeName(at("private.txt")).constData(), QFile::encodeName(at("link")).constData()),
              0);
    EXPECT_TRUE(OstPlatform::giveUsualMode(at("link")));
    EXPECT_EQ(modeOf(at("private.txt")), mode_t(0600));
}

TEST_F(FileModes, AnOpenTreeIsClosedWithoutFollowingLinks)
{
    ::umask(022);
    for (const char* folder : {"data", "data/thumb", "data/Log", "data/FileCache_1/pages"})
        ASSERT_TRUE(QDir().mkpath(at(QString::fromLatin1(folder))));
    for (const char* file : {"data/cache.dat", "data/thumb/a.jpg", "data/Log/run_log", "data/FileCache_1/pages/1.png"})
        ASSERT_TRUE(writeFile(at(QString::fromLatin1(file))));
    ASSERT_TRUE(writeFile(at("outside.txt")));
    ASSERT_TRUE(writeFile(at("data/tool")));
    ASSERT_EQ(::chmod(QFile::encodeName(at("data/tool")).constData(), 0755), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(at("outside.txt")).constData(),
                        QFile::encodeName(at("data/thumb/outside")).constData()),
              0);
    ASSERT_EQ(modeOf(at("data/thumb/a.jpg")), mode_t(0644));
    OstPlatform::keepNewFilesPrivate();

    EXPECT_TRUE(OstPlatform::makeTreePrivate(at("data")));
    for (const char* folder : {"data", "data/thumb", "data/Log", "data/FileCache_1", "data/FileCache_1/pages"})
        EXPECT_EQ(modeOf(at(QString::fromLatin1(folder))), mode_t(0700)) << folder;
    for (const char* file : {"data/cache.dat", "data/thumb/a.jpg", "data/Log/run_log", "data/FileCache_1/pages/1.png"})
        EXPECT_EQ(modeOf(at(QString::fromLatin1(file))), mode_t(0600)) << file;
    EXPECT_EQ(modeOf(at("data/tool")), mode_t(0700)) << "the owner keeps what it had";
    EXPECT_EQ(modeOf(at("outside.txt")), mode_t(0644)) << "the link's file is not the program's";
    EXPECT_FALSE(OstPlatform::makeTreePrivate(at("missing")));
}

TEST_F(FileModes, AProgramStartedForTheOperatorHasTheStartMaskAndItsArgumentsAsTheyAre)
{
    // The program and each argument arrive as they are, shell characters and all.
    const QString odd = at("it's $(touch pwned) `id` \"x\" & y");
    const QString script = QStringLiteral("umask > \"$1\"; : > \"$2\"");
    ASSERT_TRUE(OstPlatform::startDetachedWithUsualMask(QStringLiteral("sh"),
                                                        {QStringLiteral("-c"), script, QStringLiteral("sh"),
                                                         at("mask.txt"), odd}));
    // The detached program's end is nobody's to wait for: its files are.
    QDeadlineTimer deadline(OstPlatform::MachineLoad::stretchedMs(30000));
    while (!(QFileInfo(odd).exists() && QFileInfo(at("mask.txt")).size() > 0) && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(QFileInfo(odd).exists() && QFileInfo(at("mask.txt")).size() > 0);
    QFile mask(at("mask.txt"));
    ASSERT_TRUE(mask.open(QIODevice::ReadOnly));
    EXPECT_EQ(mask.readAll().trimmed(), QByteArray("0022"));
    EXPECT_EQ(modeOf(odd), mode_t(0644)) << "what it writes is as the user's other programs write it";
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
    EXPECT_FALSE(QFileInfo::exists(at("pwned")));

    // A program that cannot run is a failure, with its reason.
    ASSERT_TRUE(writeFile(at("not-a-program")));
    for (const QString& program : {at("not-a-program"), at("missing-program"), QStringLiteral("no-such-program-here")}) {
        QString why;
        EXPECT_FALSE(OstPlatform::startDetachedWithUsualMask(program, {}, &why)) << program.toStdString();
        EXPECT_FALSE(why.isEmpty()) << program.toStdString();
    }
}

}  // namespace
