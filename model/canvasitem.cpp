#include "model/canvasitem.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/programitem.h"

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
    setCurrentProgram(program);
}

void VCanvasItem::setCurrentProgram(VProgramItem* program)
{
    QMutexLocker lock(&m_mutex);
    if (program && !m_programs.contains(program))
        return;
    m_current = program;
    VMsgEngine::instance()->postAny(MsgId::CurrentProgramChanged, Any(this), false);
}

void VCanvasItem::customEvent(QEvent* event)
{
    if (int(event->type()) != MsgId::ProgramRemoving)
        return;
    VProgramItem* program = nullptr;
    try {
        program = VMsgEngine::anyData<VProgramItem*>(event);
    } catch (const Any::bad_cast_exception&) {
        return;
    }
    removeProgram(program);
}

void VCanvasItem::removeProgram(VProgramItem* program)
{
    QMutexLocker lock(&m_mutex);
    if (!m_programs.contains(program))
        return;
    if (m_current == program)
        setCurrentProgram(nullptr);
    m_programs.removeOne(program);
}
