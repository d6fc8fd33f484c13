/*
 * Adds digital clocks, analogue clocks and timers to a media group. The base class packs or
 * unpacks the resource id and group that the kinds share, and each redo() checks both before it
 * asks the media manager for its own kind of item.
 */
#include "commands/clockaddcommands.h"

#include "media/mediagroup.h"
#include "media/mediamanager.h"

namespace CmdImpl::Media {

// ---- adding ----------------------------------------------------------------------

AddClockKind::AddClockKind(const QString& resourceId, VMediaGroup* group) : m_resourceId(resourceId), m_group(group)
{
    VDataPack::packArgs(m_arguments, resourceId, group);
    addTarget(m_group, 1);
}

AddClockKind::AddClockKind(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_resourceId);
    addTarget(m_group, 1);
}

void AddNumClock::redo()
{
    // Cleared first, so that a refused run reports null and not the item of an earlier run.
    m_created = nullptr;
    if (m_group && guidIsFree(Type, m_resourceId))
        m_created = VMediaManager::instance()->addNumClock(m_resourceId, m_group);
}

void AddSimClock::redo()
{
    m_created = nullptr;
    if (m_group && guidIsFree(Type, m_resourceId))
        m_created = VMediaManager::instance()->addSimClock(m_resourceId, m_group);
}

AddTimer::AddTimer(const QString& resourceId, VMediaGroup* group, bool countDown)
    : AddClockKind(resourceId, group), m_countDown(countDown)
{
    // The base constructor has already packed arguments 0 and 1; the flag has to stay at position
    // 2, where the pack constructor and the timer's kind adder read it.
    VDataPack::packArg<2>(m_arguments, countDown);
}

AddTimer::AddTimer(VDataPack pack) : AddClockKind(std::move(pack))
{
    VDataPack::unpackArg<2>(m_arguments, m_countDown);
}

void AddTimer::redo()
{
    m_created = nullptr;
    if (m_group && guidIsFree(Type, m_resourceId))
        m_created = VMediaManager::instance()->addCountDown(m_resourceId, m_group, m_countDown);
}

namespace {

CMDIMPL_REGISTER(AddNumClock);
CMDIMPL_REGISTER(AddSimClock);
CMDIMPL_REGISTER(AddTimer);

}  // namespace

}  // namespace CmdImpl::Media
