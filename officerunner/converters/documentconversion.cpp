#include "officerunner/converters/documentconversion.h"

#include "officerunner/converters/failurereasons.h"
#include "officerunner/converters/officesession.h"
#include "officerunner/converters/pdfpages.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <poppler-qt5.h>

#include <atomic>
#include <memory>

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

// The page count may take this many times a step's time-out.
constexpr int kLayoutTimeoutFactor = 3;

// The document opened by an office session of the conversion's own: its
// pages are exported to PDF a range at a time, so that the first page can be
// drawn (and shown) while the suite exports the rest.
class OpenDocument
{
public:
    OpenDocument(const QString& path, const SuiteRun& how, const Report& report) : m_how(how), m_report(report)
    {
        m_session = std::make_shared<OfficeSession>();
        if (report.addFinishAction) {
            // The runner's ending reaches the worker while it waits for the
            // suite, and ends the session; later it finds the session gone.
            std::weak_ptr<OfficeSession> session = m_session;
            report.addFinishAction([session] {
                if (auto s = session.lock())
                    s->kill();
            });
        }
        if (!m_work.isValid()) {
            m_error = QStringLiteral("cannot make a work folder: %1").arg(m_work.errorString());
            log(m_error);
            return;
        }
        OfficeSession::Setup setup;
        setup.workFolder = m_work.path();
        setup.startTimeoutMs = how.timeoutMs;
        QString why;
        if (!m_session->start(setup, &why)) {
            m_error = why;
            log(why);
            return;
        }
        const std::optional<QJsonObject> opened = call({{QStringLiteral("do"), QStringLiteral("open")},
                                                        {QStringLiteral("path"), QFileInfo(path).absoluteFilePath()},
                                                        {QStringLiteral("filter"), how.importFilter},
                                                        {QStringLiteral("hidden"), true}});
        if (!opened || !opened->value(QStringLiteral("ok")).toBool())
            return;
        // Counting lays the whole text out: a very long document takes the
        // longest here, and is then refused by its count, in words.
        const std::optional<QJsonObject> pages =
            call({{QStringLiteral("do"), QStringLiteral("pages")}}, how.timeoutMs * kLayoutTimeoutFactor);
        if (!pages || !pages->contains(QStringLiteral("pages")))
            return;
        m_pages = pages->value(QStringLiteral("pages")).toInt();
        m_open = true;
    }

    ~OpenDocument()
    {
        if (m_open)
            m_session->call({{QStringLiteral("do"), QStringLiteral("quit")}}, 3000, false, nullptr);
        m_session->kill();
    }

    bool isOpen() const { return m_open; }
    int pages() const { return m_pages; }
    // Why the last step of the suite failed, as the session or the bridge said.
    QString error() const { return m_error; }

    // Pages first to last (from 1) as a PDF opened for drawing; null when
    // the suite could not export them.
    std::unique_ptr<Poppler::Document> exportPages(int first, int last)
    {
        const QString file = QDir(m_work.path()).filePath(QStringLiteral("pages-%1-%2.pdf").arg(first).arg(last));
        const std::optional<QJsonObject> done =
            call({{QStringLiteral("do"), QStringLiteral("pdf")},
                  {QStringLiteral("file"), file},
                  {QStringLiteral("range"), first == last ? QString::number(first)
                                                          : QStringLiteral("%1-%2").arg(first).arg(last)}});
        if (!done || !done->value(QStringLiteral("ok")).toBool() || !QFileInfo(file).isFile())
            return nullptr;
        std::unique_ptr<Poppler::Document> pdf = openPdf(file);
        if (!pdf)
            m_error = QStringLiteral("the exported PDF cannot be read");
        return pdf;
    }

private:
    std::optional<QJsonObject> call(const QJsonObject& request, int timeoutMs = -1)
    {
        QString why;
        std::optional<QJsonObject> answer =
            m_session->call(request, timeoutMs < 0 ? m_how.timeoutMs : timeoutMs, true, &why);
        if (!answer || answer->contains(QStringLiteral("error"))) {
            m_error = bridgeError(answer, why);
            log(m_error);
        }
        return answer;
    }

    void log(const QString& line) const
    {
        if (m_report.log)
            m_report.log(line);
    }

    const SuiteRun m_how;
    const Report& m_report;
    QTemporaryDir m_work{OfficeSession::workFolderTemplate()};
    std::shared_ptr<OfficeSession> m_session;
    int m_pages = 0;
    bool m_open = false;
    QString m_error;
};

// What a document may make, in words, when it would make more; empty when
// it stays within the limits.
QString overLimit(int pages)
{
    if (pages > kMaxDocumentPages)
        return text("文档有%1页，超过了%2页的上限").arg(pages).arg(kMaxDocumentPages);
    return {};
}

// The page pictures written into the cache folder so far, and their bytes.
struct Written
{
    int images = 0;
    qint64 bytes = 0;
};

enum class Saved { Yes, No, Full };

// Saves a page picture unless it would take the folder's pictures past the
// byte limit (Full, said in the log: no later page is written either).
Saved savePage(const QImage& image, const QString& file, Written& written, const Report& report)
{
    if (image.isNull() || !image.save(file))
        return Saved::No;
    const qint64 bytes = QFileInfo(file).size();
    if (written.bytes + bytes > kMaxCacheBytes) {
        QFile::remove(file);
        report.log(text("页面图片共超过%1 MB的上限，其余的页不再转换").arg(kMaxCacheBytes >> 20));
        return Saved::Full;
    }
    written.bytes += bytes;
    ++written.images;
    return Saved::Yes;
}

}  // namespace

bool convertTextDocument(const QString& path, const QString& cacheFolder, const Report& report)
{
    if (!officeSuiteInstalled())
        return report.failure(text("打开Word的COM组件失败!检查是否安装Word!"));
    const QString cannotOpen = text("打不开文件:%1").arg(path);
    SuiteRun how;
    // An empty document shows nothing: as one whose every page is blank.
    if (!admitDocument(path, 0, how, report, cannotOpen, withReason(text("未知错误"), text("文件是空的"))))
        return false;
    OpenDocument document(path, how, report);
    if (!document.isOpen())
        return report.failure(withReason(cannotOpen, suiteReason(document.error())));
    const int pages = document.pages();
    if (const QString limit = overLimit(pages); !limit.isEmpty())
        return report.failure(limit);

    const QDir folder(cacheFolder);
    QDir().mkpath(folder.absolutePath());
    Written written;
    bool full = false;
    int blank = 0;
    // The first page on its own, then the others: the main program shows
    // the first while the suite exports the rest.
    for (const auto& [first, last] : {std::pair{1, 1}, std::pair{2, pages}}) {
        if (first > last || full)
            continue;
        std::unique_ptr<Poppler::Document> pdf = document.exportPages(first, last);
        if (!pdf) {
            if (written.images == 0)
                return report.failure(withReason(cannotOpen, suiteReason(document.error())));
            break;
        }
        for (int index = 0; index < pdf->numPages() && !full; ++index) {
            const int logNumber = g_pageLogNumber++;
            QSize size;
            if (std::unique_ptr<Poppler::Page> page{pdf->page(index)})
                size = naturalPageSize(page->pageSizeF());
            const QImage image = renderPage(*pdf, index, size);
            // A page that shows nothing takes no number.
            if (isBlank(image)) {
                report.log(text("第%1页空白页!内容可能被压缩!").arg(logNumber));
                ++blank;
                continue;
            }
            const Saved saved = savePage(image, pngName(folder, written.images + 1), written, report);
            if (saved == Saved::Full) {
                if (written.images == 0)
                    return report.failure(text("页面图片超过%1 MB的上限").arg(kMaxCacheBytes >> 20));
                full = true;
                continue;
            }
            if (saved == Saved::No) {
                report.log(text("第%1页无法写入缓存目录!").arg(logNumber));
                continue;
            }
            report.log(text("转换第%1页完毕!").arg(logNumber));
            if (written.images == 1)
                report.success(QString());
        }
    }
    writeDoneMarker(folder.absolutePath());
    report.log(text("转换完成"));
    if (written.images > 0)
        return true;
    return report.failure(withReason(text("未知错误"), blank > 0 ? text("文档的每一页都是空白的")
                                                                 : text("页面图片无法写入缓存目录")));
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
    OpenDocument document(path, how, report);
    if (!document.isOpen())
        return report.failure(withReason(cannotOpen, suiteReason(document.error())));
    const int slides = document.pages();
    if (slides <= 0)
        return report.failure(empty);
    if (const QString limit = overLimit(slides); !limit.isEmpty())
        return report.failure(limit);

    const QDir folder(cacheFolder);
    QDir().mkpath(folder.absolutePath());
    Written written;
    QSize size;
    bool full = false;
    for (const auto& [first, last] : {std::pair{1, 1}, std::pair{2, slides}}) {
        if (first > last || full)
            continue;
        std::unique_ptr<Poppler::Document> pdf = document.exportPages(first, last);
        if (!pdf) {
            if (first == 1)
                return report.failure(withReason(cannotOpen, suiteReason(document.error())));
            break;
        }
        if (first == 1) {
            QSizeF slidePoints;
            if (std::unique_ptr<Poppler::Page> page{pdf->page(0)})
                slidePoints = page->pageSizeF();
            size = fittedSlideSize(requested, slidePoints);
        }
        for (int index = 0; index < pdf->numPages() && !full; ++index) {
            const int number = first + index;
            const QString file = pngName(folder, number);
            const Saved saved = savePage(renderPage(*pdf, index, size), file, written, report);
            if (saved == Saved::Full && number == 1)
                return report.failure(text("页面图片超过%1 MB的上限").arg(kMaxCacheBytes >> 20));
            full = saved == Saved::Full;
            if (number > 1) {
                // A later slide that cannot be drawn leaves a gap; the show goes on.
                if (saved == Saved::Yes)
                    report.log(text("转换第%1页完毕!").arg(number));
                continue;
            }
            // The main program starts showing once the first slide is readable.
            if (saved != Saved::Yes || !firstImageReadable(file, report))
                return report.failure(withReason(cannotOpen, text("第一页无法绘制或写入缓存目录")));
            report.log(text("转换第%1页完毕!").arg(number));
            report.success(QString());
        }
    }
    writeDoneMarker(folder.absolutePath());
    report.log(text("转换完毕!"));
    return true;
}

}  // namespace OfficeConversion
