/*
 * Makes new media items under an id fixed in advance. A network stream goes straight to the media
 * manager, while the generated kinds share one redo() that looks up a creation function by the
 * command's type id in a table guarded by a mutex. That table has to be filled before such a
 * command runs. runAddCommand() runs any of these commands and hands back the item that redo()
 * stored.
 */
#include "commands/mediaaddcommands.h"

#include "commands/operationnotes.h"
#include "media/httpmediaitem.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/subtitleinfo.h"

#include <QMap>
#include <QMutex>

namespace CmdImpl::Media {

namespace {

// Both are made on first use.
QMutex& addersMutex()
{
    // Being local to the function, the mutex and the map below exist as soon as they are asked
    // for, even by a registration that runs while other static objects are still being set up.
    static QMutex mutex;
    return mutex;
}

QMap<int, KindAdder>& adders()
{
    static QMap<int, KindAdder> map;
    return map;
}

}  // namespace

void registerKindAdder(int typeId, KindAdder adder)
{
    QMutexLocker locker(&addersMutex());
    adders().insert(typeId, std::move(adder));
}

KindAdder kindAdder(int typeId)
{
    QMutexLocker locker(&addersMutex());
    // Returns a copy, or an empty function for an unknown id. The lock ends with this call, so the
    // adder runs unlocked and may itself use the table; under the held, non-recursive mutex that
    // would deadlock.
    return adders().value(typeId);
}

VMediaItemBase* runAddCommand(const VCMD::CommandPtr& command)
{
    try {
        // The cast asks for exactly the type the commands here put into their result, a
        // VMediaItemBase pointer. A result that holds something else throws and is turned into
        // null; other exceptions pass through to the caller.
        return VCMD::runCommand(command).cast<VMediaItemBase*>();
    } catch (const Any::bad_cast_exception&) {
        return nullptr;
    }
}

// ---- AddNetLiveStream ------------------------------------------------------------

AddNetLiveStream::AddNetLiveStream(const QString& resourceId, VMediaGroup* group, const QString& address)
    : m_resourceId(resourceId), m_group(group), m_address(address)
{
    VDataPack::packArgs(m_arguments, resourceId, group, address);
    addTarget(m_group, 1);
}

AddNetLiveStream::AddNetLiveStream(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_resourceId);
    VDataPack::unpackArg<2>(m_arguments, m_address);
    addTarget(m_group, 1);
}

QString AddNetLiveStream::checkValues(const VDataPack& pack)
{
    const QString problem = streamUrlProblem(pack.arg(2).toString());
    // An empty text means accepted; a problem is prefixed with the argument it concerns.
    return problem.isEmpty() ? problem : QStringLiteral("argument 2: %1").arg(problem);
}

void AddNetLiveStream::redo()
{
    // Reset before the checks, so that a run stopped by them returns null and not the item of an
    // earlier run.
    m_created = nullptr;
    if (!m_group || !guidIsFree(Type, m_resourceId))
        return;
    m_created = VMediaManager::instance()->addHttpStream(m_resourceId, m_group, m_address);
}

// ---- generated kinds -------------------------------------------------------------

AddMediaWith2G::AddMediaWith2G(const QString& resourceId, VMediaGroup* group)
    : m_resourceId(resourceId), m_group(group)
{
    VDataPack::packArgs(m_arguments, resourceId, group);
    addTarget(m_group, 1);
}

AddMediaWith2G::AddMediaWith2G(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_resourceId);
    addTarget(m_group, 1);
}

void AddMediaWith2G::redo()
{
    m_created = nullptr;
    if (!m_group || !guidIsFree(typeId(), m_resourceId))
        return;
    // typeId() is virtual, so this one body serves every generated kind and finds the adder of the
    // class actually running.
    const KindAdder adder = kindAdder(typeId());
    if (!adder) {
        qCWarning(lcCmdImpl) << "command" << typeId() << ": this program makes no items of its kind;"
                             << m_resourceId << "not added";
        return;
    }
    // The whole pack goes along, so an adder can read what its kind carries from argument 2 on,
    // without this class knowing about it.
    m_created = adder(m_resourceId, m_group, m_arguments);
}

AddTimer::AddTimer(const QString& resourceId, VMediaGroup* group, bool countDown)
    : AddMediaWith2G(resourceId, group), m_countDown(countDown)
{
    // The base constructor has already packed arguments 0 and 1; this adds the flag behind them.
    VDataPack::packArg<2>(m_arguments, countDown);
}

AddTimer::AddTimer(VDataPack pack) : AddMediaWith2G(std::move(pack))
{
    VDataPack::unpackArg<2>(m_arguments, m_countDown);
}

AddSubtitle::AddSubtitle(const QString& resourceId, VMediaGroup* group, const VDataPack& properties)
    : AddMediaWith2G(resourceId, group)
{
    // Invalid properties leave argument 2 out altogether, which layout() allows and checkValues()
    // accepts.
    if (properties.isValid())
        VDataPack::packArg<2>(m_arguments, properties);
}

// The properties are not unpacked into a member: they stay in m_arguments, where the adder gets
// them.
AddSubtitle::AddSubtitle(VDataPack pack) : AddMediaWith2G(std::move(pack)) {}

QString AddSubtitle::checkValues(const VDataPack& pack)
{
    if (!pack.hasAttribute(PackArgs::key(2)))
        return {};
    VDataPack settings;
    VDataPack::unpackArg<2>(pack, settings);
    const QString problem = subtitleSettingsProblem(settings);
    return problem.isEmpty() ? problem : QStringLiteral("argument 2: %1").arg(problem);
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerMediaAddCommands()
{
    registerCommand<AddNetLiveStream>();
    registerCommand<AddTable>();
    registerCommand<AddNumClock>();
    registerCommand<AddSimClock>();
    registerCommand<AddTimer>();
    registerCommand<AddLottery>();
    registerCommand<AddSubtitle>();
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote AddNetLiveStream::operationNote() const
{
    if (!m_created)
        return {};
    return note(NoteMedia, noteText("添加网络媒体：%1").arg(addressText(m_address)));
}

VCMD::VOperationNote AddMediaWith2G::operationNote() const
{
    // m_created is null when nothing was made, so addedNote() has to cope with that.
    return addedNote(m_created);
}

}  // namespace CmdImpl::Media
