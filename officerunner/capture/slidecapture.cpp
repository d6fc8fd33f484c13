#include "officerunner/capture/slidecapture.h"

#include "core/invoker.h"
#include "officerunner/converters/conversionreport.h"
#include "officerunner/converters/failurereasons.h"
#include "officerunner/converters/officesession.h"
#include "officerunner/converters/pdfpages.h"
#include "officerunner/protocol/officeframeblock.h"
#include "officerunner/runner/officeconverterbase.h"
#include "officerunner/runner/runnerlog.h"
#include "platform/machineload.h"
#include "platform/privatexserver.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>

using OfficeConversion::text;

namespace {

// How long the X server may take to take connections, and the show's window
// to appear once the show runs, on an idle machine.
constexpr int kXServerStartMs = 10000;
constexpr int kWindowWaitMs = 10000;
// A slide command or a slide query of a running show, on an idle machine.
constexpr int kCommandTimeoutMs = 10000;
// While shown, the tick asks the show for its slide at most this often (a
// slide the show reached by its own timings is followed this late; the
// commands' answers carry their slide at once).
constexpr int kPositionEveryMs = 250;

// How far short of the slide's right and bottom edges the show's picture of
// the slide's background ends, in 1/100 mm: 47 to 56 measured at window sizes
// from 640 x 480 to 1920 x 1080, with a margin.
constexpr int kBackgroundShortfall = 60;

// A show on a busy machine moves slowly: the wait grows with the load.
int commandTimeoutMs()
{
    return OstPlatform::MachineLoad::stretchedMs(kCommandTimeoutMs);
}

QJsonObject bridgeRequest(const char* what)
{
    return QJsonObject{{QStringLiteral("do"), QLatin1String(what)}};
}

}  // namespace

QRect shownSlideRect(QSize window, QSize slide)
{
    const QRect whole(QPoint(0, 0), window);
    if (slide.width() <= 0 || slide.height() <= 0 || window.isEmpty())
        return whole;
    // As the show computes it: the side that would stretch the slide is cut
    // to the slide's aspect (whole pixels, rounded down) and centred.
    qint64 width = window.width();
    qint64 height = window.height();
    const double slideAspect = double(slide.width()) / double(slide.height());
    const double windowAspect = double(width) / double(height);
    if (slideAspect > windowAspect)
        height = width * slide.height() / slide.width();
    else if (slideAspect < windowAspect)
        width = height * slide.width() / slide.height();
    const int x = int((window.width() - width) / 2);
    const int y = int((window.height() - height) / 2);
    // Drawn one pixel short of that; the slide's own background covers all
    // but its last kBackgroundShortfall hundredths of a millimetre.
    auto covered = [](qint64 drawn, int side) {
        const double pixels =
            double(qMax<qint64>(0, drawn - 1)) * qMax(0.0, 1.0 - double(kBackgroundShortfall) / double(side));
        return int(qMax(1.0, std::floor(pixels)));
    };
    return QRect(x, y, covered(width, slide.width()), covered(height, slide.height()));
}

VSlideCapture::VSlideCapture(const QString& path, const QString& key, int screenWidth, int screenHeight)
    : m_path(path), m_key(key), m_screen(screenWidth, screenHeight), m_block(key)
{
    writeRunnerLog(text("开始使用截图模式打开ppt:%1").arg(path));
}

VSlideCapture::~VSlideCapture()
{
    close();
}

bool VSlideCapture::start(VOfficeConverterBase* replier)
{
    // Nobody waits for a show that was closed meanwhile.
    auto stopped = [this] {
        writeRunnerLog(text("截图已关闭:%1").arg(m_key));
        return false;
    };
    // A show that cannot start keeps nothing running.
    auto fail = [this, replier, stopped](const QString& reason) {
        stopOwnProcesses();
        if (isClosed())
            return stopped();
        return replyFailure(replier, reason, m_key);
    };
    if (!OfficeConversion::officeSuiteInstalled())
        return replyFailure(replier, text("无法启动ppt的Com组件"), m_key);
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
    const double load = OstPlatform::MachineLoad::factor();

    auto work = std::make_unique<QTemporaryDir>(OfficeConversion::OfficeSession::workFolderTemplate());
    if (!work->isValid())
        return fail(text("无法创建临时目录:%1").arg(work->errorString()));
    auto xserver = std::make_shared<OstPlatform::PrivateXServer>();
    auto session = std::make_shared<OfficeConversion::OfficeSession>();
    {
        QMutexLocker guard(&m_lock);
        if (m_closed)
            return stopped();
        m_work = std::move(work);
        m_xserver = xserver;
        m_session = session;
    }

    // The X server of this show alone, one screen of the requested size.
    QString why;
    if (!xserver->start(m_screen, m_work->path(), OstPlatform::MachineLoad::scaledMs(kXServerStartMs, load), &why)) {
        writeRunnerLog(why);
        return fail(text("ppt无法进入播放模式"));
    }
    {
        QMutexLocker guard(&m_lock);
        if (m_closed)
            return stopped();
        if (!m_grab.connect(xserver->display(), xserver->cookie(), &why)) {
            guard.unlock();
            writeRunnerLog(why);
            return fail(text("ppt无法进入播放模式"));
        }
    }
    writeRunnerLog(QStringLiteral("X server %1 (%2x%3)").arg(xserver->display()).arg(m_screen.width()).arg(m_screen.height()));

    OfficeConversion::OfficeSession::Setup setup;
    setup.workFolder = m_work->path();
    setup.display = xserver->display();
    setup.authorityFile = xserver->authorityFile();
    setup.startTimeoutMs = how.timeoutMs;
    if (!session->start(setup, &why)) {
        writeRunnerLog(why);
        return fail(text("无法启动ppt的Com组件"));
    }
    QString openError;
    const std::optional<QJsonObject> opened = call(QJsonObject{{QStringLiteral("do"), QStringLiteral("open")},
                                                               {QStringLiteral("path"), QFileInfo(m_path).absoluteFilePath()},
                                                               {QStringLiteral("filter"), how.importFilter},
                                                               {QStringLiteral("hidden"), false}},
                                                   how.timeoutMs, &openError);
    if (!opened || !opened->value(QStringLiteral("ok")).toBool())
        return fail(OfficeConversion::withReason(text("找不到文件"), OfficeConversion::suiteReason(openError)));

    const std::optional<QJsonObject> shown = call(QJsonObject{{QStringLiteral("do"), QStringLiteral("show")},
                                                              {QStringLiteral("width"), m_screen.width()},
                                                              {QStringLiteral("height"), m_screen.height()}},
                                                  how.timeoutMs);
    if (shown && shown->value(QStringLiteral("error")).toString() == QLatin1String("empty"))
        return fail(text("%1是一个空的ppt").arg(m_path));
    if (!shown || !shown->contains(QStringLiteral("slides")))
        return fail(text("ppt无法进入播放模式"));
    const int slides = shown->value(QStringLiteral("slides")).toInt();
    if (slides <= 0)
        return fail(text("%1是一个空的ppt").arg(m_path));
    const QSize slideSize(qRound(shown->value(QStringLiteral("slideWidth")).toDouble()),
                          qRound(shown->value(QStringLiteral("slideHeight")).toDouble()));
    const QRect rect = shownSlideRect(m_screen, slideSize);

    // The show's window: the document's, which the show made as large as
    // the screen; on this X server nothing else is as large.
    std::optional<std::uint32_t> window;
    const QDeadlineTimer windowDeadline(OstPlatform::MachineLoad::scaledMs(kWindowWaitMs, load));
    for (;;) {
        {
            QMutexLocker guard(&m_lock);
            if (m_closed)
                return stopped();
            window = m_grab.largestMapped();
            const QRect area = window ? m_grab.geometry(*window) : QRect();
            if (window && !QRect(QPoint(0, 0), area.size()).contains(rect))
                window.reset();
        }
        if (window || windowDeadline.hasExpired())
            break;
        QThread::msleep(50);
    }
    if (!window)
        return fail(text("未找到窗口"));

    {
        QMutexLocker guard(&m_lock);
        if (m_closed)
            return stopped();
        QString reason;
        if (!m_block.open(rect.width(), rect.height(), &reason)) {
            guard.unlock();
            return fail(reason);
        }
        if (!m_grab.prepare(*window, rect, m_block.systemId(), &reason)) {
            m_block.release();
            guard.unlock();
            writeRunnerLog(reason);
            return fail(text("未找到窗口"));
        }
        writeRunnerLog(QStringLiteral("slide show window 0x%1, capture %2x%3+%4+%5%6")
                           .arg(*window, 0, 16)
                           .arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y())
                           .arg(m_grab.isShared() ? QStringLiteral(", MIT-SHM") : QString()));
        m_rect = rect;
        m_slides = slides;
        m_current = qBound(1, shown->value(QStringLiteral("position")).toInt(), slides);
        m_ready = true;
    }
    return replySuccess(replier, QStringLiteral("%1X%2X%3").arg(slides).arg(rect.width()).arg(rect.height()), m_key);
}

std::optional<QJsonObject> VSlideCapture::call(const QJsonObject& request, int timeoutMs, QString* error)
{
    std::shared_ptr<OfficeConversion::OfficeSession> session;
    {
        QMutexLocker guard(&m_lock);
        if (m_closed)
            return std::nullopt;
        session = m_session;
    }
    if (!session)
        return std::nullopt;
    // The start's long steps let the worker's other work run meanwhile (the
    // runner's ending among it); a command only waits.
    const bool starting = request.value(QStringLiteral("do")).toString() == QLatin1String("open") ||
                          request.value(QStringLiteral("do")).toString() == QLatin1String("show");
    QString why;
    std::optional<QJsonObject> answer = session->call(request, timeoutMs, starting, &why);
    if (!answer || answer->contains(QStringLiteral("error"))) {
        if (error)
            *error = OfficeConversion::bridgeError(answer, why);
        if (!isClosed())
            writeRunnerLog(OfficeConversion::bridgeError(answer, why));
    }
    return answer;
}

void VSlideCapture::follow(const std::optional<QJsonObject>& answer)
{
    if (answer && answer->value(QStringLiteral("stalled")).toBool())
        writeRunnerLog(QStringLiteral("the office suite's main thread did not come to the slide show's step within 5 s: %1")
                           .arg(m_key));
    if (!answer || !answer->contains(QStringLiteral("position")))
        return;
    const int position = answer->value(QStringLiteral("position")).toInt();
    QMutexLocker guard(&m_lock);
    if (position >= 1 && position <= m_slides)
        m_current = position;
}

void VSlideCapture::queryPosition()
{
    bool ready = false;
    {
        QMutexLocker guard(&m_lock);
        ready = m_ready && !m_closed;
    }
    if (ready)
        follow(call(bridgeRequest("position"), commandTimeoutMs()));
    m_queryPending.store(false);
}

void VSlideCapture::move(int type, const QVariant& value)
{
    int slides = 0;
    {
        QMutexLocker guard(&m_lock);
        if (!m_ready || m_closed)
            return;
        slides = m_slides;
    }
    switch (type) {
    case 2:
        follow(call(bridgeRequest("previous"), commandTimeoutMs()));
        break;
    case 3:
        follow(call(bridgeRequest("next"), commandTimeoutMs()));
        break;
    case 4: {
        const int target = value.toInt();
        writeRunnerLog(QStringLiteral("setPage:%1").arg(target));
        if (target < 1 || target > slides) {
            writeRunnerLog(text("没有第%1页,共%2页").arg(target).arg(slides));
            return;
        }
        follow(call(QJsonObject{{QStringLiteral("do"), QStringLiteral("goto")}, {QStringLiteral("slide"), target}},
                    commandTimeoutMs()));
        break;
    }
    default:
        break;
    }
}

void VSlideCapture::setShown(bool shown)
{
    QMutexLocker guard(&m_lock);
    m_shown = shown && !m_closed;
}

bool VSlideCapture::isShown() const
{
    QMutexLocker guard(&m_lock);
    return m_shown;
}

void VSlideCapture::tick()
{
    QMutexLocker guard(&m_lock);
    if (!m_ready || m_closed || !m_shown)
        return;
    const bool copied = m_block.writeWith([this](char* pixels) { return m_grab.grab(pixels); }, m_current);
    // A show whose window cannot be read shows its last picture: said once
    // in the log, and again once copies come back.
    if (copied == m_copyFailing) {
        m_copyFailing = !copied;
        writeRunnerLog(copied ? QStringLiteral("slide show window read again: %1").arg(m_key)
                              : QStringLiteral("slide show window could not be read: %1").arg(m_key));
    }
    // The slide is asked for on the worker thread, where the commands go; at
    // most one query waits at a time.
    if (m_sinceQuery.isValid() && m_sinceQuery.elapsed() < kPositionEveryMs)
        return;
    if (m_queryPending.exchange(true))
        return;
    m_sinceQuery.start();
    std::weak_ptr<VSlideCapture> self = weak_from_this();
    VThreadHelper::instance()->post([self] {
        if (auto capture = self.lock())
            capture->queryPosition();
    });
}

void VSlideCapture::close()
{
    {
        QMutexLocker guard(&m_lock);
        m_closed = true;
        m_shown = false;
        m_ready = false;
        m_grab.release();
        m_block.release();
    }
    stopOwnProcesses();
}

bool VSlideCapture::isClosed() const
{
    QMutexLocker guard(&m_lock);
    return m_closed;
}

void VSlideCapture::stopOwnProcesses()
{
    std::shared_ptr<OfficeConversion::OfficeSession> session;
    std::shared_ptr<OstPlatform::PrivateXServer> xserver;
    {
        QMutexLocker guard(&m_lock);
        session = m_session;
        xserver = m_xserver;
    }
    // The suite first, then the X server it draws on.
    if (session)
        session->kill();
    if (xserver)
        xserver->stop();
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

