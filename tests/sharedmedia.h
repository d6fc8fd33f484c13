#pragma once
// Media several cases of a test program read, made with the ffmpeg program
// the first time a case asks for each, into a temporary folder of the
// process's own (removed at exit): programs run side by side never share or
// remove each other's files, and a program run whole needs nothing made
// before it. Tests read the files there, or copy them into folders of their
// own where they write beside them, so nothing a test writes reaches them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <mutex>

namespace sharedmedia {

// The ffmpeg arguments (before the output file) of each file there is.
inline QStringList recipe(const QString& name)
{
    static const QMap<QString, QString> recipes{
        {QStringLiteral("red.mp4"),
         QStringLiteral("-f lavfi -i color=c=red:size=32x32:rate=25 -t 2 -c:v libx264 -pix_fmt yuv420p")},
        {QStringLiteral("green.mp4"),
         QStringLiteral("-f lavfi -i color=c=green:size=32x32:rate=25 -t 2 -c:v libx264 -pix_fmt yuv420p")},
        {QStringLiteral("blue.png"), QStringLiteral("-f lavfi -i color=c=blue:size=32x32 -frames:v 1")},
        {QStringLiteral("clip.mp4"), QStringLiteral("-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -vf setsar=4/3 "
                                                    "-c:v libx264 -pix_fmt yuv420p")},
        {QStringLiteral("sound.m4a"), QStringLiteral("-f lavfi -i sine=frequency=440:duration=1 -c:a aac")},
        {QStringLiteral("small.mp4"), QStringLiteral("-f lavfi -i testsrc=size=64x36:rate=10:duration=1")},
        {QStringLiteral("tone.mp3"), QStringLiteral("-f lavfi -i sine=duration=1")},
        {QStringLiteral("still.png"), QStringLiteral("-f lavfi -i testsrc=size=32x32 -frames:v 1")},
        {QStringLiteral("long.mp4"),
         QStringLiteral("-f lavfi -i testsrc=size=640x360:rate=25 -t 3 -c:v libx264 -pix_fmt yuv420p")},
        {QStringLiteral("photo.jpg"), QStringLiteral("-f lavfi -i testsrc=size=1280x720 -frames:v 1")},
    };
    return recipes.value(name).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

struct Store
{
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/ost-shared-media-XXXXXX")};
    QMap<QString, QString> made;  // name -> error ("" once made)
    std::mutex lock;
};

inline Store& store()
{
    static Store s;
    return s;
}

// Makes the file once per process; the error, or an empty text once it is there.
inline QString make(const QString& name)
{
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (auto it = s.made.constFind(name); it != s.made.constEnd())
        return *it;
    QString error;
    const QStringList arguments = recipe(name);
    const QString target = s.dir.filePath(name);
    if (!s.dir.isValid()) {
        error = QStringLiteral("no temporary folder for the shared media: ") + s.dir.errorString();
    } else if (arguments.isEmpty()) {
        error = QStringLiteral("no recipe for the shared medium ") + name;
    } else {
        // Written under another name first, so a reader never sees half a file.
        const QString part = s.dir.filePath(QStringLiteral("part-") + name);
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                                                           QStringLiteral("-v"), QStringLiteral("error"),
                                                           QStringLiteral("-y")}
                                                   + arguments + QStringList{part});
        // A loaded machine may take its time; the files are small.
        if (!ffmpeg.waitForFinished(120000)) {
            ffmpeg.kill();
            ffmpeg.waitForFinished();
            error = QStringLiteral("ffmpeg did not make ") + name + QStringLiteral(": ") + ffmpeg.errorString();
        } else if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
            error = QStringLiteral("ffmpeg could not make ") + name + QStringLiteral(": ")
                    + QString::fromLocal8Bit(ffmpeg.readAll());
        } else if (!QFile::rename(part, target)) {
            error = QStringLiteral("cannot move the made ") + name + QStringLiteral(" into place");
        }
    }
    s.made.insert(name, error);
    return error;
}

// Where the file is (made on first use).
inline QString path(const char* name)
{
    make(QLatin1String(name));
    return store().dir.filePath(QLatin1String(name));
}

// The folder the files are made in.
inline QString folder()
{
    return store().dir.path();
}

// Whether the file is there; fails the test when it could not be made.
inline ::testing::AssertionResult exists(const char* name)
{
    const QString error = make(QLatin1String(name));
    if (!error.isEmpty())
        return ::testing::AssertionFailure() << error.toStdString();
    if (!QFile::exists(path(name)))
        return ::testing::AssertionFailure() << path(name).toStdString() << " is missing";
    return ::testing::AssertionSuccess();
}

// Copies a shared file to destination; fails the test when it could not be made.
inline ::testing::AssertionResult copy(const char* name, const QString& destination)
{
    if (auto there = exists(name); !there)
        return there;
    if (!QFile::copy(path(name), destination))
        return ::testing::AssertionFailure() << "cannot copy " << name << " to " << destination.toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace sharedmedia
