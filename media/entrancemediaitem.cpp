/*
 * Fills the table of tool tiles and builds the tile items. Registration only stores one closure
 * per kind. When a closure is called with a group, it fills a description and hands it to the
 * media manager along with that group.
 */
#include "media/entrancemediaitem.h"

#include "core/registrations/mediatables.h"
#include "media/mediamanager.h"

#include <QCoreApplication>

VEntranceMeidaItem::VEntranceMeidaItem(const QString& guid, const VEntranceDescription& description)
    : VMediaItemBase(kMediaType, guid, description.name), m_description(description)
{
    m_mimeType = QStringLiteral("vmedia/entrance");
    m_iconPath = description.iconPath;
    // A kind that is not in this map gets an invalid default QColor.
    static const QMap<int, QColor> colours{
        {16, QColor(11, 195, 117)},        {2048, QColor(118, 188, 177)},   {0x40000, QColor(150, 100, 100)},
        {0x80000, QColor(122, 122, 244)},  {0x100000, QColor(162, 113, 170)}, {0x200000, QColor(161, 153, 122)},
        {0x400000, QColor(74, 111, 111)}, {0x1000000, QColor(95, 133, 198)},
    };
    m_kindColor = colours.value(description.kind);
}

namespace {

VEntranceMakerTable::Maker tileMaker(const char* name, int kind, const char* icon)
{
    // The closure keeps the bare pointers, so name and icon must outlive the table, as string
    // literals do. The name is translated on each call, so the language loaded at that moment
    // counts.
    return [name, kind, icon](VMediaGroup* group) {
        VEntranceDescription description;
        description.name = QCoreApplication::translate("VEntranceMeidaItem", name);
        description.kind = kind;
        description.iconPath = QString::fromLatin1(icon);
        VMediaManager::instance()->addEntrance(description, group);
    };
}

}  // namespace

void registerToolTiles()
{
    VEntranceMakerTable& table = entranceMakers();
    table.clear();
    // The kind is given twice, as table key and for the description, and both must agree.
    table.insert(16, tileMaker("字幕", 16, ":/mediaitem/Resources/mediaItem/icon_txt.png"));
    table.insert(2048, tileMaker("数字时钟", 2048, ":/mediaitem/Resources/mediaItem/icon_clock2.png"));
    table.insert(0x200000, tileMaker("模拟时钟", 0x200000, ":/mediaitem/Resources/mediaItem/icon_clock.png"));
    table.insert(0x80000, tileMaker("表格", 0x80000, ":/mediaitem/Resources/mediaItem/icon_table.png"));
    table.insert(0x400000, tileMaker("正计时", 0x400000, ":/mediaitem/Resources/mediaItem/icon_countdown2.png"));
    table.insert(0x40000, tileMaker("倒计时", 0x40000, ":/mediaitem/Resources/mediaItem/icon_countdown.png"));
    table.insert(0x100000, tileMaker("天气", 0x100000, ":/mediaitem/Resources/mediaItem/icon_weather.png"));
    table.insert(0x1000000, tileMaker("抽奖", 0x1000000, ":/mediaitem/Resources/mediaItem/icon_goods.png"));
}

