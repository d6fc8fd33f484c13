/*
 * Keeps one atomic value naming the content switch under way. The constructor subscribes to both
 * ids of each table row; customEvent looks an arriving id up in the same table and sets or clears
 * the value, which canSwitch and busyMessage then read. A timer started at each begin clears the
 * value when no end stops it first.
 */
#include "model/fileswitchdetector.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/rendereffectcontroller.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

struct SwitchIds
{
    int begin;
    int end;
    int kind;
};
constexpr SwitchIds kSwitches[] = {
    {MsgId::PreplanPreOpen, MsgId::PreplanSwitchRefused, VFileSwitchDetector::PreplanSwitch},
    {MsgId::OutputSwitchBegin, MsgId::OutputSwitchEnd, VFileSwitchDetector::OutputSwitch},
    {MsgId::BlackSwitchBegin, MsgId::BlackSwitchEnd, VFileSwitchDetector::BlackScreenSwitch},
    {MsgId::ReplaceBegin, MsgId::ReplaceEnd, VFileSwitchDetector::FileReplaceSwitch},
    {MsgId::ProgramLoadStarted, MsgId::ProjectOpened, VFileSwitchDetector::ProjectLoadSwitch},
};

}  // namespace

VFileSwitchDetector* VFileSwitchDetector::instance()
{
    // Held by a pointer that is not deleted here, so no destructor runs for it when the program's
    // statics are torn down.
    static VFileSwitchDetector* detector = new VFileSwitchDetector;
    return detector;
}

VFileSwitchDetector::VFileSwitchDetector()
{
    m_watchdog.setParent(this);
    m_watchdog.setSingleShot(false);
    connect(&m_watchdog, &QTimer::timeout, this, &VFileSwitchDetector::onTimeOut);
    for (const SwitchIds& ids : kSwitches) {
        VMsgEngine::instance()->subscribe(this, ids.begin);
        VMsgEngine::instance()->subscribe(this, ids.end);
    }
}

VFileSwitchDetector::~VFileSwitchDetector()
{
    VMsgEngine::instance()->unsubscribeAll(this);
}

bool VFileSwitchDetector::canSwitch() const
{
    // The end message alone is not enough: a render effect may still be running after the kind has
    // been cleared.
    return m_kind.load() == NoSwitch && !VRenderEffectController::instance()->isRunning();
}

QString VFileSwitchDetector::busyMessage() const
{
    switch (m_kind.load()) {
    case PreplanSwitch: return QCoreApplication::translate("VFileSwitchDetector", "预案切换中，请稍等！");
    case FileReplaceSwitch: return QCoreApplication::translate("VFileSwitchDetector", "文件替换中，请稍等！");
    case OutputSwitch: return QCoreApplication::translate("VFileSwitchDetector", "输出切换中，请稍等！");
    case BlackScreenSwitch: return QCoreApplication::translate("VFileSwitchDetector", "黑屏切换中，请稍等！");
    default: return QString();
    }
}

void VFileSwitchDetector::onTimeOut()
{
    m_kind = NoSwitch;
}

void VFileSwitchDetector::customEvent(QEvent* event)
{
    const int id = int(event->type());
    for (const SwitchIds& ids : kSwitches) {
        if (id == ids.begin) {
            // Set before the timer call, which is queued when the post comes from another thread,
            // so canSwitch refuses at once. A later begin replaces the kind.
            m_kind = ids.kind;
            // Synchronous posts may come from another thread; the timer lives on ours.
            QMetaObject::invokeMethod(this, [this] { m_watchdog.start(kWatchdogMs); }, Qt::AutoConnection);
            return;
        }
        if (id == ids.end) {
            m_kind = NoSwitch;
            QMetaObject::invokeMethod(this, [this] { m_watchdog.stop(); }, Qt::AutoConnection);
            return;
        }
    }
}
