#pragma once
// The table's commands: new table data for a table item (peers replay it for
// the same item), and the table's tool tile, which adds a table through
// AddTable.

#include "commands/commandpattern.h"

#include <QByteArray>

class VTableMediaItem;

namespace CmdImpl::Media {

// New table data (argument 1: the bytes of a table file) for a table item
// (argument 0). Data the item cannot read leaves its table as it was.
class TableSetting final : public VCommand
{
public:
    enum { Type = 229 };
    TableSetting(VTableMediaItem* item, const QByteArray& data);
    explicit TableSetting(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Bytes}}; }
    // Refuses table data larger than a table item takes.
    static QString checkValues(const VDataPack& pack);
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

    const QByteArray& tableData() const { return m_data; }

private:
    VTableMediaItem* m_item = nullptr;
    QByteArray m_data;
};

// Makes the table's tool tile run AddTable.
void installTableCommands();

}  // namespace CmdImpl::Media
