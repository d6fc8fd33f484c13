/*
 * Holds the programs of one engine render target and remembers which is current. The engine calls
 * need m_target, while the program list works without one; m_mutex guards the name, the list and
 * the current program. Programs leave the list when a ProgramRemoving message arrives.
 * copyContentTo rebuilds the programs on another canvas in two passes: first each program with its
 * layers from a saved pack, then its file items from records.
 */
#include "model/canvasitem.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/fixedids.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"

#include <QDebug>

VCanvasItem::VCanvasItem(const QString& guid, quint32 width, quint32 height, QObject* parent)
    : QObject(parent), m_api(VEngineApi::current()), m_width(width), m_height(height)
{
    setGuid(guid);
    if (m_api)
        m_target = m_api->createRenderTarget();
    if (m_target) {
        m_api->targetBindCanvas(m_target);
        m_api->targetSetCanvasSize(m_target, width, height);
    } else {
        qDebug() << "Create canvas faild";
    }
    VMsgEngine::instance()->subscribe(this, MsgId::ProgramRemoving);
}

VCanvasItem::~VCanvasItem()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    if (m_target) {
        if (!m_api->removeRenderTarget(m_target))
            qDebug() << "Remove canvas faild";
        // Released even when the removal failed. A target exists only if m_api was there to make
        // it, so m_api needs no test of its own.
        m_api->release(m_target);
        m_target = nullptr;
    }
    invalidate();
}

QString VCanvasItem::name() const
{
    QMutexLocker lock(&m_mutex);
    return m_name;
}

void VCanvasItem::setName(const QString& name)
{
    // Without a target the name is not stored either, and name() keeps its old value.
    if (!m_target)
        return;
    m_api->targetSetName(m_target, name);
    QMutexLocker lock(&m_mutex);
    m_name = name;
}

void VCanvasItem::setBackColor(const QColor& color)
{
    if (m_target)
        m_api->targetSetBackColor(m_target, color.rgba());
}

QList<VProgramItem*> VCanvasItem::programs() const
{
    QMutexLocker lock(&m_mutex);
    return m_programs;
}

VProgramItem* VCanvasItem::currentProgram() const
{
    QMutexLocker lock(&m_mutex);
    return m_current;
}

void VCanvasItem::addProgram(VProgramItem* program)
{
    QMutexLocker lock(&m_mutex);
    if (!program || !VSafeObjectRegistry::instance().isAlive(program) || m_programs.contains(program))
        return;
    m_programs.append(program);
    // Runs with m_mutex held and locks it again, so the mutex has to be recursive. The program
    // must be in the list by now, or setCurrentProgram would turn it down.
    setCurrentProgram(program);
}

void VCanvasItem::setCurrentProgram(VProgramItem* program)
{
    QMutexLocker lock(&m_mutex);
    // Null is let through and leaves the canvas with no current program.
    if (program && !m_programs.contains(program))
        return;
    m_current = program;
    VMsgEngine::instance()->postAny(MsgId::CurrentProgramChanged, this, false);
}

void VCanvasItem::customEvent(QEvent* event)
{
    if (int(event->type()) != MsgId::ProgramRemoving)
        return;
    VProgramItem* program = nullptr;
    try {
        program = VMsgEngine::anyData(MsgId::ProgramRemoving, event);
    } catch (const Any::bad_cast_exception&) {
        return;
    }
    removeProgram(program);
}

void VCanvasItem::removeProgram(VProgramItem* program)
{
    QMutexLocker lock(&m_mutex);
    // The pointer is only compared, never followed, so it need not point to a living program.
    if (!m_programs.contains(program))
        return;
    // The current program is cleared rather than replaced by a neighbour.
    if (m_current == program)
        setCurrentProgram(nullptr);
    m_programs.removeOne(program);
}

// ---- copying the content onto another canvas ----------------------------------------

namespace {

int useFlagOfCanvasGuid(const QString& guid)
{
    if (guid == kOutputCanvasGuid)
        return UseFlagOutput;
    if (guid == kOutputCanvasR6Guid)
        return UseFlagProcessorOutput;
    if (guid == kEditCanvasGuid)
        return UseFlagPreedit;
    if (guid == kEditCanvasR6Guid)
        return UseFlagProcessorPreedit;
    return 0;
}

QString mappedGuid(const QMap<QString, QString>& guidMap, const QString& old)
{
    const auto it = guidMap.constFind(old);
    // An id missing from the map gets a fresh guid on each call, so asking twice for the same old
    // id gives two different ones.
    return it != guidMap.constEnd() ? it.value() : VSafeObjectRegistry::createGuid();
}

} // namespace

bool VCanvasItem::copyContentTo(const QMap<QString, QString>& guidMap, VCanvasItem* target, bool clearFirst)
{
    if (!target)
        return false;
    VProgramManager* manager = VProgramManager::instance();
    if (clearFirst)
        manager->clearCanvasPrograms(target);
    // The start canvases are known by guid; another canvas by its name.
    int useFlag = useFlagOfCanvasGuid(target->guid());
    if (useFlag == 0) {
        const QStringList byName{QStringLiteral("OutputCanvas"), QStringLiteral("EditCanvas"),
                                 QStringLiteral("OutputCanvas_R6"), QStringLiteral("EditCanvas_R6")};
        const int at = byName.indexOf(target->name());
        // The position picks the bit: OutputCanvas gives 1, EditCanvas 2, OutputCanvas_R6 4 and
        // EditCanvas_R6 8, so the order of the list matters. An unknown name gives 0.
        useFlag = at < 0 ? 0 : (1 << at);
    }
    const QList<VProgramItem*> sources = programs();
    for (VProgramItem* source : sources) {
        VDataPack pack;
        source->saveToPack(pack, false);
        // The ids are changed in the pack before createProgram reads it, so the copy does not come
        // up under the source's ids unless guidMap asks for that.
        pack.setAttribute(QStringLiteral("guid"), mappedGuid(guidMap, source->guid()));
        pack.setAttribute(QStringLiteral("name"), source->name());
        pack.setAttribute(QStringLiteral("useFlag"), useFlag);
        for (const VDataPack& list : pack.children()) {
            for (VDataPack layer : list.children()) {
                layer.setAttribute(QStringLiteral("guid"), mappedGuid(guidMap, layer.attribute(QStringLiteral("guid")).toString()));
                for (VDataPack child : layer.children()) {
                    if (child.name() == QLatin1String("file"))
                        child.detach();  // file items are copied below, sharing their media
                    else if (child.name() == QLatin1String("ctrl"))
                        child.setAttribute(QStringLiteral("guid"),
                                           mappedGuid(guidMap, child.attribute(QStringLiteral("guid")).toString()));
                }
            }
        }
        VProgramItem* copy = manager->createProgram(pack, true);
        if (!copy) {
            qDebug() << "VCanvasItem: no program copy of" << source->name() << "on the canvas" << target->name();
            continue;
        }
        // A processor copy sends nothing to the processor while it is built.
        manager->setProcessorControl(copy, false);
        const qint64 at = m_api ? m_api->alignedTime(0) : 0;
        if (source->isPlaying())
            copy->play(at);
        else
            copy->pause(at);

        // The items that stay, in layer order; leaving items of a running switch are not copied.
        QList<VProgramFileItemBase*> items;
        for (VProgramFileItemBase* item : source->fileItems(-1)) {
            VRenderRectBase* rect = item->renderRect();
            if (!rect || rect->switchRole() != SwitchLeaves)
                items << item;
        }
        QList<st_ProgramFileStru> records;
        QMap<QString, QString> newCloneIds;
        for (VProgramFileItemBase* item : items) {
            st_ProgramFileStru record = item->fileInfo();
            record.layerIndex = item->layer() ? item->layer()->index() : 0;
            if (record.cloneID != kNullGuid) {
                // Clones stay tied to each other but not to the source. Items with clone ids A, A,
                // B get X, X, Y: the first A finds an empty entry and fills it, the second reuses
                // it. The map is new for each program.
                QString& renamed = newCloneIds[record.cloneID];
                if (renamed.isEmpty())
                    renamed = VSafeObjectRegistry::createGuid();
                record.cloneID = renamed;
            }
            records << record;
        }
        for (int n = 0; n < items.size(); ++n) {
            VProgramFileItemBase* item = items.at(n);
            st_ProgramFileStru record = records.at(n);
            // The effects are passed as text by setEffectsText once the item exists, so the list
            // in the record is emptied first.
            record.effectList.clear();
            record.guid = mappedGuid(guidMap, item->guid());
            VProgramFileItemBase* made = manager->addFileItemFromRecord(record, item->engineMedia(), copy, true);
            if (!made) {
                qDebug() << "VCanvasItem: the file" << record.name << "was not copied";
                continue;
            }
            made->setState(item->state());
            made->setEffectsText(item->effectsText());
            if (VProgramLayerItem* layer = made->layer())
                layer->moveFileItemTo(made, n);
        }
        // Reached even when some files failed, since the continue above skips just one file;
        // without this call the control switched off earlier would stay off.
        manager->setProcessorControl(copy, true);
    }
    // True means only that there was a target; programs and files that could not be copied are
    // just logged.
    return true;
}
