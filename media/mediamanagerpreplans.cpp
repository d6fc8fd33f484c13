// The media manager's preplans: creating and loading them, their order, the
// current and pending marks, the main-key-visual keys Alt+1..Alt+3 and the
// still pictures of the main-KV group.

#include "media/mediamanager.h"

#include "core/appfolders.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/fixedids.h"
#include "core/shortcutservice.h"
#include "media/preplanmediaitem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace {

// The position here is the slot number used by m_mainKvShortcuts and by a preplan's
// kvShortcutIndex(): slot 0 is Alt+1, slot 2 is Alt+3. The loops below use the literal 3, so a new
// key means changing them too.
const char* const kMainKvKeys[3] = {"Alt+1", "Alt+2", "Alt+3"};

// The node kind must be tested before the static_cast, which is valid only for item nodes. The
// qobject_cast then turns other media kinds into null.
VPrePlanMediaItem* asPrePlan(VMediaListNodeItem* node)
{
    if (!node || node->nodeKind() != VMediaListNodeItem::ItemNode)
        return nullptr;
    return qobject_cast<VPrePlanMediaItem*>(static_cast<VMediaItemBase*>(node));
}

// Direct children only, in node order. A null group gives an empty list, so callers can pass the
// result of getMediaGroup() unchecked.
QList<VMediaGroup*> subGroupsOf(VMediaGroup* group)
{
    QList<VMediaGroup*> groups;
    if (group)
        for (VMediaListNodeItem* node : group->nodes())
            if (node->nodeKind() == VMediaListNodeItem::GroupNode)
                groups.append(static_cast<VMediaGroup*>(node));
    return groups;
}

}  // namespace

// ---- creation -----------------------------------------------------------------------

VPrePlanMediaItem* VMediaManager::addPrePlan(const QString& resourceId, const QList<VProgramItem*>& programs,
                                             const QString& name, int index, int kvType, bool store)
{
    // The list entry names the sub-group; the list may be ordered otherwise
    // than the preplan group's children.
    const QStringList names = prePlanGroupNames();
    // Stays null for an index outside the list as well as for a name without a matching sub-group;
    // both are refused below before a preplan is created.
    VMediaGroup* subGroup = nullptr;
    if (index >= 0 && index < names.size())
        for (VMediaGroup* group : subGroupsOf(getMediaGroup(8)))
            if (group->name() == names.at(index)) {
                subGroup = group;
                break;
            }
    if (!subGroup) {
        qWarning().noquote() << "VMediaManager::addPrePlan: no preplan group at" << index << "for" << name;
        return nullptr;
    }
    auto* preplan = new VPrePlanMediaItem(resourceId, name, programs, kvType, store);
    subGroup->addNode(preplan);
    preplan->setPlanGroup(names.at(index));
    preplan->initialize();
    registerItem(preplan);
    announce(preplan);
    // A new main-KV preplan takes the first free key. A slot counts as free when it is empty or
    // its preplan has left the library: with slot 0 held and slot 1 empty, the preplan gets slot
    // 1, Alt+2. When all three are held it gets none.
    if (kvType == VPrePlanMediaItem::KvMain || kvType == VPrePlanMediaItem::KvMainStill) {
        for (int key = 0; key < 3; ++key) {
            VPrePlanMediaItem* bound = m_mainKvShortcuts[key];
            if (!bound || !contains(bound)) {
                bindMainKvShortcut(key, preplan);
                break;
            }
        }
    }
    return preplan;
}

// Every refusal comes before the preplan is constructed, so a bad record leaves the library and
// the keys as they were.
VPrePlanMediaItem* VMediaManager::loadPrePlan(VMediaGroup* subGroup, const st_PreplanMediaStru& record)
{
    if (!subGroup) {
        qWarning().noquote() << "VMediaManager::loadPrePlan: no group for the preplan" << record.name;
        return nullptr;
    }
    const QString problem = VPrePlanMediaItem::validateContent(record.content);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "VMediaManager::loadPrePlan: the preplan" << record.name << "is not opened:"
                             << problem;
        return nullptr;
    }
    // A record without an id gets a new one; a record whose id is in use is refused instead of
    // replacing the item that holds it.
    const QString id = record.resourceid.isEmpty() ? VSafeObjectRegistry::createGuid() : record.resourceid;
    if (getMediaItem(id)) {
        qWarning().noquote() << "VMediaManager::loadPrePlan: the preplan" << record.name
                             << "is not opened: its id" << id << "is taken by another item";
        return nullptr;
    }
    auto* preplan = new VPrePlanMediaItem(id, record.content.clone(), record.name, record.kvtype);
    preplan->setPlanGroup(record.planGroup);
    if (!record.path.isEmpty())
        preplan->setPath(record.path);
    subGroup->addNode(preplan);
    // A stored index outside 0..2 grants no key. If two records name the same key, the one loaded
    // later takes it over.
    bindMainKvShortcut(record.kvshortcut, preplan);
    preplan->initialize();
    preplan->setUsingState(record.isusing);
    // isusing is a set of bits: only the OutputPreOpened bit decides this flag, while any nonzero
    // value makes the preplan the current one below. Among several such records the last one
    // loaded stays current.
    preplan->setPreOpened(record.isusing & VPrePlanMediaItem::OutputPreOpened);
    preplan->applyShortcut(record.shortcut);
    if (record.isusing != 0)
        m_currentPrePlan = preplan;
    registerItem(preplan);
    announce(preplan);
    return preplan;
}

// ---- order -------------------------------------------------------------------------------

QStringList VMediaManager::prePlanGroupNames() const
{
    // Asked anew on each call, so a change in the installed list shows up at once.
    if (const auto names = prePlanServices().groupNames)
        return names();
    static std::once_flag logged;
    // Logged once per run, because this function is called again and again by the lookups below.
    std::call_once(logged, [] { qWarning() << "VMediaManager: no preplan-group list installed; no preplan groups"; });
    return {};
}

// Names in the order of the library tree, whereas prePlanGroupNames() gives the order of the
// installed list.
QStringList VMediaManager::libraryPrePlanGroupNames() const
{
    QStringList names;
    for (VMediaGroup* group : subGroupsOf(getMediaGroup(8)))
        names.append(group->name());
    return names;
}

QString VMediaManager::mainKvGroupName()
{
    // Translated as the preplan-group list's own text.
    return QCoreApplication::translate("VPrePlanGroupWidget", "主KV");
}

// The map is sorted by name, not by display order; orderedPrePlans() restores that.
QMap<QString, QList<VPrePlanMediaItem*>> VMediaManager::prePlansByGroup() const
{
    QMap<QString, QList<VPrePlanMediaItem*>> map;
    for (VMediaGroup* group : subGroupsOf(getMediaGroup(8))) {
        // operator[] creates the entry, so a group without preplans still appears, with an empty
        // list.
        QList<VPrePlanMediaItem*>& list = map[group->name()];
        for (VMediaListNodeItem* node : group->nodes())
            if (VPrePlanMediaItem* preplan = asPrePlan(node))
                list.append(preplan);
    }
    return map;
}

// Follows the installed name list: a listed name without a library group is skipped, and a library
// group that is not listed is left out. Group "A" with preplans "x" and "y" gives "A-x", then
// "A-y".
QVector<QPair<QString, VPrePlanMediaItem*>> VMediaManager::orderedPrePlans() const
{
    QVector<QPair<QString, VPrePlanMediaItem*>> ordered;
    const auto map = prePlansByGroup();
    for (const QString& name : prePlanGroupNames()) {
        auto it = map.find(name);
        if (it == map.end())
            continue;
        for (VPrePlanMediaItem* preplan : it.value())
            ordered.append({name + QLatin1Char('-') + preplan->record().name, preplan});
    }
    return ordered;
}

// The preplan after the current one, provided both are in the same group. With "A-x", "A-y", "B-z"
// in order, current "A-x" gives "A-y", while "A-y" gives null because "A" differs from "B". Null
// also when there is no current preplan or it has left the library.
VPrePlanMediaItem* VMediaManager::nextMainKv() const
{
    VPrePlanMediaItem* current = m_currentPrePlan;
    if (!current || !contains(current))
        return nullptr;
    const auto ordered = orderedPrePlans();
    int c = 0;
    for (int i = 0; i < ordered.size(); ++i)
        if (ordered.at(i).second == current)
            c = i;
    if (c + 1 < ordered.size() &&
        ordered.at(c).first.section(QLatin1Char('-'), 0, 0) == ordered.at(c + 1).first.section(QLatin1Char('-'), 0, 0))
        return ordered.at(c + 1).second;
    return nullptr;
}

// ---- marks --------------------------------------------------------------------------------

VPrePlanMediaItem* VMediaManager::currentPrePlan() const
{
    return m_currentPrePlan;
}

VPrePlanMediaItem* VMediaManager::pendingPrePlan() const
{
    return m_pendingPrePlan;
}

// Only an ordinary preplan moves the mark; null, another media kind or a main-KV preplan leaves it
// where it was. The message is posted in either case.
void VMediaManager::setCurrentPrePlan(VMediaItemBase* item)
{
    auto* preplan = qobject_cast<VPrePlanMediaItem*>(item);
    if (preplan && preplan->kvType() == VPrePlanMediaItem::KvOrdinary)
        m_currentPrePlan = preplan;
    VMsgEngine::instance()->postMessage(MsgId::PreplanMarksChanged, false);
}

// Anything but an ordinary preplan raises m_noPendingPrePlan and leaves m_pendingPrePlan
// untouched: pendingPrePlan() still returns the earlier preplan, but commitPendingPrePlan() does
// nothing until a new one is set.
void VMediaManager::setPendingPrePlan(VMediaItemBase* item)
{
    auto* preplan = qobject_cast<VPrePlanMediaItem*>(item);
    if (preplan && preplan->kvType() == VPrePlanMediaItem::KvOrdinary) {
        m_pendingPrePlan = preplan;
        m_noPendingPrePlan = false;
    } else {
        m_noPendingPrePlan = true;
    }
    VMsgEngine::instance()->postMessage(MsgId::PreplanMarksChanged, false);
}

// Makes the pending preplan the current one. The pending mark itself is not cleared here.
void VMediaManager::commitPendingPrePlan()
{
    if (m_noPendingPrePlan)
        return;
    VPrePlanMediaItem* pending = m_pendingPrePlan;
    if (!pending || !contains(pending))
        return;
    // The old current preplan loses its pre-opened flag before the new one gets it. If both are
    // the same preplan, this order leaves the flag set.
    if (VPrePlanMediaItem* current = m_currentPrePlan; current && contains(current))
        current->setPreOpened(false);
    // Tested again because setPrePlanKvType() can change the kind after the preplan was marked
    // pending.
    if (pending->kvType() == VPrePlanMediaItem::KvOrdinary) {
        m_currentPrePlan = pending;
        pending->setPreOpened(true);
        VMsgEngine::instance()->postMessage(MsgId::PreplanMarksChanged, false);
    }
}

// Drops the marks only. A key slot is not touched here: mainKvShortcutTriggered() and
// prePlanForShortcut() empty it when they find that its preplan has left the library.
void VMediaManager::forgetPrePlan(VMediaItemBase* item)
{
    if (!item)
        return;
    if (static_cast<VMediaItemBase*>(m_currentPrePlan.data()) == item)
        m_currentPrePlan = nullptr;
    if (static_cast<VMediaItemBase*>(m_pendingPrePlan.data()) == item)
        m_pendingPrePlan = nullptr;
}

// ---- main-KV keys ------------------------------------------------------------------------

QString VMediaManager::mainKvShortcutText(int index)
{
    // The empty text for an index outside 0..2 doubles as the range check: callers test it before
    // they index m_mainKvShortcuts.
    return index >= 0 && index < 3 ? QString::fromLatin1(kMainKvKeys[index]) : QString();
}

// Exact, case-sensitive match: "Alt+2" gives 1, "alt+2" gives -1.
int VMediaManager::mainKvShortcutIndex(const QString& text)
{
    for (int i = 0; i < 3; ++i)
        if (text == QLatin1String(kMainKvKeys[i]))
            return i;
    return -1;
}

// Keeps the slot table and each preplan's own index in step, so that a key has one holder and a
// preplan one key. If a preplan in slot 0 is bound to 2, slot 0 is emptied, the former holder of
// slot 2 is set to -1, and the preplan records 2.
void VMediaManager::bindMainKvShortcut(int index, VPrePlanMediaItem* preplan)
{
    if (!preplan)
        return;
    const QString text = mainKvShortcutText(index);
    const int held = preplan->kvShortcutIndex();
    // An index outside 0..2 asks to unbind: the preplan gives up its slot if it holds one.
    if (text.isEmpty()) {
        if (!mainKvShortcutText(held).isEmpty()) {
            m_mainKvShortcuts[held] = nullptr;
            preplan->setKvShortcut(-1);
        }
    } else {
        // The preplan's old slot is emptied first. On rebinding to the same index, previous is
        // then null and nothing is reset.
        if (!mainKvShortcutText(held).isEmpty())
            m_mainKvShortcuts[held] = nullptr;
        VPrePlanMediaItem* previous = m_mainKvShortcuts[index];
        m_mainKvShortcuts[index] = preplan;
        // The former holder is touched only while the library still contains it.
        if (previous && previous != preplan && contains(previous))
            previous->setKvShortcut(-1);
        preplan->setKvShortcut(index);
        const VShortcutServices& keys = shortcutServices();
        if (keys.add) {
            // An earlier registration of this key text is removed before the new one is added.
            if (keys.remove)
                keys.remove(text);
            // The callback captures the slot number, not the preplan, so a key press acts on
            // whichever preplan holds the slot at that moment.
            keys.add(text, text, [this, index] { mainKvShortcutTriggered(index); }, true);
        } else {
            qWarning().noquote() << "VMediaManager: no shortcut manager installed for" << text;
        }
    }
    VMsgEngine::instance()->postMessage(MsgId::PreplanShortcutsChanged, true);
}

void VMediaManager::mainKvShortcutTriggered(int index)
{
    const QString text = mainKvShortcutText(index);
    if (text.isEmpty())
        return;
    VPrePlanMediaItem* preplan = m_mainKvShortcuts[index];
    if (!preplan) {
        m_mainKvShortcuts[index] = nullptr;
        return;
    }
    // The preplan left the library while holding the key; the slot is emptied so that addPrePlan()
    // can give it out again.
    if (!contains(preplan)) {
        m_mainKvShortcuts[index] = nullptr;
        return;
    }
    const VPrePlanServices s = prePlanServices();
    if (s.switchPrePlan)
        s.switchPrePlan(preplan, false, false);
    else
        qWarning().noquote() << "VMediaManager: no preplan switch installed for" << text;
}

// Gives null for a text that is not one of the three keys. A slot whose preplan has left the
// library is emptied on the way.
VPrePlanMediaItem* VMediaManager::prePlanForShortcut(const QString& text)
{
    const int index = mainKvShortcutIndex(text);
    if (index < 0)
        return nullptr;
    VPrePlanMediaItem* preplan = m_mainKvShortcuts[index];
    if (preplan && contains(preplan))
        return preplan;
    m_mainKvShortcuts[index] = nullptr;
    return nullptr;
}

// Empties the slots, unregisters the keys and resets the marks. The preplans' own key indexes are
// not changed, and no message is posted.
void VMediaManager::clearMainKvShortcuts()
{
    const VShortcutServices& keys = shortcutServices();
    for (int i = 0; i < 3; ++i) {
        m_mainKvShortcuts[i] = nullptr;
        if (keys.remove)
            keys.remove(mainKvShortcutText(i));
    }
    m_currentPrePlan = nullptr;
    m_pendingPrePlan = nullptr;
    m_noPendingPrePlan = false;
}

// ---- stored programs ------------------------------------------------------------------------

bool VMediaManager::setPrePlanKvType(VPrePlanMediaItem* preplan, int kind, bool store, VProgramItem* program)
{
    // A kind outside the range from KvOrdinary to KvMainStill is refused before the preplan is
    // changed.
    if (!preplan || kind < VPrePlanMediaItem::KvOrdinary || kind > VPrePlanMediaItem::KvMainStill)
        return false;
    preplan->setKvType(kind);
    storePrePlanPrograms(preplan, store, program);
    return true;
}

// Moves preplans out of the group that holds prePlan. Entries that are null, gone from the library
// or not removable from that source group are skipped, so true means both groups were found, not
// that each preplan moved.
bool VMediaManager::movePrePlansToGroup(VPrePlanMediaItem* prePlan, const QList<VPrePlanMediaItem*>& moved,
                                        const QString& groupName)
{
    if (!prePlan || !prePlanGroupNames().contains(groupName))
        return false;
    VMediaGroup* source = prePlan->group();
    VMediaGroup* target = nullptr;
    for (VMediaGroup* group : subGroupsOf(getMediaGroup(8)))
        if (group->name() == groupName) {
            target = group;
            break;
        }
    if (!source || !target)
        return false;
    for (VPrePlanMediaItem* preplan : moved) {
        // removeNode() must succeed before addNode(), otherwise the preplan would be listed in two
        // groups.
        if (!preplan || !contains(preplan) || !source->removeNode(preplan))
            continue;
        target->addNode(preplan);
        preplan->setPlanGroup(groupName);
    }
    return true;
}

bool VMediaManager::storePrePlanPrograms(VPrePlanMediaItem* preplan, bool store, VProgramItem* program)
{
    if (!preplan)
        return true;
    // Without a given program, the one that is current for the RealMode setting is stored.
    if (!program) {
        const VPrePlanServices s = prePlanServices();
        if (s.currentProgram)
            program = s.currentProgram(VConfiger::instance()->getBool(QStringLiteral("RealMode")));
        else
            qWarning() << "VMediaManager::storePrePlanPrograms: no program model installed";
    }
    // A null entry stores nothing: the preplan keeps what it held.
    preplan->storePrograms(QList<VProgramItem*>{program}, store);
    return true;
}

// ---- main-KV pictures -------------------------------------------------------------------------

VMediaGroup* VMediaManager::mainKvGroup()
{
    VMediaGroup* media = getMediaGroup(1);
    if (!media) {
        qWarning() << "VMediaManager::mainKvGroup: the library has no media group";
        return nullptr;
    }
    // The group is looked up by its translated name, not by its id.
    const QString name = tr("主KV2019214");
    for (VMediaGroup* group : subGroupsOf(media))
        if (group->name() == name) {
            // A group found by name may carry another id; it is given the fixed one, so both ways
            // out of this function use kImageGroupGuid.
            if (group->guid() != kImageGroupGuid)
                group->setGuid(kImageGroupGuid);
            return group;
        }
    return addGroup(kImageGroupGuid, name, media->type(), media, 0, false, false);
}

// Path separators, control and format characters and line breaks each become "_", which keeps the
// media name a single file name part. "a/b.mp4" with guid G gives "KV[a_b.mp4]G.jpg"; the guid
// keeps two pictures of the same medium apart.
QString VMediaManager::mainKvPictureFileName(const QString& mediaName, const QString& guid)
{
    QString name;
    name.reserve(mediaName.size());
    for (const QChar c : mediaName) {
        const bool bad = c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control ||
                         c.category() == QChar::Other_Format || c == QChar::LineSeparator ||
                         c == QChar::ParagraphSeparator;
        name.append(bad ? QLatin1Char('_') : c);
    }
    return QStringLiteral("KV[") + name + QStringLiteral("]") + guid + QStringLiteral(".jpg");
}

// Captures the file item into the picture cache, adds the file to the main-KV group and returns
// the new library item, or null as soon as a step fails.
VMediaItemBase* VMediaManager::captureMainKvPicture(VProgramFileItemBase* fileItem)
{
    const VPrePlanServices s = prePlanServices();
    if (!s.mediaOfFileItem || !s.captureFileItem) {
        qWarning() << "VMediaManager::captureMainKvPicture: no program model installed";
        return nullptr;
    }
    VMediaItemBase* media = fileItem ? s.mediaOfFileItem(fileItem) : nullptr;
    if (!media)
        return nullptr;
    VMediaGroup* group = mainKvGroup();
    if (!group)
        return nullptr;
    group->setVisible(false);

    const QString mediaName = media->info().name;
    const QString fileName = mainKvPictureFileName(mediaName, VSafeObjectRegistry::createGuid());
    // Only the last extension is replaced: "clip.v2.mp4" is shown as "clip.v2.jpg", and "clip" as
    // "clip.jpg".
    const int dot = mediaName.lastIndexOf(QLatin1Char('.'));
    const QString displayName = (dot < 0 ? mediaName : mediaName.left(dot)) + QStringLiteral(".jpg");
    const QDir folder(pictureCacheDir());
    const QString path = folder.absoluteFilePath(fileName);
    // Checks the finished path as well as the cleaned name: the picture must lie directly in the
    // cache folder, not above or below it.
    if (QFileInfo(path).absolutePath() != folder.absolutePath()) {
        qWarning().noquote() << "VMediaManager::captureMainKvPicture: refused the picture name" << fileName;
        return nullptr;
    }
    // Has to run before addFile(), which is given the size of the written file.
    if (!s.captureFileItem(fileItem, path))
        return nullptr;
    const QString id = VSafeObjectRegistry::createGuid();
    addFile(id, group, path, QFileInfo(path).size(), true);
    // The item is fetched by the id passed to addFile(); null means that it was not added.
    auto* picture = VSafeObjectRegistry::instance().findAs<VMediaItemBase>(id);
    if (!picture)
        return nullptr;
    picture->rename(displayName, false);
    picture->setDeleteWhenUnused(true);
    return picture;
}
