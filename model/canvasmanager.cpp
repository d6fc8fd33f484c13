/*
 * Keeps the list of canvases under a read-write lock and hands them out as raw pointers, while the
 * shared pointers that own them stay in the manager. Lookups take the read lock; creating,
 * replacing and choosing the current canvas take the write lock, and messages are posted after it
 * is released. A canvas replaced because the engine changed moves to a second list, so pointers
 * handed out earlier stay valid while the manager lives.
 */
#include "model/canvasmanager.h"

#include "core/configer.h"
#include "core/instance.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/fixedids.h"
#include "model/engineapi.h"

#include <QDebug>

VCanvasManager* VCanvasManager::instance()
{
    return onceOnlyInstance<VCanvasManager>([] { return new VCanvasManager; });
}

VCanvasManager::VCanvasManager() = default;

VCanvasManager::~VCanvasManager()
{
    // The list is swapped into a local, so its canvases are destroyed at the end of the function,
    // after the lock is released; a lookup made meanwhile finds an empty list.
    QList<std::shared_ptr<VCanvasItem>> canvases;
    {
        QWriteLocker lock(&m_lock);
        canvases.swap(m_canvases);
        m_current = nullptr;
    }
}

VCanvasItem* VCanvasManager::createCanvas(const QString& guid, const QString& name, quint32 width, quint32 height)
{
    VEngineApi* const engine = VEngineApi::current();
    VCanvasItem* const existing = canvasByName(name);
    // With no current engine, a canvas of the name is returned whichever engine made it; a
    // replacement needs an engine to be made on.
    if (existing && (!engine || existing->engine() == engine))
        return existing;
    auto canvas = std::make_shared<VCanvasItem>(guid, width, height);
    canvas->setName(name);
    {
        QWriteLocker lock(&m_lock);
        if (existing) {
            qInfo().noquote() << "VCanvasManager: the canvas" << name << "was made on another engine; a new one takes its place";
            for (int i = 0; i < m_canvases.size(); ++i) {
                if (m_canvases[i].get() != existing)
                    continue;
                m_replaced.append(m_canvases[i]);
                m_canvases[i] = canvas;
                break;
            }
            if (m_current == existing)
                m_current = canvas.get();
        } else {
            m_canvases.append(canvas);
            if (m_canvases.size() == 1)
                m_current = canvas.get();
        }
    }
    if (name == kEditCanvasName || name == kOutputCanvasName)
        VMsgEngine::instance()->postAny(MsgId::CanvasCreated, canvas.get(), false);
    return canvas.get();
}

void VCanvasManager::createStartCanvases()
{
    int width = 0, height = 0;
    VConfiger::getCanvasMaxSize(width, height);
    // Eight hex digits are read with alpha first: alpha 0, red 24, green 28, blue 37.
    const QColor background(QStringLiteral("#00181C25"));
    const struct
    {
        const QString& guid;
        const QString& name;
    } fixed[] = {{kOutputCanvasGuid, kOutputCanvasName},
                 {kEditCanvasGuid, kEditCanvasName},
                 {kOutputCanvasR6Guid, kOutputCanvasR6Name},
                 {kEditCanvasR6Guid, kEditCanvasR6Name}};
    for (const auto& f : fixed) {
        VCanvasItem* canvas = createCanvas(f.guid, f.name, quint32(width), quint32(height));
        canvas->setBackColor(background);
        canvas->setName(f.name);
    }
}

VCanvasItem* VCanvasManager::canvasByName(const QString& name) const
{
    QReadLocker lock(&m_lock);
    for (const auto& c : m_canvases)
        if (c->name() == name)
            return c.get();
    return nullptr;
}

VCanvasItem* VCanvasManager::canvasByTarget(const VEngineObject* target) const
{
    // A canvas whose engine refused a render target holds null too, so a null argument would
    // otherwise match it.
    if (!target)
        return nullptr;
    QReadLocker lock(&m_lock);
    for (const auto& c : m_canvases)
        if (c->renderTarget() == target)
            return c.get();
    return nullptr;
}

QList<VCanvasItem*> VCanvasManager::canvases() const
{
    QReadLocker lock(&m_lock);
    QList<VCanvasItem*> out;
    for (const auto& c : m_canvases)
        out << c.get();
    return out;
}

VCanvasItem* VCanvasManager::currentCanvas() const
{
    QReadLocker lock(&m_lock);
    return m_current;
}

void VCanvasManager::setCurrentCanvas(VCanvasItem* canvas)
{
    bool changed = false;
    {
        // Comparing and assigning under one write lock means that two threads setting the same
        // canvas post one message, not two.
        QWriteLocker lock(&m_lock);
        changed = m_current != canvas;
        m_current = canvas;
    }
    if (changed)
        VMsgEngine::instance()->postMessage(MsgId::CurrentCanvasChanged, false);
}
