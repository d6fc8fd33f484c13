#pragma once
#include "tests/officewaitfor.h"
// What the live slide-show tests share: a three-slide presentation made at
// test time (each slide its own background and a yellow box at its own
// place; a wipe into slide 2, a box on slide 3 that appears on a click), reading and marking the frame block as the presentation item does,
// and a stand-in office server that starts the real runner dovrelan over a
// real local socket and speaks the protocol with it.

#include "officerunner/protocol/officeprotocol.h"

#include <QColor>
#include <QImage>
#include <QLocalServer>
#include <QProcess>
#include <QRectF>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace CaptureTest {

// The presentation (flat XML), written into folder; its path.
QString writePresentation(const QString& folder);

// A one-slide presentation (red background) that plays the video file video
// in a frame of 4 x 3 inches, 3 inches from the left and 1 inch from the top,
// looped and muted; written into folder, its path.
QString writeVideoPresentation(const QString& folder, const QString& video);
// Where the video's frame lies on the slide, as fractions of it.
QRectF videoFrameOnSlide();

// A capture key no other test run uses (blocks are system-wide).
QString uniqueKey(const char* name);

// Slide n (1-based) of the presentation as its pixels show it: its
// background colour away from everything, and the yellow box only at its
// own place.
struct SlideLook
{
    QColor background;
    // Where each slide's box lies, as fractions of the frame.
    static QPointF boxOf(int slide);
};
SlideLook slideLook(int slide);
// Which slide the picture shows, alone and edge to edge: 0 when it is none
// of them, or two of them while a transition runs.
int slideShownIn(const QImage& frame);
// Whether slide 3's box that appears on a click is in the picture.
bool appearedIn(const QImage& frame);

// One look at the block of key, as the item reads it: null when the block
// cannot be attached or is smaller than width x height needs.
struct Frame
{
    QImage picture;
    qint32 slide = 0;
    char taken = 0;
    qsizetype blockSize = 0;
};
std::optional<Frame> readBlock(const QString& key, int width, int height);
// Sets the taken flag, as the item does once it copied a frame.
bool markTaken(const QString& key, int width, int height);
// Whether a block of key can be attached at all.
bool blockExists(const QString& key);

// Every runner log of folder, in the order of their names.
QString runnerLogIn(const QString& folder);

// The live processes (not the test's own) whose command line holds text.
QList<qint64> processesNaming(const QString& text);
// The live processes below root: its children, theirs, ...
QList<qint64> descendantsOf(qint64 root);
// Those of pids that have not ended.
QList<qint64> stillRunning(const QList<qint64>& pids);
// A process's command line, blank-separated.
QString commandOf(qint64 pid);

// Runs the event loop until condition holds; false after timeoutMs.
using OfficeTest::waitFor;

// The stand-in office server with one real runner.
class RunnerSession
{
public:
    RunnerSession();
    ~RunnerSession();

    // Listens, starts dovrelan and takes its connection once it presented
    // its token. False with the reason in error().
    bool start();
    QString error() const { return m_error; }

    void send(const OfficeMessage& message);
    void open(int kind, const QString& path, const QString& argument, const QString& key = QString());
    void command(OfficeMessageType type, const QString& key);
    void gotoPage(int page, const QString& key);

    // Drops the connection, as a server that went away.
    void disconnect();
    qint64 runnerPid() const { return m_process.processId(); }

    // The next reply not yet taken, waiting up to timeoutMs.
    std::optional<OfficeReply> nextReply(int timeoutMs = 60000);
    // Whether the runner ended (by itself) within timeoutMs, and how.
    bool waitForExit(int timeoutMs = 15000);
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    // The runner's log, all files of its log folder.
    QString log() const;

private:
    void onReadyRead();

    QTemporaryDir m_logs;
    QLocalServer m_server;
    QLocalSocket* m_socket = nullptr;
    QProcess m_process;
    QTimer m_heartbeat;
    OfficeFrameReader m_reader;
    QList<OfficeReply> m_replies;
    QString m_token;
    QString m_error;
};

}  // namespace CaptureTest
