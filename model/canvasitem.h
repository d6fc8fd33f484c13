#pragma once
// A canvas: a named drawing surface of the engine (one render target bound as a
// canvas, of a fixed size) with the programs shown on it and its current program.
// A canvas is a coordinate space of up to 49920 x 27904 pixels; it holds no
// picture of that size itself.

#include "core/safeobject.h"
#include "model/engineapi.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

class VProgramItem;

class VCanvasItem : public QObject, public VSafeObject
{
    Q_OBJECT
public:
    VCanvasItem(const QString& guid, quint32 width, quint32 height, QObject* parent = nullptr);
    ~VCanvasItem() override;

    QString name() const;
    // Names the render target; without one nothing changes.
    void setName(const QString& name);
    // Background as 0xAARRGGBB; without a render target nothing happens.
    void setBackColor(const QColor& color);

    quint32 width() const { return m_width; }
    quint32 height() const { return m_height; }
    // The engine render target, or null when the engine refused one.
    VEngineObject* renderTarget() const { return m_target; }
    // The engine the canvas was made on, which owns its render target.
    VEngineApi* engine() const { return m_api; }

    QList<VProgramItem*> programs() const;
    VProgramItem* currentProgram() const;
    // Appends a living program that is not listed yet and makes it current.
    void addProgram(VProgramItem* program);
    // Null or a listed program; announces 2111 (synchronously) with the canvas.
    void setCurrentProgram(VProgramItem* program);
    // Copies the programs of this canvas onto the target (which loses its own
    // first with clearFirst): programs, layers, control items and file items
    // are new objects whose guids the map gives (fresh ones where it has none);
    // file items share the media and engine media of their source, keep its
    // play state and effects, and items that shared a clone id share a new one.
    // False only for a null target.
    bool copyContentTo(const QMap<QString, QString>& guidMap, VCanvasItem* target, bool clearFirst);
    // A mark of the canvas's own, false when the canvas is made; copying the
    // output back to editing goes to the processor edit canvas when it is set.
    bool stateFlag() const { return m_stateFlag; }
    void setStateFlag(bool on) { m_stateFlag = on; }
    // Takes a program off the list (the current one too); a program does so when it goes.
    void removeProgram(VProgramItem* program);

protected:
    void customEvent(QEvent* event) override;

private:
    VEngineApi* m_api;
    QString m_name = QStringLiteral("Canvas");
    const quint32 m_width;
    const quint32 m_height;
    VEngineObject* m_target = nullptr;
    mutable QRecursiveMutex m_mutex;
    QList<VProgramItem*> m_programs;
    VProgramItem* m_current = nullptr;
    bool m_stateFlag = false;
};
