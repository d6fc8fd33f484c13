#pragma once
#include "tests/officewaitfor.h"
// What the office item tests share: the program's start-up wiring once per
// process, a document kind with a fixed number of pages, a user of its core
// that records the pages it is told, and text documents made by the office
// suite once per process (three pages: red, green and blue blocks; and two
// pages: yellow and cyan blocks).

#include "core/globalinitializer.h"
#include "core/invoker.h"
#include "core/safeobject.h"
#include "media/coremedia.h"
#include "media/mediamanager.h"
#include "media/office/officemedia.h"
#include "floorregistrations.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace OfficeTest {

class StartUp final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        installLinkedFloors();
    }
};
inline const auto* const g_startUp = ::testing::AddGlobalTestEnvironment(new StartUp);

// A document kind of its own: a fixed number of pages, extra bytes of one
// qint32, and a record of what it was told.
class PagedDocument : public VOfficeMedia
{
public:
    explicit PagedDocument(int pages, const QString& path = QStringLiteral("/nonexistent/doc.docx"),
                           int flag = 8192)
        : VOfficeMedia(flag, VSafeObjectRegistry::createGuid(), path, false, 10000), pages(pages)
    {
    }
    int pageCount() const override { return pages; }
    void showSettings(QWidget*) override {}
    void readExtra(QDataStream& stream) override
    {
        ++readCalls;
        stream >> extra;
    }
    void writeExtra(QDataStream& stream) override { stream << extra; }
    void setShown(bool on) override { shown.append(on); }

    int pages;
    int readCalls = 0;
    qint32 extra = 7;
    QList<bool> shown;
};

// A user of an office item's core that is told the page shown.
class PageUser : public VCoreMediaUser, public VOfficePageUser
{
public:
    void setCurrentPage(int page) override { pages.append(page); }
    QList<int> pages;
};

// The documents, made once per process by the office suite.
struct Documents
{
    QString threePages;  // red, green, blue
    QString twoPages;    // yellow, cyan
    QString error;
};

inline QString pageHtml(const QStringList& colours)
{
    QString html = QStringLiteral("<html><body>");
    for (int i = 0; i < colours.size(); ++i) {
        html += QStringLiteral("<h1%1>Page %2</h1>")
                    .arg(i ? QStringLiteral(" style=\"page-break-before: always\"") : QString())
                    .arg(i + 1);
        html += QStringLiteral("<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
                               "<td bgcolor=\"%1\" height=\"500\">&nbsp;</td></tr></table>")
                    .arg(colours[i]);
    }
    return html + QStringLiteral("</body></html>");
}

inline const Documents& documents()
{
    static QTemporaryDir folder;
    static const Documents made = [] {
        Documents d;
        const QDir dir(folder.path());
        const auto write = [&](const QString& name, const QStringList& colours) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::WriteOnly))
                file.write(pageHtml(colours).toUtf8());
        };
        write(QStringLiteral("three.html"), {"#d02020", "#20a040", "#2040d0"});
        write(QStringLiteral("two.html"), {"#e0d020", "#20d0d0"});
        QProcess office;
        office.setWorkingDirectory(dir.path());
        office.start(QStringLiteral("soffice"),
                     {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--headless"), QStringLiteral("--infilter=HTML (StarWriter)"),
                      QStringLiteral("--convert-to"), QStringLiteral("docx:MS Word 2007 XML"),
                      QStringLiteral("--outdir"), dir.path(), dir.filePath(QStringLiteral("three.html")),
                      dir.filePath(QStringLiteral("two.html"))});
        if (!office.waitForFinished(120000) || office.exitCode() != 0)
            d.error = QStringLiteral("soffice did not make the documents: ") + office.readAllStandardError();
        d.threePages = dir.filePath(QStringLiteral("three.docx"));
        d.twoPages = dir.filePath(QStringLiteral("two.docx"));
        if (d.error.isEmpty() && (!QFile::exists(d.threePages) || !QFile::exists(d.twoPages)))
            d.error = QStringLiteral("soffice made no .docx");
        return d;
    }();
    return made;
}

// A copy of a made document under a new name in folder (a document of its own
// for the media file cache).
inline QString copyDocument(const QString& source, const QDir& folder, const QString& name)
{
    const QString target = folder.filePath(name);
    QFile::remove(target);
    QFile::copy(source, target);
    return target;
}

// The library's media group, the default groups made when missing.
inline VMediaGroup* libraryGroup()
{
    VMediaManager* media = VMediaManager::instance();
    if (!media->getMediaGroup(1))
        media->createDefaultGroups();
    return media->getMediaGroup(1);
}

// Colour of a point given as fractions of the picture's size.
inline QRgb pixelAt(const QImage& image, double fx, double fy)
{
    return image.pixel(int(fx * (image.width() - 1)), int(fy * (image.height() - 1)));
}

inline bool near(QRgb a, QRgb e, int tolerance = 40)
{
    return std::abs(qRed(a) - qRed(e)) <= tolerance && std::abs(qGreen(a) - qGreen(e)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(e)) <= tolerance;
}

// Where the coloured block of a page lies, and a white point below it.
constexpr double kBlockX = 0.5, kBlockY = 0.3, kWhiteY = 0.85;

}  // namespace OfficeTest
