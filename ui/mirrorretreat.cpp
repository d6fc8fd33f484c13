/*
 * Keeps a doubly linked chain of state copies with m_current as the place the editor stands at.
 * The newest copy stays empty until a record() or undo() fills it, since its state is still being
 * edited. Strong pointers run forward from m_oldest and weak ones run back, so moving m_oldest on
 * frees the copy it leaves.
 */
#include "ui/mirrorretreat.h"

#include <QDebug>

VMirrorRetreat::VMirrorRetreat() : m_current(new Snapshot), m_oldest(m_current)
{
}

void VMirrorRetreat::setCallbacks(StreamFunction load, StreamFunction save)
{
    m_load = std::move(load);
    m_save = std::move(save);
}

void VMirrorRetreat::startRecording()
{
    m_armed = true;
}

void VMirrorRetreat::capture(Snapshot& snapshot)
{
    // A filled copy is kept: after an undo, m_current already holds the state that was loaded, so
    // a following record() need not save it again.
    if (!snapshot.data.isNull())
        return;
    snapshot.data = QByteArray("");  // not null even when the editor writes nothing
    QDataStream out(&snapshot.data, QIODevice::WriteOnly);
    if (m_save)
        m_save(out);
    else
        qWarning() << "Undo history: no save callback set";
}

void VMirrorRetreat::restore(const Snapshot& snapshot)
{
    QDataStream in(snapshot.data);
    if (m_load)
        m_load(in);
    else
        qWarning() << "Undo history: no load callback set";
}

void VMirrorRetreat::record()
{
    if (!m_armed || !m_recording)
        return;
    capture(*m_current);
    QSharedPointer<Snapshot> next(new Snapshot);
    next->previous = m_current;
    m_current->next = next;  // releases a former redo branch
    m_current = next;
    // With the limit of 20, the 21st step takes m_steps to 21, so the oldest copy is dropped and
    // the count goes back to 20.
    if (++m_steps > m_limit) {
        m_steps = m_limit;
        m_oldest = m_oldest->next;
        m_oldest->previous.clear();
    }
}

void VMirrorRetreat::undo()
{
    QSharedPointer<Snapshot> previous = m_current->previous.toStrongRef();
    if (!previous)
        return;
    m_recording = false;
    // Saves the state being left, because redo() has only this copy to return to.
    capture(*m_current);
    m_current = previous;
    restore(*m_current);
    --m_steps;
    m_recording = true;
}

void VMirrorRetreat::redo()
{
    if (!m_current->next)
        return;
    m_recording = false;
    m_current = m_current->next;
    restore(*m_current);
    ++m_steps;
    m_recording = true;
}

bool VMirrorRetreat::undoEmpty() const
{
    return m_current->previous.isNull();
}

bool VMirrorRetreat::redoEmpty() const
{
    return m_current->next.isNull();
}
