#pragma once
// Undo and redo by whole snapshots. Before every change the editor calls
// record(); the history keeps serialised copies of the editor's state in a
// chain of at most limit undo steps, and undo/redo load the neighbouring copy
// back through the editor's own save and load callbacks. Main thread only.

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
    // Called before every change.
    void record();

    bool undoEmpty() const;
    bool redoEmpty() const;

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
    bool m_enabled = true;
    bool m_recording = false;
};
