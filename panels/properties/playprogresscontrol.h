#pragma once
// What the play-progress rows and page do to the show: play, pause and seek
// file items and programs through the commands (so that LAN peers repeat
// them), give a file item engine media of its own before it is steered alone,
// and wait for the peers to report a seek finished.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class VProgramFileItemBase;
class VProgramItem;

namespace PlayProgressControl {

// The LAN peer waits of a seek: kind 1 names programs, kind 4 file items.
enum WaitKind : int { ProgramSeekWait = 1, FileSeekWait = 4 };

// The engine's master time of the frame that many frame periods ahead (0 without engine).
qint64 alignedTime(int framesAhead);

// The current program of the canvas of that name, or null.
VProgramItem* canvasProgram(const QString& canvasName);

// Gives the user of the item's engine media that lies in the current program
// of "EditCanvas" (the item itself when it lies there, else the first other
// user that does) engine media of its own when that media is shared, so that
// steering the item leaves the edit canvas alone.
void detachFromEditCanvas(VProgramFileItemBase* item);

// Plays or pauses one file item at an engine time.
void playPauseFile(const QString& guid, bool play, qint64 time);

// Waits for the LAN peers: first this machine included (5000 ms), then the
// peers only (2000 ms). Runs the event loop while it waits.
void waitPeers(int kind, const QStringList& guids);

// Seeks one file item to position (ms): pauses it, seeks it, waits for the
// peers on the file item's guid and plays it again when it was playing.
void seekFile(VProgramFileItemBase* item, qint64 position);

// Seeks the whole program of a canvas to position (ms), then plays again the
// program and the file items that were playing.
void seekProgram(VProgramItem* program, qint64 position);

}  // namespace PlayProgressControl
