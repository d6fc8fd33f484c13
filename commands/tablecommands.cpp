/*
 * Gives table items new table data through a command and lets the table's tool tile add tables. A
 * local change packs the item and the bytes as arguments; a peer rebuilds the command from that
 * pack, and both end in the same redo. Adding takes two registrations: the tile runs AddTable, and
 * the adder stored under AddTable's type makes the item.
 */
#include "commands/tablecommands.h"

#include "commands/commandsinstall.h"
#include "commands/mediaaddcommands.h"
#include "commands/operationnotes.h"
#include "media/mediamanager.h"
#include "media/table/tablemediaitem.h"

namespace CmdImpl::Media {

TableSetting::TableSetting(VTableMediaItem* item, const QByteArray& data) : m_item(item), m_data(data)
{
    // The order must match layout(): the peer constructor and checkValues both read the bytes at
    // index 1.
    VDataPack::packArgs(m_arguments, static_cast<VMediaItemBase*>(item), data);
    addRequiredTarget(m_item, 0);
}

TableSetting::TableSetting(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<1>(m_arguments, m_data);
    // m_item is still null here, and redo dereferences it unchecked, so the target must be
    // resolved from argument 0 before the command runs.
    addRequiredTarget(m_item, 0);
}

// An empty result means accepted; data of exactly kMaxTableDataBytes still passes.
QString TableSetting::checkValues(const VDataPack& pack)
{
    const qsizetype size = pack.attribute(PackArgs::key(1)).toByteArray().size();
    if (size > VTableMediaItem::kMaxTableDataBytes)
        return QStringLiteral("argument 1: %1 bytes of table data, more than the %2 a table takes")
            .arg(size)
            .arg(VTableMediaItem::kMaxTableDataBytes);
    return {};
}

void TableSetting::redo()
{
    m_item->setTableData(m_data);
}

// ---- the operation log's lines -----------------------------------------------------

VCMD::VOperationNote TableSetting::operationNote() const
{
    return note(NoteMedia, noteText("修改表格：%1").arg(mediaText(m_item)));
}

void installTableCommands()
{
    VMediaManager::registerEntranceCommand(VTableMediaItem::kMediaType, [](const QString& id, VMediaGroup* group) {
        return runAddCommand(std::make_shared<AddTable>(id, group));
    });
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerTableCommands()
{
    registerCommand<TableSetting>();
}

void registerTableAdder()
{
    // What AddTable makes, here and on every peer that replays it.
    registerKindAdder(AddTable::Type, [](const QString& id, VMediaGroup* group, const VDataPack&) {
        // The pack goes unused because a new table needs only its id and group; contents come
        // later through TableSetting.
        return VMediaManager::instance()->addTable(id, group);
    });
}

}  // namespace CmdImpl::Media
