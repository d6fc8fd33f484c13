/*
 * Holds slide captures in a map by key, hands commands and closes to them, and has one timer copy
 * their pictures. A capture is looked up under m_capturesLock but moved, shown or closed with the
 * lock free, so slow work on one holds up no lookup from another thread. Showing, hiding or
 * removing a capture leads to updateTick(), which runs the timer just while some capture is shown.
 * One subclass answers every key with its single capture; the other adds captures as it runs and
 * quits the application when none is left.
 */
#include "officerunner/capture/slideshowconverters.h"

#include "core/invoker.h"
#include "officerunner/converters/conversionreport.h"
#include "officerunner/converters/pdfpages.h"
#include "officerunner/runner/runnerlog.h"

#include <QCoreApplication>
#include <QTimer>

using OfficeConversion::text;

VSlideShowConverterBase::VSlideShowConverterBase(const QString& path, const QString& argument, QObject* parent)
    : VOfficeConverterBase(path, argument, parent), m_captureTimer(new QTimer(this))
{
    m_captureTimer->setInterval(CaptureIntervalMs);
    connect(m_captureTimer, &QTimer::timeout, this, &VSlideShowConverterBase::tick);
    // The runner's ending, on the worker thread: nothing is written any
    // more, and the shows end (only the processes these captures started).
    addFinishAction([this] {
        // The captures stay in the map, so the destructor may close them a second time.
        for (const auto& capture : allCaptures())
            capture->close();
    });
}

VSlideShowConverterBase::~VSlideShowConverterBase()
{
    m_captureTimer->stop();
    for (const auto& capture : allCaptures())
        capture->close();
}

std::shared_ptr<VSlideCapture> VSlideShowConverterBase::capture(const QString& key) const
{
    QMutexLocker guard(&m_capturesLock);
    return m_captures.value(key);
}

QList<std::shared_ptr<VSlideCapture>> VSlideShowConverterBase::allCaptures() const
{
    // The list shares ownership: a capture taken out of the map during a caller's loop lives until
    // that loop is done with it.
    QMutexLocker guard(&m_capturesLock);
    return m_captures.values();
}

std::shared_ptr<VSlideCapture> VSlideShowConverterBase::captureFor(const QString& key) const
{
    return capture(key);
}

std::shared_ptr<VSlideCapture> VSlideShowConverterBase::putCapture(const std::shared_ptr<VSlideCapture>& capture)
{
    std::shared_ptr<VSlideCapture> former;
    {
        QMutexLocker guard(&m_capturesLock);
        // insert() overwrites the entry of the key, so the former capture has to be read first.
        former = m_captures.value(capture->key());
        m_captures.insert(capture->key(), capture);
    }
    // Both would write the block of the same key.
    if (former && former != capture)
        former->close();
    return former;
}

std::shared_ptr<VSlideCapture> VSlideShowConverterBase::takeCapture(const QString& key)
{
    std::shared_ptr<VSlideCapture> taken;
    {
        QMutexLocker guard(&m_capturesLock);
        // Lookup and removal are one step under the lock, so of two closes of one key only one
        // gets the capture.
        taken = m_captures.take(key);
    }
    // Its show ends at once, also while its start still waits for it.
    if (taken)
        taken->close();
    // Called with the lock free, since it takes the non-recursive m_capturesLock itself through
    // allCaptures().
    updateTick();
    return taken;
}

bool VSlideShowConverterBase::hasCaptures() const
{
    QMutexLocker guard(&m_capturesLock);
    return !m_captures.isEmpty();
}

void VSlideShowConverterBase::command(int type, QString key, QVariant value)
{
    const std::shared_ptr<VSlideCapture> target = captureFor(key);
    if (!target)
        return;
    switch (type) {
    case 2:
    case 3:
    case 4:
        target->move(type, value);
        break;
    case 6:
    case 7:
        target->setShown(type == 6);
        // The tick belongs to the main thread, where shown and hidden arrive.
        if (QThread::currentThread() == thread())
            updateTick();
        else
            QMetaObject::invokeMethod(this, [this] { updateTick(); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
}

void VSlideShowConverterBase::updateTick()
{
    bool anyShown = false;
    for (const auto& capture : allCaptures())
        anyShown = anyShown || capture->isShown();
    // A running timer is left alone: start() would begin its 30 ms anew, and calls arriving every
    // 20 ms would keep it from firing.
    if (anyShown && !m_captureTimer->isActive())
        m_captureTimer->start();
    else if (!anyShown)
        m_captureTimer->stop();
}

void VSlideShowConverterBase::tick()
{
    for (const auto& capture : allCaptures())
        capture->tick();
}

// --- one capture per runner --------------------------------------------------

VPptCaptureConverter::VPptCaptureConverter(const VOfficeOpenRequest& request, QObject* parent)
    : VSlideShowConverterBase(request.path, request.target, parent)
{
    putCapture(std::make_shared<VSlideCapture>(request.path, request.target, request.width, request.height));
}

bool VPptCaptureConverter::convert()
{
    const std::shared_ptr<VSlideCapture> only = captureFor(QString());
    return only && only->start(this);
}

std::shared_ptr<VSlideCapture> VPptCaptureConverter::captureFor(const QString&) const
{
    const auto captures = allCaptures();
    return captures.isEmpty() ? nullptr : captures.first();
}

// --- the shared capture runner ---------------------------------------------

VPptCaptureConverterWin7::VPptCaptureConverterWin7(const VOfficeOpenRequest& request, QObject* parent)
    : VSlideShowConverterBase(request.path, request.target, parent)
{
    putCapture(std::make_shared<VSlideCapture>(request.path, request.target, request.width, request.height));
    // Runs before the captures' own ending (finish actions run newest first).
    addFinishAction([] { writeRunnerLog(QStringLiteral("QuitAllPpt")); });
}

bool VPptCaptureConverterWin7::convert()
{
    // The base constructor was given the target as its argument, the key the first capture was put
    // under. If a close came before this work, the result is null and convert() returns false.
    const std::shared_ptr<VSlideCapture> first = capture(argument);
    return first && first->start(this);
}

bool VPptCaptureConverterWin7::addDocument(const QString& path, const QString& argument)
{
    const VOfficeOpenRequest request = VOfficeOpenRequest::parse(OfficeKindPptSharedCapture, path, argument);
    if (!OfficeConversion::officeSuiteInstalled())
        return replyFailure(this, text("无法启动ppt的Com组件"), request.target);
    auto added = std::make_shared<VSlideCapture>(request.path, request.target, request.width, request.height);
    // Held before its start is queued, so a close arriving in between finds it; the queued work
    // keeps its own pointer and then starts a capture already closed.
    putCapture(added);
    // A failed show replies for itself and stays until its close; the other
    // captures go on.
    VThreadHelper::instance()->post([this, added] { added->start(this); });
    return true;
}

void VPptCaptureConverterWin7::close(QString key)
{
    writeRunnerLog(QStringLiteral("QuitOne:%1").arg(key));
    // With captures A and B, closing A leaves B running; closing B empties the map and quits. The
    // quit is queued, so this call returns first.
    takeCapture(key);
    if (!hasCaptures())
        QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
}

void registerSlideShowConverters()
{
    registerOfficeConverter<VPptCaptureConverter>(OfficeKindPptCapture);
    registerOfficeConverter<VPptCaptureConverterWin7>(OfficeKindPptSharedCapture);
}
