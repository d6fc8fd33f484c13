/*
 * Builds, stores and restores a preplan: program content kept as a node tree, with a thumbnail, a
 * shortcut and using-state marks. New content comes in through storePrograms, saved content
 * through the second constructor, which rewrites each stored file node once. Later operations walk
 * that same tree with forEachStoredFileNode and edit its nodes in place. The program model, group
 * panel and thumbnail map are reached through one mutex-guarded set of hooks, which each user
 * copies before calling. Members such as m_shortcut and m_usingBits are the live state and reach
 * the record only in save.
 */
#include "media/preplanmediaitem.h"

#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/programrecords.h"
#include "core/questionservice.h"
#include "core/shortcutservice.h"
#include "media/mediainstall.h"
#include "media/mediakind.h"
#include "media/mediamanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QKeySequence>
#include <QMutex>
#include <QPixmap>

namespace {

// Guards the set behind servicesRef; whoever calls servicesRef must hold it.
QMutex g_servicesMutex;
VPrePlanServices& servicesRef()
{
    static VPrePlanServices services;
    return services;
}

}  // namespace

void registerPreplanKind()
{
    // The item's constructor casts the base's record to this type, so makeInfo has to produce it
    // or the constructor builds a replacement.
    registerMediaKind({.type = VPrePlanMediaItem::kMediaType,
                       .makeInfo = [] { return std::make_shared<st_PreplanMediaStru>(); }});
}

namespace {

// A key text is bound only when every key of it is a real key.
bool isKeySequence(const QString& text)
{
    // Portable text reads the same under every interface language, which matters because keys are
    // stored in project files.
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (sequence.isEmpty())
        return false;
    for (int i = 0; i < sequence.count(); ++i) {
        // The modifiers are masked off before the test, so "Ctrl+K" is judged by K alone. For
        // "Ctrl+K, Ctrl+D" the loop tests K and D, and one bad key refuses the whole sequence.
        const int key = sequence[i] & ~int(Qt::KeyboardModifierMask);
        if (key == 0 || key == Qt::Key_unknown)
            return false;
    }
    return true;
}

void logUnset(const char* what)
{
    qWarning().noquote() << "VPrePlanMediaItem: no" << what << "installed";
}

}  // namespace

// Replaces the whole set. To add one hook, take the copy from prePlanServices, fill in the hook
// and pass the result back here.
void setPrePlanServices(VPrePlanServices services)
{
    QMutexLocker locker(&g_servicesMutex);
    servicesRef() = std::move(services);
}

// Returns a copy, so a hook runs after the mutex is released and may itself read or replace the
// set without a deadlock.
VPrePlanServices prePlanServices()
{
    QMutexLocker locker(&g_servicesMutex);
    return servicesRef();
}

// Depth first, each node handed to fn before its own children are visited. The node passed in is
// not tested itself. Callers that write rely on the handle given to fn reaching the stored node,
// not a duplicate of it.
void forEachStoredFileNode(const VDataPack& node, const std::function<void(VDataPack)>& fn)
{
    if (!node.isValid())
        return;
    for (const VDataPack& child : node.children()) {
        if (child.name() == QLatin1String("file"))
            fn(child);
        forEachStoredFileNode(child, fn);
    }
}

// ---- record ------------------------------------------------------------------------

void st_PreplanMediaStru::save(VDataPack node) const
{
    node.setAttribute(QStringLiteral("name"), name);
    node.setAttribute(QStringLiteral("path"), path);
    node.setAttribute(QStringLiteral("resourceid"), resourceid);
    node.setAttribute(QStringLiteral("planGroup"), planGroup);
    node.setAttribute(QStringLiteral("kvtype"), kvtype);
    node.setAttribute(QStringLiteral("isusing"), isusing);
    node.setAttribute(QStringLiteral("shortcut"), shortcut);
    node.setAttribute(QStringLiteral("kvshortcut"), kvshortcut);
    // Cloned so that the written tree and the record do not share nodes, and later edits to stored
    // files leave the written tree alone.
    if (content.isValid())
        for (const VDataPack& child : content.children())
            node.appendChild(child.clone());
}

void st_PreplanMediaStru::load(const VDataPack& node)
{
    name = node.attribute(QStringLiteral("name")).toString();
    path = node.attribute(QStringLiteral("path")).toString();
    resourceid = node.attribute(QStringLiteral("resourceid")).toString();
    planGroup = node.attribute(QStringLiteral("planGroup")).toString();
    isusing = node.attribute(QStringLiteral("isusing"), 0).toInt();
    shortcut = node.attribute(QStringLiteral("shortcut")).toString();
    kvshortcut = node.attribute(QStringLiteral("kvshortcut"), 0).toInt();
    kvtype = node.attribute(QStringLiteral("kvtype"), 0).toInt();
    if (!content.isValid())
        content = VDataPack();
    // Children are added to whatever the content already holds, so load expects a record whose
    // content is still empty.
    for (const VDataPack& child : node.children())
        content.appendChild(child.clone());
}

// ---- item ----------------------------------------------------------------------------

VPrePlanMediaItem::VPrePlanMediaItem(const QString& resourceId, const QString& name,
                                     const QList<VProgramItem*>& programs, int kvType, bool store)
    : VMediaItemBase(kMediaType, resourceId, name)
{
    // m_record is a typed second pointer to the object in m_info, not a second record.
    m_record = std::dynamic_pointer_cast<st_PreplanMediaStru>(m_info);
    if (!m_record) {
        // The factory was replaced by one that makes another record kind.
        auto record = std::make_shared<st_PreplanMediaStru>();
        record->name = m_info->name;
        record->type = kMediaType;
        record->resourceid = resourceId;
        m_record = record;
        // Both pointers must lead to the same object, or the base and this class would work on
        // different records.
        m_info = record;
    }
    m_mimeType = QStringLiteral("vmedia/preplan");
    m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_zijiemu.png");
    m_kindColor = QColor(197, 82, 82, 255);
    refreshThumbnailFromProject();
    // Set before storePrograms runs, because the snapshotDynamicFile hook receives this item and
    // its work depends on the kind.
    m_kvType = kvType;
    VMsgEngine::instance()->subscribe(this, MsgId::MediaItemChanged);
    if (!programs.isEmpty())
        storePrograms(programs, store);
}

// Delegates with an empty program list, so nothing is captured and the stored content is put in
// afterwards.
VPrePlanMediaItem::VPrePlanMediaItem(const QString& resourceId, const VDataPack& content, const QString& name,
                                     int kvType)
    : VPrePlanMediaItem(resourceId, name, {}, kvType, false)
{
    m_record->content = content.isValid() ? content : VDataPack();
    // Needs the content in the record first; each file node is linked to its media item and its
    // play mode rewritten in place.
    forEachStoredFileNode(m_record->content, [this](VDataPack node) { adoptStoredFile(node); });
    refreshThumbnailFromProject();
    m_kvType = kvType;
}

VPrePlanMediaItem::~VPrePlanMediaItem()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    // The binding is filed under guid(), so it has to go before the item does. An item without a
    // shortcut has nothing to remove.
    if (!m_shortcut.isEmpty()) {
        const VShortcutServices& keys = shortcutServices();
        if (keys.remove)
            keys.remove(guid());
    }
    VCoreMediaUser::releaseAllCores();
}

// Stops at the first problem found. A valid content without children passes, and parts of a
// program other than "LayerList" are skipped.
QString VPrePlanMediaItem::validateContent(const VDataPack& content)
{
    if (!content.isValid())
        return tr("预案内容为空");
    int index = 0;
    for (const VDataPack& program : content.children()) {
        // Counted from 1 for the operator: with children Program, Program, Foo the message names
        // item 3 and "Foo".
        ++index;
        if (program.name() != QLatin1String("Program"))
            return tr("预案内容第%1项不是节目（%2）").arg(index).arg(program.name());
        for (const VDataPack& part : program.children()) {
            if (part.name() != QLatin1String("LayerList"))
                continue;
            for (const VDataPack& layer : part.children()) {
                if (layer.name() != QLatin1String("layer"))
                    return tr("预案内容第%1个节目的图层列表含有非图层节点（%2）").arg(index).arg(layer.name());
                for (const VDataPack& file : layer.children())
                    if (file.name() == QLatin1String("file") &&
                        file.attribute(QStringLiteral("guid")).toString().isEmpty())
                        return tr("预案内容第%1个节目含有没有标识的文件").arg(index);
            }
        }
    }
    return QString();
}

void VPrePlanMediaItem::refreshThumbnailFromProject()
{
    const VPrePlanServices s = prePlanServices();
    if (!s.thumbnail)
        return;
    // A resource id without an entry in the project's map gives an empty image, and so an empty
    // pixmap is set.
    setThumbnail(QPixmap::fromImage(s.thumbnail(m_record->resourceid)), true);
}

void VPrePlanMediaItem::storePrograms(const QList<VProgramItem*>& programs, bool store)
{
    Q_UNUSED(store);
    const VPrePlanServices s = prePlanServices();
    // All three hooks are checked before anything changes, so a missing one leaves the earlier
    // content and thumbnail as they were.
    if (!s.saveProgram || !s.isMainProgram || !s.snapshotDynamicFile) {
        logUnset("program model");
        return;
    }
    QList<VProgramItem*> others;
    for (VProgramItem* program : programs)
        if (program)
            others.append(program);
    VProgramItem* main = nullptr;
    // The size is that of the list as given, null entries included. A single program is the main
    // one without being asked; a list of one program and one null still needs that program to be
    // marked main.
    if (programs.size() == 1) {
        main = programs.first();
    } else {
        for (VProgramItem* program : others)
            if (s.isMainProgram(program)) {
                main = program;
                break;
            }
    }
    // Without a main program nothing is stored and the earlier content stays.
    if (!main)
        return;
    // Taken out so that the main program is not saved a second time among the others.
    others.removeOne(main);

    // Cores still held are given back before the content is replaced.
    VCoreMediaUser::releaseAllCores();
    VDataPack content;
    content.setName(QStringLiteral("content"));
    // The main program must be child 0: mediaFiles and storedFileCount read only that child.
    content.appendChild(s.saveProgram(main));
    for (VProgramItem* program : others)
        content.appendChild(s.saveProgram(program));
    // Put in the record before the hook walk below, so a hook that asks this preplan for its
    // content gets the new one.
    m_record->content = content;

    // One map serves the whole walk over all programs, so files with the same clone id can share
    // one picture item.
    QHash<QString, VMediaItemBase*> clones;
    forEachStoredFileNode(content, [&](VDataPack node) { s.snapshotDynamicFile(this, node, clones); });
    // Posted once the content is stored, whether or not the canvas picture below succeeds.
    VMsgEngine::instance()->postData(MsgId::PreplanSnapshotTaken, this, true);

    // From here on only the picture is at stake: a failed capture or an unreadable image file
    // returns early and keeps the new content with the old thumbnail and path.
    const QString file = savePrePlanSnapshot();
    if (file.isEmpty())
        return;
    const QImage image(file);
    if (image.isNull())
        return;
    setThumbnail(QPixmap::fromImage(image), true);
    setPath(file);
    // The project's map gets the image too, since refreshThumbnailFromProject reads it from there
    // when the item is built again.
    if (s.setThumbnail)
        s.setThumbnail(m_record->resourceid, image);
    VMsgEngine::instance()->postData(MsgId::PreplanThumbnailChanged, this, true);
}

QString VPrePlanMediaItem::savePrePlanSnapshot()
{
    const VPrePlanServices s = prePlanServices();
    if (!s.takeSnapshot) {
        logUnset("canvas snapshot");
        return QString();
    }
    return s.takeSnapshot();
}

// Copies the live members into the record just before writing, so between saves the record may
// hold older values. On loading, the constructors take over only the kind; using bits, group and
// shortcuts have to be set through their setters.
void VPrePlanMediaItem::save(VDataPack node)
{
    node.setName(QStringLiteral("PrePlan"));
    m_record->kvtype = m_kvType;
    m_record->isusing = m_usingBits;
    m_record->planGroup = m_planGroup;
    m_record->shortcut = m_shortcut;
    m_record->kvshortcut = m_kvShortcutIndex;
    m_record->save(node);
}

// Lists the files of the main program only. The records are new objects, so changing one does not
// touch the content; updateStoredFile writes a change back.
QList<std::shared_ptr<st_ProgramFileStru>> VPrePlanMediaItem::mediaFiles() const
{
    QList<std::shared_ptr<st_ProgramFileStru>> files;
    // A null pack is invalid, so the walk ends at once and the list stays empty.
    const VDataPack main = m_record->content.isValid() ? m_record->content.childAt(0) : VDataPack(nullptr);
    forEachStoredFileNode(main, [&](VDataPack node) {
        auto record = std::make_shared<st_ProgramFileStru>();
        unpackFileItemRecord(*record, node);
        files.append(record);
    });
    return files;
}

// Gives the length mediaFiles would have, without unpacking any record.
int VPrePlanMediaItem::storedFileCount() const
{
    int count = 0;
    const VDataPack main = m_record->content.isValid() ? m_record->content.childAt(0) : VDataPack(nullptr);
    forEachStoredFileNode(main, [&](VDataPack) { ++count; });
    return count;
}

// Searches every stored program, not just the main one, and overwrites each file node that carries
// the guid. An unknown guid changes nothing.
void VPrePlanMediaItem::updateStoredFile(const QString& guid, const st_ProgramFileStru& record)
{
    forEachStoredFileNode(m_record->content, [&](VDataPack node) {
        if (node.attribute(QStringLiteral("guid")).toString() == guid)
            packFileItemRecord(record, node);
    });
}

// Matches by resource id, because the name is the very thing that has changed; one media item may
// be used by several stored files.
void VPrePlanMediaItem::renameMediaReferences(VMediaItemBase* media)
{
    if (!media)
        return;
    const QString id = media->info().resourceid;
    const QString name = media->name();
    forEachStoredFileNode(m_record->content, [&](VDataPack node) {
        if (node.attribute(QStringLiteral("resourceid")).toString() == id)
            node.setAttribute(QStringLiteral("name"), name);
    });
}

void VPrePlanMediaItem::customEvent(QEvent* event)
{
    if (int(event->type()) != MsgId::MediaItemChanged)
        return VMediaItemBase::customEvent(event);
    VMediaItemBase* media = VMsgEngine::dataOf(MsgId::MediaItemChanged, event);
    // The message is posted, so the media item may be gone when it arrives. isAlive must therefore
    // come before observers(), which reads the item. Items this preplan does not observe are
    // ignored, as are its own changes.
    if (media && media != this && VMediaManager::isAlive(media) && media->observers().contains(this))
        renameMediaReferences(media);
}

// Brings one stored file node into the form the rest of the program reads: unpack, link to the
// media item if it is registered, split combined play modes, pack again.
void VPrePlanMediaItem::adoptStoredFile(VDataPack node)
{
    st_ProgramFileStru record;
    unpackFileItemRecord(record, node);
    if (auto* media = VSafeObjectRegistry::instance().findAs<VMediaItemBase>(record.resourceid))
        connectCreator(media);
    // Stored requests 3 to 6 combine an end mode with one of the play modes.
    switch (record.playMode) {
    // The mode itself stays; the separate loop flag is made to agree with it.
    case PlayModeLoop:
        record.loop = true;
        break;
    // For example, a stored 3 becomes fixed length as the play mode and next preplan as the end
    // mode.
    case 3:
        record.endMode = EndModeNextPreplan;
        record.playMode = PlayModeFixedLength;
        break;
    case 4:
        record.endMode = EndModeGivenPreplan;
        record.playMode = PlayModeFixedLength;
        break;
    case 5:
        record.endMode = EndModeStop;
        record.playMode = PlayModeFixedLength;
        break;
    case 6:
        record.endMode = EndModeStop;
        record.playMode = PlayModeCount;
        break;
    default:
        break;
    }
    // Written back in every case, so later readers of the node see the split modes.
    packFileItemRecord(record, node);
}

// ---- shortcuts ------------------------------------------------------------------------

bool VPrePlanMediaItem::setShortcut(const QString& key, bool warn)
{
    // An empty key clears the shortcut and counts as success.
    if (key.isEmpty()) {
        applyShortcut(QString());
        return true;
    }
    if (!isKeySequence(key)) {
        qWarning().noquote() << "VPrePlanMediaItem: refused the shortcut" << key << "of" << name()
                             << "which is no key sequence";
        return false;
    }
    const VShortcutServices& keys = shortcutServices();
    // containsKey alone decides the refusal; the search below only finds a preplan's name for the
    // message.
    if (keys.containsKey && keys.containsKey(key)) {
        QString owner;
        QList<VMediaItemBase*> preplans;
        VMediaManager::instance()->getMediaItemsByType(kMediaType, preplans);
        for (VMediaItemBase* item : preplans) {
            auto* other = qobject_cast<VPrePlanMediaItem*>(item);
            if (other && other != this && other->shortcut() == key) {
                owner = other->name();
                break;
            }
        }
        if (warn)
            tellOperator(VQuestion::Information, tr("提示"), tr("快捷键已被%1占用!").arg(owner));
        return false;
    }
    applyShortcut(key);
    return true;
}

void VPrePlanMediaItem::applyShortcut(const QString& key)
{
    const VShortcutServices& keys = shortcutServices();
    // Bindings are filed under the item's guid, so the old one is removed before a new one is
    // added; with an empty or invalid key this is all that happens to the binding.
    if (keys.remove)
        keys.remove(guid());
    QString bound = key;
    if (!key.isEmpty()) {
        // Keys come from project files and peers: only a real key sequence is bound.
        if (!isKeySequence(key)) {
            qWarning().noquote() << "VPrePlanMediaItem: the shortcut" << key << "of" << name()
                                 << "is no key sequence; the preplan has none";
            bound.clear();
        } else if (keys.add) {
            // The shortcut service may keep the callback longer than the item lives; the guarded
            // pointer then reads null and the key press does nothing.
            QPointer<VPrePlanMediaItem> self(this);
            keys.add(guid(), key,
                     [self] {
                         if (!self)
                             return;
                         // Fetched at the key press rather than at binding, so a switch hook
                         // installed later is still found.
                         const VPrePlanServices hooks = prePlanServices();
                         if (hooks.switchPrePlan)
                             hooks.switchPrePlan(self, false, false);
                         else
                             logUnset("preplan switch");
                     },
                     false);
        } else {
            logUnset("shortcut manager");
        }
    }
    // The key is kept even when no shortcut manager is installed, so saving the project does not
    // lose it. Only an invalid key is dropped.
    m_shortcut = bound;
    emit shortCutChangedSignal(bound);
}

void VPrePlanMediaItem::setKvShortcut(int index)
{
    m_kvShortcutIndex = index;
    emit kvShortCutChangedSignal();
}

void VPrePlanMediaItem::setCacheState(int state)
{
    // Repeating the present state emits nothing. The state starts at 1, so a first call with 1 is
    // silent.
    if (state == m_cacheState)
        return;
    m_cacheState = state;
    emit cacheStateChanged(state);
}

// ---- using-state marks ------------------------------------------------------------------

void VPrePlanMediaItem::setPreOpened(bool on)
{
    // Main key visuals carry no pre-opened mark; the call leaves their bits alone.
    if (m_kvType != KvOrdinary)
        return;
    if (on) {
        // Pre-opened and using exclude each other on the same canvas, while the edit bits stay.
        // Bits 12 (OutputUsing and EditUsing) become 9; switching off then gives 8, and
        // OutputUsing does not come back.
        m_usingBits = (m_usingBits & ~OutputUsing) | OutputPreOpened;
        const VPrePlanServices s = prePlanServices();
        if (s.setCurrentOutputPrePlan)
            s.setCurrentOutputPrePlan(this);
    } else {
        m_usingBits &= ~OutputPreOpened;
    }
}

void VPrePlanMediaItem::setEditPreOpened(bool on)
{
    if (m_kvType != KvOrdinary)
        return;
    if (on) {
        // The same exchange for the edit canvas: bits 12 become 6, with OutputUsing untouched.
        m_usingBits = (m_usingBits & ~EditUsing) | EditPreOpened;
        const VPrePlanServices s = prePlanServices();
        if (s.setCurrentEditPrePlan)
            s.setCurrentEditPrePlan(this);
    } else {
        m_usingBits &= ~EditPreOpened;
    }
}

void VPrePlanMediaItem::setOutputUsing(bool on)
{
    // Using replaces pre-opened, so bits 9 become 12. Unlike the pre-opened marks, this holds for
    // every kind and calls no hook.
    m_usingBits = on ? (m_usingBits & ~OutputPreOpened) | OutputUsing : m_usingBits & ~OutputUsing;
}

void VPrePlanMediaItem::setEditUsing(bool on)
{
    m_usingBits = on ? (m_usingBits & ~EditPreOpened) | EditUsing : m_usingBits & ~EditUsing;
}

void VPrePlanMediaItem::setUsingState(int bits)
{
    // Takes the bits as given, without the exclusions the single setters keep.
    m_usingBits = bits;
}

// ---- names ---------------------------------------------------------------------------------

QString VPrePlanMediaItem::uniquePrePlanName(bool mainKv)
{
    // With 预案1 and 预案3 present the result is 预案2. The name is not reserved, so a second call
    // before an item takes it returns the same one.
    const QString base = mainKv ? tr("主KV") : tr("预案");
    QList<VMediaItemBase*> preplans;
    VMediaManager::instance()->getMediaItemsByType(kMediaType, preplans);
    QSet<QString> taken;
    for (VMediaItemBase* item : preplans)
        taken.insert(item->name());
    for (int n = 1;; ++n) {
        const QString candidate = base + QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

// ---- engine media ---------------------------------------------------------------------------

int VPrePlanMediaItem::openCore(VEngineObject* core)
{
    // A preplan has no core of its own, as createCore returns null; opening and closing just
    // report success.
    Q_UNUSED(core);
    return 0;
}

bool VPrePlanMediaItem::closeCore(VEngineObject* core)
{
    Q_UNUSED(core);
    return true;
}

void VPrePlanMediaItem::postSourceChanged()
{
    VMsgEngine::instance()->postData(MsgId::PreplanSourceChanged, this, true);
}

// Which creator changed and to what state is dropped; listeners learn only that some source of
// this preplan changed.
void VPrePlanMediaItem::onInitStateChanged(VCoreMediaCreator* creator, int state)
{
    Q_UNUSED(creator);
    Q_UNUSED(state);
    postSourceChanged();
}

void VPrePlanMediaItem::onSourceStateChanged(VCoreMediaCreator* creator, int state)
{
    Q_UNUSED(creator);
    Q_UNUSED(state);
    postSourceChanged();
}

// The hooks above, in the hook ledger.
namespace {

// Built during static initialisation; g_servicesMutex stands earlier in this file and is ready by
// then. A hook added to VPrePlanServices needs its own entry here to appear in the ledger.
const VHookGroup kMediaPreplansHooks(
    "media.preplans",
    [] { return prePlanServices(); },
    OST_HOOK(VPrePlanServices, isMainProgram),
    OST_HOOK(VPrePlanServices, saveProgram),
    OST_HOOK(VPrePlanServices, snapshotDynamicFile),
    OST_HOOK(VPrePlanServices, takeSnapshot),
    OST_HOOK(VPrePlanServices, currentProgram),
    OST_HOOK(VPrePlanServices, mediaOfFileItem),
    OST_HOOK(VPrePlanServices, captureFileItem),
    OST_HOOK(VPrePlanServices, switchPrePlan),
    OST_HOOK(VPrePlanServices, groupNames),
    OST_HOOK(VPrePlanServices, setCurrentOutputPrePlan),
    OST_HOOK(VPrePlanServices, setCurrentEditPrePlan),
    OST_HOOK(VPrePlanServices, moveItems),
    OST_HOOK(VPrePlanServices, thumbnail),
    OST_HOOK(VPrePlanServices, setThumbnail));

}  // namespace
