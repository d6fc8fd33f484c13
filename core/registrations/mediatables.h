#pragma once
// Fixed ids and small tables of the media library, built before the main
// function: the ids of the built-in media groups, the tool-entry makers (filled
// once by an init function of the start-up registry), the icon of every media
// kind, the icons of the end-of-play actions, the preset ids of split parts and
// the icon list of the group navigator. Each is reached through a function so
// that start-up code in any source file finds it built.

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class VMediaGroup;

// The five built-in groups every project has, and two ids with a meaning of their own.
static const QString kMaterialGroupGuid = QStringLiteral("{13FA3D83-99D2-4018-9EED-F26F5166D1D8}");
static const QString kToolGroupGuid = QStringLiteral("{2B787421-AFE7-4C58-9A87-EEAED40DC67A}");
static const QString kPlayListGroupGuid = QStringLiteral("{2B3BD739-8CF2-4ECE-B100-09C00A17B626}");
static const QString kPrePlanGroupGuid = QStringLiteral("{1C0F9045-89FA-47A6-99A7-2A16C0803FBB}");
static const QString kEffectGroupGuid = QStringLiteral("{72209E4C-1A51-44B9-8CB3-DA4309D135FE}");
static const QString kSplitMediaGroupGuid = QStringLiteral("{SPLITMEDIA_GROUP_ID}");
static const QString kVirtualMediaGroupGuid = QStringLiteral("{VIRTUALMEDIA_GROUP_ID}");

// Tool-entry makers in insertion order, with an index by media-type flag. A
// maker adds the tile of its kind to the group it is given.
class VEntranceMakerTable
{
public:
    using Maker = std::function<void(VMediaGroup*)>;
    // A flag already present keeps its place and takes the new maker.
    void insert(int flag, Maker maker);
    bool contains(int flag) const { return m_index.contains(flag); }
    Maker value(int flag) const;
    int size() const { return m_entries.size(); }
    void clear();
    const QList<QPair<int, Maker>>& entries() const { return m_entries; }

private:
    QList<QPair<int, Maker>> m_entries;
    QMap<int, int> m_index;
};
VEntranceMakerTable& entranceMakers();

// Media-type flag -> resource path of the kind's icon (21 rows).
const QMap<int, QString>& mediaTypeIcons();
// End-of-play action id (0..3) -> button icon path.
const QMap<int, QString>& endActionIcons();
// The 20 fixed ids that the parts of a split item take, in order.
const QStringList& presetGuidList();
// Filled and read by the group navigator; empty before it runs.
QStringList& groupNaviIcons();
