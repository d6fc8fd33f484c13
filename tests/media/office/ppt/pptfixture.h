#pragma once
// What the presentation item's tests share: presentations made by the office
// suite at test time (a three-slide show and a two-slide one, each slide on
// its own background colour), the three-slide show converted once per
// process through the real runner, an office server on the stand-in runner
// for the live cases, and waiting on conditions.
#include "core/safeobject.h"
#include "media/office/officeclient.h"
#include "media/office/officeserver.h"
#include "media/office/powerpointmediaitem.h"
#include "tests/flatpresentation.h"
#include "tests/officewaitfor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace PptTest {

// Slide backgrounds, slide 1 first; slide 1 also has a yellow box in its top-left quarter.
inline const QRgb kSlideColours[3] = {qRgb(0xc0, 0x20, 0x20), qRgb(0x20, 0xa0, 0x40), qRgb(0x20, 0x40, 0xc0)};
inline const QRgb kBoxColour = qRgb(0xff, 0xcc, 0x00);

using OfficeTest::waitFor;

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A flat presentation of slides with the given background colours (16:9).
inline QByteArray flatPresentation(int slides)
{
    QByteArray styles;
    QByteArray pages;
    for (int i = 0; i < slides; ++i) {
        const QByteArray colour = QColor(kSlideColours[i]).name().toLatin1();
        styles += OfficeTestDocs::pageStyle("dp" + QByteArray::number(i), colour);
        pages += "<draw:page draw:name=\"s" + QByteArray::number(i + 1) + "\" draw:style-name=\"dp" +
                 QByteArray::number(i) + "\" draw:master-page-name=\"Default\">";
        if (i == 0)
            pages += "<draw:rect draw:style-name=\"box\" svg:x=\"0.5in\" svg:y=\"0.5in\" svg:width=\"3in\" "
                     "svg:height=\"1.5in\"/>";
        pages += "</draw:page>\n";
    }
    return OfficeTestDocs::flatPresentation(styles + OfficeTestDocs::graphicStyle("box", "#ffcc00"), "dp0", pages);
}

// The presentations of this run, made once: "three.pptx" and "two.pptx".
struct Shows
{
    QTemporaryDir dir;
    QString three;
    QString two;
    bool made = false;
};

inline const Shows& shows()
{
    static Shows* made = [] {
        auto* s = new Shows;
        const QString folder = s->dir.path();
        if (!writeFile(folder + "/three.fodp", flatPresentation(3)) || !writeFile(folder + "/two.fodp", flatPresentation(2)))
            return s;
        QProcess suite;
        suite.start(QStringLiteral("soffice"),
                    {QStringLiteral("-env:UserInstallation=file://") + folder + QStringLiteral("/profile"),
                     QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pptx"),
                     QStringLiteral("--outdir"), folder, folder + "/three.fodp", folder + "/two.fodp"});
        if (!suite.waitForFinished(180000))
            return s;
        s->three = folder + "/three.pptx";
        s->two = folder + "/two.pptx";
        s->made = QFile::exists(s->three) && QFile::exists(s->two);
        return s;
    }();
    return *made;
}

inline bool settled(const VPowerPointMediaItem& item)
{
    return item.initState() == InitReady || item.initState() == InitFailed;
}

// The three-slide show converted through the real runner, once per process,
// to the end ("done.txt"); later openings of it find the media file cache current.
inline bool threeConverted()
{
    static const bool converted = [] {
        if (!shows().made)
            return false;
        VPowerPointMediaItem item(VSafeObjectRegistry::createGuid(), shows().three, false, 10000);
        if (!item.isImageMode())
            return false;
        item.openDocument();
        if (!waitFor([&] { return settled(item); }, 120000) || item.initState() != InitReady)
            return false;
        // The runner quits once it wrote the last page and "done.txt".
        return waitFor([&] { return VOfficeServer::instance()->freePlaceCount() == 4; }, 60000) &&
               item.pageCount() == 3;
    }();
    return converted;
}

// An office server whose runner is the stand-in runner: documents named
// "capture…" are answered "3X640X360", "silent…" never; it records what
// reaches it in its log folder.
struct FakeServer
{
    QTemporaryDir dir;
    std::unique_ptr<VOfficeServer> server;

    FakeServer()
    {
        VOfficeServer::Settings settings = VOfficeServer::Settings::defaults();
        settings.runnerProgram = QStringLiteral(OST_FAKE_RUNNER);
        settings.logFolder = dir.filePath(QStringLiteral("log"));
        settings.connectWaitMs = 10000;  // a process may take seconds to start under load
        settings.killGraceMs = 2000;
        server = std::make_unique<VOfficeServer>(settings);
    }

    // A document file of that name (the stand-in runner acts on the name).
    QString document(const QString& name) const
    {
        const QString path = dir.filePath(name);
        writeFile(path, "not read by the stand-in runner");
        return path;
    }

    // What the runners recorded, line by line.
    QStringList records() const
    {
        QStringList lines;
        const QDir log(dir.filePath(QStringLiteral("log")));
        for (const QString& name : log.entryList({QStringLiteral("runner-*.txt")}, QDir::Files)) {
            QFile file(log.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                lines += QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        return lines;
    }

    bool recorded(const QString& line, int ms = 30000) const
    {
        return waitFor([&] { return records().contains(line); }, ms);
    }
};

// The extra stream of a presentation stored in the given mode.
inline QByteArray storedMode(qint32 mode)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << mode;
    return bytes;
}

// A presentation restored in live mode on the stand-in runner, opened (not yet answered).
inline std::unique_ptr<VPowerPointMediaItem> liveItem(FakeServer& fake, const QString& documentName)
{
    auto item = std::make_unique<VPowerPointMediaItem>(VSafeObjectRegistry::createGuid(), fake.document(documentName),
                                                       false, 10000);
    item->setOfficeServer(fake.server.get());
    QDataStream extra(storedMode(0));
    item->readExtra(extra);
    item->openDocument();
    return item;
}

}  // namespace PptTest
