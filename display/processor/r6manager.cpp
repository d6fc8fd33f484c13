#include "display/processor/r6manager.h"

#include "core/configer.h"
#include "core/instance.h"
#include "core/logmsgmanage.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "display/processor/r6cardsmanager.h"
#include "display/processor/r6programitem.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <algorithm>

R6Manager* R6Manager::instance()
{
    return onceOnlyInstance<R6Manager>([] { return new R6Manager; });
}

R6Manager::R6Manager()
{
    qRegisterMetaType<R6::R6_Play_Status>("R6::R6_Play_Status");
    // The services the library's threads reach are made here, on the main
    // thread, so that none of them is first made on a library thread.
    VLogMsgManage::instance();
    VConfiger::instance();
    VMsgEngine::instance()->subscribe(this, MsgId::ProcessorModeChanged);

    m_reopen = new QTimer(this);
    m_reopen->setInterval(kReopenIntervalMs);
    connect(m_reopen, &QTimer::timeout, this, &R6Manager::reopenLink);
    // Emitted on a library thread, this reaches the slot as a queued call on
    // the main thread, where the binding lives.
    connect(this, &R6Manager::Signal_R6Connected, this, &R6Manager::onConnectR6Succeeded);

    R6Func* func = CreateR6Func();
    if (!func) {
        qWarning() << "R6Manager: the device library could not build its command object; the processor is unavailable";
        return;
    }
    func->SetCallback(this);
    m_pFunc = func;
    qAddPostRoutine([] { R6Manager::instance()->releaseDeviceLibrary(); });
    // Made while processor mode is already on, the binding opens its link now.
    QTimer::singleShot(0, this, &R6Manager::followLinkSettings);
}

void R6Manager::releaseDeviceLibrary()
{
    m_reopen->stop();
    R6Func* func = m_pFunc.exchange(nullptr);
    if (!func)
        return;
    // A callback running now holds its own copy of the pointer; the library's
    // destructor waits for its threads, so that copy stays usable until then.
    func->Disconnect();
    delete func;
    m_link = R6LinkTarget();
    m_bConnected = false;
}

R6HardwareInfo R6Manager::deviceInfo() const
{
    std::lock_guard<std::mutex> lock(m_deviceInfoLock);
    return m_deviceInfo;
}

void R6Manager::copyDeviceInfo(R6Func* func)
{
    R6HardwareInfo info;
    func->GetDeviceInfo(info);
    std::lock_guard<std::mutex> lock(m_deviceInfoLock);
    m_deviceInfo = info;
}

// ---- the link ------------------------------------------------------------------------

void R6Manager::customEvent(QEvent* event)
{
    if (int(event->type()) == MsgId::ProcessorModeChanged)
        followLinkSettings();
}

void R6Manager::followLinkSettings()
{
    if (!getR6Func())
        return;
    if (!VConfiger::instance()->getBool(QStringLiteral("R6Mode"))) {
        m_linkProblem.clear();
        closeLink();
        return;
    }
    QString problem;
    QString note;
    const R6LinkTarget target = linkTargetFromSettings(&problem, &note);
    if (target.kind == R6LinkTarget::Kind::None) {
        // Said once for as long as the settings stay the same.
        if (problem != m_linkProblem)
            qWarning().noquote() << "R6Manager: no processor link is opened:" << problem;
        m_linkProblem = problem;
        closeLink();
        return;
    }
    m_linkProblem.clear();
    if (target == m_link)
        return;  // that link is held already (or being opened again)
    if (!note.isEmpty())
        qInfo().noquote() << "R6Manager:" << note;
    openLink(target);
}

void R6Manager::openLink(const R6LinkTarget& target)
{
    R6Func* func = getR6Func();
    if (!func)
        return;
    qInfo().noquote() << "R6Manager: opening the processor link," << target.describe();
    // Opening closes the link held before without a report from the library.
    leaveConnected();
    m_link = target;
    if (target.kind == R6LinkTarget::Kind::Network)
        func->OpenNetwork(target.device, target.local, target.port);
    else
        func->OpenSerial(target.serialPort, target.baudIndex);
    m_reopen->start();
}

void R6Manager::closeLink()
{
    if (m_link.kind == R6LinkTarget::Kind::None)
        return;
    qInfo().noquote() << "R6Manager: closing the processor link," << m_link.describe();
    m_reopen->stop();
    m_link = R6LinkTarget();
    if (R6Func* func = getR6Func())
        func->Disconnect();
    leaveConnected();
}

void R6Manager::reopenLink()
{
    // A processor that did not answer, or fell silent, is looked for again.
    R6Func* func = getR6Func();
    if (!func || isConnected() || m_link.kind == R6LinkTarget::Kind::None)
        return;
    if (m_link.kind == R6LinkTarget::Kind::Network)
        func->OpenNetwork(m_link.device, m_link.local, m_link.port);
    else
        func->OpenSerial(m_link.serialPort, m_link.baudIndex);
}

void R6Manager::leaveConnected()
{
    if (m_bConnected.exchange(false))
        emit Signal_R6Connected(false);
}

// ---- main thread ---------------------------------------------------------------------

void R6Manager::onConnectR6Succeeded(bool connected)
{
    R6Func* func = getR6Func();
    // A report that the link state has overtaken since is not acted on.
    if (!connected || !isConnected() || !func)
        return;
    R6CardsManager* cards = R6CardsManager::instance();
    if (cards->isEmpty()) {
        VMsgEngine::instance()->postMessage(MsgId::ProcessorReadStarted, false);
        func->RequestAll();
        return;
    }
    cards->applyToDevice();
    for (const QString& name : {QStringLiteral("OutputCanvas_R6"), QStringLiteral("EditCanvas_R6")}) {
        VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(name);
        if (!canvas)
            continue;
        if (auto* program = qobject_cast<R6ProgramItem*>(canvas->currentProgram()))
            program->sendAllWindows();
    }
    func->SetValue2(255);
}

void R6Manager::onReadDeviceInfo()
{
    if (R6Func* func = getR6Func())
        func->QueryStatus2();
}

// ---- library threads -----------------------------------------------------------------

void R6Manager::UpdateConnectState(bool connected)
{
    const QString word = connected ? tr("成功") : tr("失败");
    VLogMsgManage::instance()->logInfo(kLogModule, tr("R6连接%1。").arg(word));
    m_bConnected = connected;
    emit Signal_R6Connected(connected);
}

void R6Manager::UpdateDeviceData(bool)
{
    // The window's busy notice of the full read ends.
    VMsgEngine::instance()->postMessage(MsgId::ProcessorDataRefreshed, true);
    R6Func* func = getR6Func();
    if (!func)
        return;
    copyDeviceInfo(func);
    // The switch length in frames at 60 per second; a negative setting sends none.
    const qint64 lengthMs = VConfiger::instance()->getInt(QStringLiteral("SwitchEffLen"));
    const int frames = int(std::max<qint64>(0, lengthMs * 60 / 1000));
    func->SetState3(R6SwitchEffect{0, frames});
    func->ClearWindows(0);
    func->ClearWindows(1);
    func->SetValue2(8);
}

void R6Manager::UpdateHardwareInfo()
{
    VLogMsgManage::instance()->logInfo(kLogModule, tr("R6已更新硬件信息。"));
    if (R6Func* func = getR6Func())
        copyDeviceInfo(func);
    emit Signal_R6HardwareInfoChanged();
}

void R6Manager::UpdateInputInfo()
{
    emit Signal_R6DeviceInputInfoChanged();
}

void R6Manager::UpdatePlayState(int playState)
{
    emit Signal_R6PlayStateChanged(R6::R6_Play_Status(playState));
}
