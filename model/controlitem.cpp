/*
 * Runs, edits and stores cues, leaving the work on programs to installed functions. The editing
 * methods change a field and then call notifyChanged(), which passes the cue to the changed
 * function; execute() goes by the type and calls the jump, play or stop function. These functions
 * sit in one table behind a mutex and are called on a copy taken from it. Moving a cue or changing
 * its type also updates the layer's cue list or the program's label list.
 */
#include "model/controlitem.h"

#include "core/hookledger.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/engineapi.h"

#include <QDebug>
#include <QMutex>

namespace {

// Function statics: the command layer installs its entries from static
// initialisers of other files.
QMutex& actionsMutex()
{
    static QMutex mutex;
    return mutex;
}

VControlActions& storedActions()
{
    static VControlActions stored;
    return stored;
}

VControlActions actions()
{
    // Returns a copy, so the functions run with the mutex free and may install actions themselves;
    // the mutex is not recursive.
    QMutexLocker locker(&actionsMutex());
    return storedActions();
}

} // namespace

void setControlActions(VControlActions a)
{
    QMutexLocker locker(&actionsMutex());
    storedActions() = std::move(a);
}

void updateControlActions(const std::function<void(VControlActions&)>& change)
{
    QMutexLocker locker(&actionsMutex());
    // Runs with the mutex held: the change must not call setControlActions() or anything that
    // reads the actions, such as notifyChanged(), or it would deadlock.
    change(storedActions());
}

VControlItem::VControlItem(int type, int offsetTime, const QString& name)
    : m_type(type), m_offsetTime(offsetTime), m_name(name)
{
}

VControlItem* VControlItem::fromPackage(const VDataPack& node)
{
    auto* item = new VControlItem(ControlJump, 0, QString());
    const QString guid = item->readPackage(node);
    item->setGuid(guid);
    return item;
}

VControlItem::~VControlItem()
{
    if (m_layer) {
        m_layer->removeControlItem(this);
        // Whatever its type now, no label list keeps it.
        if (m_layer->program())
            m_layer->program()->removeControlItem(this);
    }
    invalidate();
}

QString VControlItem::readPackage(const VDataPack& node)
{
    const QString guid = node.attribute(QStringLiteral("guid")).toString();
    // Missing attributes give a jump by label that does not resume play, unlike the member
    // defaults, which jump by time and resume. The type is stored without updating the program's
    // label list or reporting a change.
    m_type = node.attribute(QStringLiteral("type"), 0).toInt();
    m_offsetTime = node.attribute(QStringLiteral("offsettime"), 0).toInt();
    m_name = node.attribute(QStringLiteral("name")).toString();
    m_play = node.attribute(QStringLiteral("play"), false).toBool();
    m_isSeekTime = node.attribute(QStringLiteral("isSeekTime"), false).toBool();
    m_seekTime = node.attribute(QStringLiteral("seekTime"), 0).toInt();
    m_seekLabel = node.attribute(QStringLiteral("seekLabel")).toString();
    return guid;
}

VDataPack VControlItem::toPackage() const
{
    VDataPack node;
    node.setName(QStringLiteral("ctrl"));
    node.setAttribute(QStringLiteral("guid"), guid());
    node.setAttribute(QStringLiteral("type"), m_type);
    node.setAttribute(QStringLiteral("offsettime"), m_offsetTime);
    node.setAttribute(QStringLiteral("name"), m_name);
    node.setAttribute(QStringLiteral("play"), m_play);
    node.setAttribute(QStringLiteral("isSeekTime"), m_isSeekTime);
    node.setAttribute(QStringLiteral("seekTime"), m_seekTime);
    node.setAttribute(QStringLiteral("seekLabel"), m_seekLabel);
    node.setAttribute(QStringLiteral("layerIndex"), m_layer ? m_layer->index() : -1);
    return node;
}

void VControlItem::setLayer(VProgramLayerItem* layer)
{
    // A null layer clears the pointer and leaves the lists as they are. Nothing here leaves an
    // earlier layer; that is the part of moveToLayer().
    m_layer = layer;
    if (!layer)
        return;
    layer->addControlItem(this);
    if (m_type == ControlLabel && layer->program())
        layer->program()->addControlItem(this);
}

void VControlItem::moveToLayer(VProgramLayerItem* layer)
{
    if (layer == m_layer)
        return;
    // Read before m_layer changes, as the old program is reached through the old layer.
    VProgramItem* oldProgram = m_layer ? m_layer->program() : nullptr;
    if (m_layer)
        m_layer->removeControlItem(this);
    m_layer = layer;
    if (layer)
        layer->addControlItem(this);
    VProgramItem* newProgram = layer ? layer->program() : nullptr;
    // Layers of one program share its label list, so a move between them leaves that list alone.
    if (m_type == ControlLabel && oldProgram != newProgram) {
        if (oldProgram)
            oldProgram->removeControlItem(this);
        if (newProgram)
            newProgram->addControlItem(this);
    }
    notifyChanged();
}

void VControlItem::syncLabelList()
{
    VProgramItem* program = m_layer ? m_layer->program() : nullptr;
    if (!program)
        return;
    if (m_type == ControlLabel)
        program->addControlItem(this);
    else
        program->removeControlItem(this);
}

void VControlItem::notifyChanged()
{
    const VControlActions a = actions();
    if (a.changed)
        a.changed(this);
    else
        qWarning() << "VControlItem: no change command installed; the change of" << m_name << "is not announced";
}

void VControlItem::rename(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    notifyChanged();
}

void VControlItem::setOffsetTime(int ms)
{
    if (ms == m_offsetTime)
        return;
    m_offsetTime = ms;
    notifyChanged();
}

void VControlItem::setType(int type)
{
    if (type == m_type)
        return;
    m_type = type;
    // The label list is updated before the report, so the receiver finds it matching the new type.
    syncLabelList();
    notifyChanged();
}

void VControlItem::setJumpTime(int ms)
{
    // The same time still counts as a change while the cue jumps by label: with 5000 stored and
    // m_isSeekTime false, setJumpTime(5000) switches it to jumping by time.
    if (m_isSeekTime && ms == m_seekTime)
        return;
    setSeekTime(ms);
    notifyChanged();
}

void VControlItem::setJumpLabel(const QString& label)
{
    if (!m_isSeekTime && label == m_seekLabel)
        return;
    setSeekLabel(label);
    notifyChanged();
}

void VControlItem::execute(VProgramItem* program)
{
    if (!program)
        return;
    const VControlActions a = actions();
    auto playPause = [&](bool play) {
        VEngineApi* api = VEngineApi::current();
        const qint64 at = api ? api->alignedTime(2) : 0;
        if (a.playPause)
            a.playPause(program, play, at);
        else
            qWarning() << "VControlItem: no play command installed; the cue" << m_name << "does nothing";
    };
    switch (m_type) {
    case ControlJump:
        if (!m_isSeekTime) {
            // The label is looked up again at each run. The result overwrites m_seekTime, but
            // m_isSeekTime stays false, so the cue remains a jump by label. A result of -1 ends
            // the cue here, with neither a jump nor a resume.
            m_seekTime = int(program->labelTime(m_seekLabel));
            if (m_seekTime == -1)
                return;
        }
        if (!a.setPointTime) {
            qWarning() << "VControlItem: no jump command installed; the cue" << m_name << "does nothing";
            return;
        }
        a.setPointTime(program, m_seekTime);
        // The jump is sent first, then play. With m_play false no play command is sent, and no
        // pause either.
        if (m_play)
            playPause(true);
        return;
    case ControlPause:
        playPause(false);
        return;
    case ControlStop:
        if (a.stop)
            a.stop(program);
        else
            qWarning() << "VControlItem: no stop command installed; the cue" << m_name << "does nothing";
        return;
    // A label, or a type number outside the enum, runs nothing.
    default:
        return;
    }
}


// The hooks above, in the hook ledger.
namespace {

const VHookGroup kModelControlActionsHooks(
    "model.controlActions",
    [] { return actions(); },
    OST_HOOK(VControlActions, setPointTime),
    OST_HOOK(VControlActions, playPause),
    OST_HOOK(VControlActions, stop),
    OST_HOOK(VControlActions, changed));

}  // namespace
