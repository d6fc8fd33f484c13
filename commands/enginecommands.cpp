/*
 * Carries engine clock settings and time-line effect changes as commands that can be rebuilt from
 * a peer's argument pack. The constructors used on the issuing side fill the pack, the pack
 * constructors read it back, and redo works from the resulting members. The effect commands reach
 * the model through the functions in timeEffectServices; a step whose function is not set is left
 * out and logged once.
 */
#include "commands/enginecommands.h"

#include "commands/operationnotes.h"
#include "model/engineapi.h"
#include "model/programfileitem.h"
#include "model/timeeffectservices.h"

#include <QMutex>
#include <QSet>

namespace CmdImpl {

namespace {

// Remembers each name for the life of the process, so a second "adding an effect" finds itself in
// the set and logs nothing. The mutex covers both the lookup and the insertion, since the set is
// shared by all callers.
void noteMissing(const char* what)
{
    static QMutex mutex;
    static QSet<QString> said;
    QMutexLocker locker(&mutex);
    const QString name = QString::fromLatin1(what);
    if (said.contains(name))
        return;
    said.insert(name);
    qCInfo(lcCmdImpl) << "time-line effects:" << name << "is not installed; left out";
}

}  // namespace

namespace Core {

// ---- SetClockType ----------------------------------------------------------------

SetClockType::SetClockType(int clockType) : m_clockType(clockType)
{
    VDataPack::packArgs(m_arguments, clockType);
}

SetClockType::SetClockType(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_clockType);
}

void SetClockType::redo()
{
    // A missing engine and a refused clock type end in the same warning; the command has no result
    // that would tell the caller.
    VEngineApi* engine = VEngineApi::current();
    if (!engine || !engine->setClockType(m_clockType))
        qCWarning(lcCmdImpl) << "the engine did not take clock type" << m_clockType;
}

// ---- SetRenderBaseTime -----------------------------------------------------------

SetRenderBaseTime::SetRenderBaseTime(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_baseTime);
}

void SetRenderBaseTime::redo()
{
    if (isLocal())
        return;
    VEngineApi* engine = VEngineApi::current();
    // The engine refuses it on a master.
    if (!engine || !engine->setRenderBaseTime(m_baseTime))
        qCDebug(lcCmdImpl) << "the engine did not take render base time" << m_baseTime;
}

}  // namespace Core

namespace Effect {

// ---- EffectOnOff -----------------------------------------------------------------

EffectOnOff::EffectOnOff(VProgramFileItemBase* item, int effectType, bool on)
    : m_item(item), m_effectType(effectType), m_on(on)
{
    VDataPack::packArgs(m_arguments, item, effectType, on);
    addTarget(m_item, 0);
}

EffectOnOff::EffectOnOff(VDataPack pack) : VCommand(std::move(pack))
{
    // The item is argument 0 and is not unpacked here; addTarget is given m_item with that index
    // instead. The unpacking below therefore starts at index 1, and redo still has to test m_item
    // for null.
    addTarget(m_item, 0);
    VDataPack::unpackArg<1>(m_arguments, m_effectType);
    VDataPack::unpackArg<2>(m_arguments, m_on);
}

void EffectOnOff::redo()
{
    if (!m_item)
        return;
    const VTimeEffectServices s = timeEffectServices();
    // Refers to a function inside the local copy s, so s has to stay alive until the call is done.
    const auto& change = m_on ? s.addEffect : s.removeEffect;
    if (change)
        change(m_item, m_effectType, true);
    else
        noteMissing(m_on ? "adding an effect" : "removing an effect");
}

// ---- EffectUpdate ----------------------------------------------------------------

EffectUpdate::EffectUpdate(VProgramFileItemBase* item, int effectType) : m_item(item), m_effectType(effectType)
{
    const VTimeEffectServices s = timeEffectServices();
    // Building the command already acts on the item. The effect is added first so that there is
    // one to save from, and m_values is filled before packArgs below, or peers would receive an
    // empty set of key points. With a null item both steps are skipped and the empty values are
    // packed.
    if (item) {
        if (s.addEffect)
            s.addEffect(item, effectType, true);
        else
            noteMissing("adding an effect");
        if (s.saveEffect)
            s.saveEffect(item, effectType, m_values);
        else
            noteMissing("saving an effect's key points");
    }
    VDataPack::packArgs(m_arguments, item, effectType, m_values);
    addTarget(m_item, 0);
}

EffectUpdate::EffectUpdate(VDataPack pack) : VCommand(std::move(pack))
{
    addTarget(m_item, 0);
    VDataPack::unpackArg<1>(m_arguments, m_effectType);
    VDataPack::unpackArg<2>(m_arguments, m_values);
}

void EffectUpdate::redo()
{
    if (!m_item)
        return;
    // The key points were read from this very effect on the issuing side, so loading is needed
    // only for a command from a peer. A false result there is logged and does not stop the rest of
    // redo.
    if (!isLocal()) {
        const VTimeEffectServices s = timeEffectServices();
        if (!s.loadEffect)
            noteMissing("loading an effect's key points");
        else if (!s.loadEffect(m_item, m_effectType, m_values))
            qCDebug(lcCmdImpl) << "file item" << m_item->guid() << "has no effect" << m_effectType
                               << "to take the key points";
    }
    // Stands outside the peer branch, so the notification also goes out when the key points could
    // not be loaded.
    if (m_effectType == kVolumeEffect)
        m_item->notifyChanged(0x20000);
}

}  // namespace Effect

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote Core::SetClockType::operationNote() const
{
    // Every type other than 0 is logged as the software clock, so 1 and 2 would give the same
    // line.
    return note(NoteGlobal, m_clockType == 0 ? noteText("内核时钟：硬件时钟") : noteText("内核时钟：软件时钟"));
}

VCMD::VOperationNote Effect::EffectOnOff::operationNote() const
{
    if (!m_item)
        return {};
    return note(NoteProgramFile, m_on ? noteText("%1 开启关键帧特效").arg(fileItemText(m_item))
                                      : noteText("%1 关闭关键帧特效").arg(fileItemText(m_item)));
}

VCMD::VOperationNote Effect::EffectUpdate::operationNote() const
{
    if (!m_item)
        return {};
    // The last argument differs per item and per effect type: the volume effect of an item gives
    // its guid followed by "/8".
    return note(NoteProgramFile, noteText("%1 修改关键帧").arg(fileItemText(m_item)),
                m_item->guid() + QLatin1Char('/') + QString::number(m_effectType));
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerEngineCommands()
{
    // A command class added to this area needs its own line here.
    registerCommand<Core::SetClockType>();
    registerCommand<Core::SetRenderBaseTime>();
    registerCommand<Effect::EffectOnOff>();
    registerCommand<Effect::EffectUpdate>();
}

}  // namespace CmdImpl
