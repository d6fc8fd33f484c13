#include "officerunner/capture/slidecapture.h"

#include "officerunner/converters/conversionreport.h"
#include "officerunner/converters/pdfpages.h"
#include "officerunner/protocol/officeframeblock.h"
#include "officerunner/runner/officeconverterbase.h"
#include "officerunner/runner/runnerlog.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <poppler-qt5.h>

#include <cmath>

using OfficeConversion::text;

QRect narrowedCaptureRect(QSize screen, QSizeF slide)
{
    QRect rect(QPoint(0, 0), screen);
    const double sw = slide.width();
    const double sh = slide.height();
    if (!(sw > 0.01) || !(sh > 0.01) || !std::isfinite(sw) || !std::isfinite(sh))
        return rect;
    const double w = screen.width();
    const double h = screen.height();
    if (w * sh > h * sw) {
        const int dx = int((w - h * sw / sh) * 0.5);
        rect.adjust(dx, 0, -dx, 0);
    } else {
        const int dy = int((h - w * sh / sw) * 0.5);
        rect.adjust(0, dy, 0, -dy);
    }
    return rect;
}

VSlideCapture::VSlideCapture(const QString& path, const QString& key, int screenWidth, int screenHeight)
    : m_path(path), m_key(key), m_screen(screenWidth, screenHeight), m_block(key)
{
    writeRunnerLog(text("开始使用截图模式打开ppt:%1").arg(path));
}

VSlideCapture::~VSlideCapture() = default;

bool VSlideCapture::start(VOfficeConverterBase* replier)
{
    auto fail = [this, replier](const QString& reason) { return replyFailure(replier, reason, m_key); };
    if (!OfficeConversion::officeSuiteInstalled())
        return replyFailure(replier, text("无法启动ppt的Com组件"));
    // The sizes bound everything allocated below: checked first.
    if (!OfficeFrameBlock::validSize(m_screen.width(), m_screen.height()))
        return fail(text("截图尺寸无效:%1x%2").arg(m_screen.width()).arg(m_screen.height()));
    if (m_key.isEmpty())
        return fail(text("截图的key为空"));
    if (!QFileInfo(m_path).isFile())
        return fail(text("找不到文件"));
    OfficeConversion::SuiteRun how;
    OfficeConversion::Report checkReport;
    checkReport.log = [](const QString& line) { writeRunnerLog(line); };
    checkReport.failure = fail;
    if (!OfficeConversion::admitDocument(m_path, 3, how, checkReport, text("找不到文件"), text("%1是一个空的ppt").arg(m_path)))
        return false;

    m_work = std::make_unique<QTemporaryDir>();
    if (!m_work->isValid())
        return fail(text("无法创建临时目录:%1").arg(m_work->errorString()));
    OfficeConversion::Report report;
    report.log = [](const QString& line) { writeRunnerLog(line); };
    // The export's stop (its process group) stays reachable while it runs:
    // a close or the runner's ending stops it.
    report.addFinishAction = [this](std::function<void()> stop) {
        QMutexLocker guard(&m_lock);
        m_stopExport.append(std::move(stop));
    };
    if (isClosed())
        return false;
    const QString pdf = OfficeConversion::exportToPdf(m_path, *m_work, report, how);
    {
        QMutexLocker guard(&m_lock);
        m_stopExport.clear();
    }
    if (isClosed()) {
        // Nobody waits for this show any more.
        writeRunnerLog(text("截图已关闭:%1").arg(m_key));
        return false;
    }
    if (!pdf.isEmpty())
        m_document = OfficeConversion::openPdf(pdf);
    if (!m_document)
        return fail(text("找不到文件"));
    const int slides = m_document->numPages();
    if (slides <= 0)
        return fail(text("%1是一个空的ppt").arg(m_path));

    QSizeF slideSize;
    if (std::unique_ptr<Poppler::Page> first{m_document->page(0)})
        slideSize = first->pageSizeF();
    const QRect rect = narrowedCaptureRect(m_screen, slideSize);
    {
        QMutexLocker guard(&m_lock);
        if (m_closed)
            return false;
        QString reason;
        if (!m_block.open(rect.width(), rect.height(), &reason)) {
            guard.unlock();
            return fail(reason);
        }
        m_rect = rect;
        m_slides = slides;
    }
    if (!showSlide(1))
        return isClosed() ? false : fail(text("无法绘制第%1页").arg(1));
    {
        QMutexLocker guard(&m_lock);
        if (m_closed)
            return false;
        // A reader that looks before the first shown finds the first slide
        // rather than an empty picture; shown writes it again as a new frame.
        m_block.write(m_picture, m_current);
        m_pending = m_shown;
        m_ready = true;
    }
    return replySuccess(replier, QStringLiteral("%1X%2X%3").arg(slides).arg(rect.width()).arg(rect.height()), m_key);
}

bool VSlideCapture::showSlide(int number)
{
    QSize size;
    {
        QMutexLocker guard(&m_lock);
        size = m_rect.size();
    }
    if (!m_document)
        return false;
    QImage picture = OfficeConversion::renderPage(*m_document, number - 1, size);
    if (picture.isNull()) {
        writeRunnerLog(text("无法绘制第%1页").arg(number));
        return false;
    }
    QMutexLocker guard(&m_lock);
    if (m_closed)
        return false;
    m_picture = std::move(picture);
    m_current = number;
    m_pending = true;
    return true;
}

void VSlideCapture::move(int type, const QVariant& value)
{
    int current = 0;
    int slides = 0;
    {
        QMutexLocker guard(&m_lock);
        if (!m_ready || m_closed)
            return;
        current = m_current;
        slides = m_slides;
    }
    int target = current;
    switch (type) {
    case 2:
        target = current > 1 ? current - 1 : slides;
        break;
    case 3:
        target = current < slides ? current + 1 : 1;
        break;
    case 4:
        target = value.toInt();
        writeRunnerLog(QStringLiteral("setPage:%1").arg(target));
        if (target < 1 || target > slides) {
            writeRunnerLog(text("没有第%1页,共%2页").arg(target).arg(slides));
            return;
        }
        break;
    default:
        return;
    }
    if (target != current)
        showSlide(target);
}

void VSlideCapture::setShown(bool shown)
{
    QMutexLocker guard(&m_lock);
    m_shown = shown && !m_closed;
    // Shown again: the picture goes out as a new frame at the next tick.
    if (m_shown)
        m_pending = true;
}

bool VSlideCapture::isShown() const
{
    QMutexLocker guard(&m_lock);
    return m_shown;
}

void VSlideCapture::tick()
{
    QMutexLocker guard(&m_lock);
    if (!m_ready || m_closed || !m_shown || !m_pending)
        return;
    m_block.write(m_picture, m_current);
    m_pending = false;
}

void VSlideCapture::close()
{
    QMutexLocker guard(&m_lock);
    m_closed = true;
    m_shown = false;
    m_pending = false;
    m_block.release();
    m_picture = QImage();
}

bool VSlideCapture::isClosed() const
{
    QMutexLocker guard(&m_lock);
    return m_closed;
}

void VSlideCapture::stopOwnProcesses()
{
    QList<std::function<void()>> stops;
    {
        QMutexLocker guard(&m_lock);
        stops.swap(m_stopExport);
    }
    for (const auto& stop : stops) {
        if (stop)
            stop();
    }
}

QRect VSlideCapture::captureRect() const
{
    QMutexLocker guard(&m_lock);
    return m_rect;
}

int VSlideCapture::slideCount() const
{
    QMutexLocker guard(&m_lock);
    return m_slides;
}
