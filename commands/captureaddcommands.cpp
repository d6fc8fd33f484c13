/*
 * Adds capture devices, NDI sources and screen captures to a media group by way of commands. An
 * issuer's constructor packs the arguments, the pack constructor reads them back by position, and
 * both lead to the same redo(). That forgets the earlier result, checks the group and the resource
 * id, and has the media manager make the item, on which result() and operationNote() then report.
 * A peer's pack can be rebuilt as one of these commands once registerCaptureAddCommands() has run.
 */
#include "commands/captureaddcommands.h"

#include "commands/operationnotes.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/ndimediaitem.h"

namespace CmdImpl::Media {

// ---- AddCapDev ------------------------------------------------------------------

AddCapDev::AddCapDev(const QString& resourceId, const QString& groupGuid, int deviceIndex, const QString& option,
                     const QString& settings)
    : m_resourceId(resourceId), m_groupGuid(groupGuid), m_deviceIndex(deviceIndex), m_option(option),
      m_settings(settings)
{
    VDataPack::packArgs(m_arguments, resourceId, groupGuid, deviceIndex, option, settings);
}

AddCapDev::AddCapDev(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArgs(m_arguments, m_resourceId, m_groupGuid, m_deviceIndex, m_option, m_settings);
}

void AddCapDev::redo()
{
    qCDebug(lcCmdImpl) << "AddCapDev::redo";
    m_created = nullptr;
    if (!guidIsFree(Type, m_resourceId))
        return;
    // The group is looked up by guid at each run, not held as a pointer as in the other two
    // commands, so it may appear or go between building the command and running it.
    VMediaGroup* group = VMediaManager::instance()->findGroup(m_groupGuid);
    if (!group) {
        qCWarning(lcCmdImpl) << "AddCapDev: no group" << m_groupGuid;
        return;
    }
    // The device is the one at the index of this host's device list; the
    // option text only ever reaches the device input's options.
    m_created = VMediaManager::instance()->addCaptureDevice(m_resourceId, group, m_deviceIndex, m_option, m_settings);
}

Any AddCapDev::result() const
{
    // Goes out as void*, unlike the pointer of AddScreenShots::result(), so whoever reads it has
    // to ask for that type.
    return Any(static_cast<void*>(m_created));
}

// ---- AddNDI ------------------------------------------------------------------------

AddNDI::AddNDI(const QString& resourceId, VMediaGroup* group, const st_NDIConnectDataStru& source)
    : m_resourceId(resourceId), m_group(group), m_source(source)
{
    // A null group is packed as the null guid, so that position 1, which the layout requires, is
    // filled and the source stays at position 2.
    VDataPack::packArgs(m_arguments, resourceId, group ? group->guid() : QString(kNullObjectGuid), source);
    addTarget(m_group, 1);
}

AddNDI::AddNDI(VDataPack pack) : VCommand(std::move(pack))
{
    // Argument 1 is not read here: the group is left to addTarget(), which gets the member and the
    // position of its guid.
    VDataPack::unpackArg<0>(m_arguments, m_resourceId);
    VDataPack::unpackArg<2>(m_arguments, m_source);
    addTarget(m_group, 1);
}

void AddNDI::redo()
{
    m_created = nullptr;
    if (!m_group || !guidIsFree(Type, m_resourceId))
        return;
    m_created = VMediaManager::instance()->addNdiSource(m_resourceId, m_group, ndiSourceText(m_source));
    // The shown name is given in a second step, as there is nothing to rename when no item was
    // made.
    if (m_created)
        m_created->rename(m_source.uiName, true);
}

Any AddNDI::result() const
{
    return Any(m_created != nullptr);
}

// ---- AddScreenShots --------------------------------------------------------------

AddScreenShots::AddScreenShots(const QString& resourceId, VMediaGroup* group, const QString& source)
    : m_resourceId(resourceId), m_group(group), m_source(source)
{
    VDataPack::packArgs(m_arguments, resourceId, group ? group->guid() : QString(kNullObjectGuid), source);
    addTarget(m_group, 1);
}

AddScreenShots::AddScreenShots(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<0>(m_arguments, m_resourceId);
    VDataPack::unpackArg<2>(m_arguments, m_source);
    addTarget(m_group, 1);
}

void AddScreenShots::redo()
{
    m_created = nullptr;
    if (!m_group || !guidIsFree(Type, m_resourceId))
        return;
    m_created = VMediaManager::instance()->addScreenShot(m_resourceId, m_group, m_source);
}

Any AddScreenShots::result() const
{
    return Any(m_created);
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerCaptureAddCommands()
{
    registerCommand<AddCapDev>();
    registerCommand<AddNDI>();
    registerCommand<AddScreenShots>();
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote AddCapDev::operationNote() const
{
    return addedNote(m_created);
}

VCMD::VOperationNote AddNDI::operationNote() const
{
    return addedNote(m_created);
}

VCMD::VOperationNote AddScreenShots::operationNote() const
{
    return addedNote(m_created);
}

}  // namespace CmdImpl::Media
