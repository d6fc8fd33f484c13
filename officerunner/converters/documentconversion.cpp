#include "officerunner/converters/documentconversion.h"

#include "officerunner/converters/pdfpages.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <poppler-qt5.h>

#include <atomic>

namespace OfficeConversion {

namespace {

// Numbers every page handled in this process, blank or not; only log lines
// use it.
std::atomic<int> g_pageLogNumber{1};

// How often, 100 ms apart, the first image is read back before the
// conversion gives up on it.
constexpr int kFirstImageReads = 50;

// The first image as the main program will read it: read back until it
// loads, within a bounded number of tries.
bool firstImageReadable(const QString& file, const Report& report)
{
    for (int attempt = 0; attempt < kFirstImageReads; ++attempt) {
        if (!QImage(file).isNull())
            return true;
        report.log(QStringLiteral("get null image"));
        QThread::msleep(100);
    }
    return false;
}

QString pngName(const QDir& folder, int number)
{
    return folder.filePath(QStringLiteral("%1.png").arg(number));
}

// The document exported to PDF in work and opened for rendering; null when
// the suite cannot open or export it, or the PDF cannot be read.
std::unique_ptr<Poppler::Document> documentAsPdf(const QString& path, const QTemporaryDir& work, const Report& report,
                                                 const SuiteRun& how)
{
    if (!work.isValid())
        return nullptr;
    const QString pdf = exportToPdf(path, work, report, how);
    return pdf.isEmpty() ? nullptr : openPdf(pdf);
}

}  // namespace

bool convertTextDocument(const QString& path, const QString& cacheFolder, const Report& report)
{
    if (!officeSuiteInstalled())
        return report.failure(text("打开Word的COM组件失败!检查是否安装Word!"));
    const QString cannotOpen = text("打不开文件:%1").arg(path);
    SuiteRun how;
    // An empty document shows nothing: as one whose every page is blank.
    if (!admitDocument(path, 0, how, report, cannotOpen, text("未知错误")))
        return false;
    QTemporaryDir work;
    std::unique_ptr<Poppler::Document> document = documentAsPdf(path, work, report, how);
    if (!document)
        return report.failure(cannotOpen);

    const QDir folder(cacheFolder);
    QDir().mkpath(folder.absolutePath());
    int imageCount = 0;
    const int pages = document->numPages();
    for (int index = 0; index < pages; ++index) {
        const int logNumber = g_pageLogNumber++;
        QSize size;
        if (std::unique_ptr<Poppler::Page> page{document->page(index)})
            size = naturalPageSize(page->pageSizeF());
        const QImage image = renderPage(*document, index, size);
        // A page that shows nothing takes no number.
        if (isBlank(image)) {
            report.log(text("第%1页空白页!内容可能被压缩!").arg(logNumber));
            continue;
        }
        if (!image.save(pngName(folder, imageCount + 1))) {
            report.log(text("第%1页无法写入缓存目录!").arg(logNumber));
            continue;
        }
        ++imageCount;
        report.log(text("转换第%1页完毕!").arg(logNumber));
        if (imageCount == 1)
            report.success(QString());
    }
    writeDoneMarker(folder.absolutePath());
    report.log(text("转换完成"));
    if (imageCount > 0)
        return true;
    return report.failure(text("未知错误"));
}

bool convertPresentation(const QString& path, const QString& cacheFolder, QSize requested, const Report& report)
{
    if (!officeSuiteInstalled())
        return report.failure(text("打开Ppt的COM组件失败!检查是否安装Ppt!"));
    const QString cannotOpen = text("无法打开ppt:%1").arg(path);
    const QString empty = text("%1是空的ppt文档").arg(path);
    SuiteRun how;
    if (!admitDocument(path, 2, how, report, cannotOpen, empty))
        return false;
    QTemporaryDir work;
    std::unique_ptr<Poppler::Document> document = documentAsPdf(path, work, report, how);
    if (!document)
        return report.failure(cannotOpen);
    const int slides = document->numPages();
    if (slides <= 0)
        return report.failure(empty);

    QSizeF slidePoints;
    if (std::unique_ptr<Poppler::Page> first{document->page(0)})
        slidePoints = first->pageSizeF();
    const QSize size = fittedSlideSize(requested, slidePoints);

    const QDir folder(cacheFolder);
    QDir().mkpath(folder.absolutePath());
    for (int index = 0; index < slides; ++index) {
        const int number = index + 1;
        const QString file = pngName(folder, number);
        const QImage image = renderPage(*document, index, size);
        const bool saved = !image.isNull() && image.save(file);
        if (number > 1) {
            // A later slide that cannot be drawn leaves a gap; the show goes on.
            if (saved)
                report.log(text("转换第%1页完毕!").arg(number));
            continue;
        }
        // The main program starts showing once the first slide is readable.
        if (!saved || !firstImageReadable(file, report))
            return report.failure(cannotOpen);
        report.log(text("转换第%1页完毕!").arg(number));
        report.success(QString());
    }
    writeDoneMarker(folder.absolutePath());
    report.log(text("转换完毕!"));
    return true;
}

}  // namespace OfficeConversion
