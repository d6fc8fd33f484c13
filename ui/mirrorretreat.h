#pragma once
// Undo and redo by whole snapshots. Before every change the editor calls
// record(); the history keeps serialised copies of the editor's state in a
// chain of at most limit undo steps, and undo/redo load the neighbouring copy
// back through the editor's own save and load callbacks. record() does
// something only while the history is armed (startRecording) and its
// recording switch is on; undo and redo switch recording off while they load,
// and an editor may switch it off itself to make several changes one step.
// Main thread only.

#include <QByteArray>
#include <QDataStream>
#include <QObject>
#include <QSharedPointer>
#include <QWeakPointer>

#include <functional>

class VMirrorRetreat : public QObject
{
    Q_OBJECT

public:
    using StreamFunction = std::function<void(QDataStream&)>;

    VMirrorRetreat();

    // Both must be set before the first record, undo or redo.
    void setCallbacks(StreamFunction load, StreamFunction save);
    // Called once the editor's initial state is loaded.
    void startRecording();
    bool armed() const { return m_armed; }
    // Called before every change.
    void record();

    bool recording() const { return m_recording; }
    void setRecording(bool on) { m_recording = on; }

    bool undoEmpty() const;
    bool redoEmpty() const;
    bool canUndo() const { return !undoEmpty(); }
    bool canRedo() const { return !redoEmpty(); }

public slots:
    void redo();
    void undo();

private:
    struct Snapshot
    {
        QByteArray data;
        QWeakPointer<Snapshot> previous;
        QSharedPointer<Snapshot> next;
    };
    void capture(Snapshot& snapshot);
    void restore(const Snapshot& snapshot);

    StreamFunction m_save;
    StreamFunction m_load;
    QSharedPointer<Snapshot> m_current;
    int m_limit = 20;
    QSharedPointer<Snapshot> m_oldest;
    int m_steps = 0;
    bool m_recording = true;
    bool m_armed = false;
};
