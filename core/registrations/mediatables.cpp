/*
 * Keeps the media library's tables in function-local statics, so the first caller gets a finished
 * table even from another source file's start-up initialiser. The maker table pairs an ordered
 * list with an index from flag to list position, and its methods change both together. The icon
 * maps and the id list are read-only, while the maker table and the navigator's list are handed
 * out for callers to fill.
 */
#include "core/registrations/mediatables.h"

void VEntranceMakerTable::insert(int flag, Maker maker)
{
    // A known flag keeps its position: after inserting 0x2, 0x8 and 0x2 again, the list still
    // holds two entries and starts with 0x2, now with the later maker.
    auto it = m_index.constFind(flag);
    if (it != m_index.constEnd()) {
        m_entries[it.value()].second = std::move(maker);
        return;
    }
    // The size is read before the append, so it is the position the new entry is about to take.
    m_index.insert(flag, m_entries.size());
    m_entries.append({flag, std::move(maker)});
}

VEntranceMakerTable::Maker VEntranceMakerTable::value(int flag) const
{
    auto it = m_index.constFind(flag);
    // An unknown flag gives an empty std::function, which throws when called, so callers must test
    // the result or ask contains() first.
    return it == m_index.constEnd() ? Maker() : m_entries.at(it.value()).second;
}

void VEntranceMakerTable::clear()
{
    m_entries.clear();
    m_index.clear();
}

VEntranceMakerTable& entranceMakers()
{
    static VEntranceMakerTable table;
    return table;
}

const QMap<int, QString>& mediaTypeIcons()
{
    static const QMap<int, QString> table = [] {
        const QString prefix = QStringLiteral(":/mediaitem/Resources/mediaItem/");
        const QList<QPair<int, const char*>> rows{
            {0, "icon_sunhuaiwenjian.png"},       {0x2, "icon_mp3_bokong.png"},
            {0x8, "icon_jietusucaida.png"},       {0x10, "icon_txt_bokong.png"},
            {0x20, "iconDevOpenState.png"},       {0x40, "icon_ppt_bokong.png"},
            {0x80, "icon_webvideo_bokong.png"},   {0x100, "icon_zijiemu_bokong.png"},
            {0x400, "icon_bofangliebiaoda.png"},  {0x800, "icon_clockda2.png"},
            {0x2000, "icon_ppt_bokong.png"},      {0x8000, "icon_ppt_bokong.png"},
            {0x20000, "icon_zijiemu_bokong.png"}, {0x40000, "icon_countdownda.png"},
            {0x80000, "icon_tableda.png"},        {0x100000, "icon_weatherda.png"},
            {0x200000, "icon_clockda.png"},       {0x400000, "icon_countdownda2.png"},
            {0x800000, "iconNDIOpenState.png"},   {0x1000000, "icon_tools_choujiang.png"},
            {0x4000000, "icon_pingmu.png"},
        };
        QMap<int, QString> map;
        // Flag 0x40 becomes the prefix plus icon_ppt_bokong.png, an icon it shares with 0x2000 and
        // 0x8000. Flags such as 0x1 and 0x4 have no row, so value() gives an empty path for them.
        for (const auto& row : rows)
            map.insert(row.first, prefix + QLatin1String(row.second));
        return map;
    }();
    return table;
}

const QMap<int, QString>& endActionIcons()
{
    static const QMap<int, QString> table{
        {0, QStringLiteral(":/prePlanInfo/Resources/prePlanInfo/btn_zanting_nor.png")},
        {1, QStringLiteral(":/prePlanInfo/Resources/prePlanInfo/btn_zuihou_nor.png")},
        {2, QStringLiteral(":/prePlanInfo/Resources/prePlanInfo/btn_xiayige_nor.png")},
        {3, QStringLiteral(":/prePlanInfo/Resources/prePlanInfo/btn_tiaozhuan_nor.png")},
    };
    return table;
}

const QStringList& presetGuidList()
{
    static const QStringList list{
        "{28107D44-B4C4-40C3-AB6D-E8F9C96DFD2B}", "{D8A94ABA-F93E-4712-87DE-6F483B482AD2}",
        "{0056BBBA-2308-4B4D-B363-680AC827B3C9}", "{7618CDDB-0430-46FA-A713-03ABF05DBA0F}",
        "{A48179DC-DBC0-4EF7-9F39-95E97CEF4D65}", "{BFBC7971-FCFF-4D12-AB49-301C33C846EC}",
        "{D37021C4-D45C-4AC0-BD79-3B98916E6497}", "{7C08290E-6444-43E6-95A2-DBE25EA2CEA0}",
        "{59FCC642-8605-4120-8F9A-E750985324C5}", "{6794513F-7485-4067-A922-F6AC01DED534}",
        "{93009855-DD42-4BA7-BAC8-4969957FBCB5}", "{B7859F20-3179-4EC9-BB6A-3CC5DC11E319}",
        "{41B89421-B765-4381-ABC0-975E5F496FAC}", "{24DB241F-139D-490C-A255-DC646D3CE112}",
        "{E790ED65-4C97-46A3-B94E-320DC0DCC2CA}", "{DBDD3B34-171C-4C7C-A712-F23517F471F9}",
        "{CEDBC4AC-A4ED-47F9-9172-1D7AC516497B}", "{FF26C77D-C35A-4C30-A7E2-47DB46FB1E94}",
        "{8CE12869-1A73-4063-AB4E-AB222CA60576}", "{7B0D764D-CBE4-4B02-BCD6-41B351ECB518}",
    };
    return list;
}

QStringList& groupNaviIcons()
{
    static QStringList list;
    return list;
}

namespace {
// The comma expression calls each accessor only to force its table into being; one that an earlier
// initialiser already built is left as it is.
[[maybe_unused]] const bool mediaTablesBuilt =
    (entranceMakers(), mediaTypeIcons(), endActionIcons(), presetGuidList(), groupNaviIcons(), true);
}  // namespace
