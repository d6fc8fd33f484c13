#pragma once
// Why a medium cannot be used, in the operator's words: the engine opens the
// file or stream address as its players would and says what went wrong
// (FFmpeg's failure, sorted by kind); the text shown to the operator (the
// media error page, the operation log) is this program's own for each kind.

#include <QString>

struct VMediaProblem
{
    int kind = 0;     // the engine's problem kind; 0: usable
    QString detail;   // FFmpeg's own text of the failure (for the log files)

    bool usable() const { return kind == 0; }
    // No answer within the time: nothing is known about the medium itself.
    bool timedOut() const;
    // The operator's reason, e.g. "文件已损坏或不是媒体文件，无法识别其格式".
    QString text() const;
};

// Opens the input and reads it within timeoutMs; blocks, so it runs on a
// worker thread, never on the main thread.
VMediaProblem findMediaProblem(const QString& input, int timeoutMs);

// The operator's text of a problem kind; the FFmpeg detail is used only for a
// kind without a text of its own.
QString mediaProblemText(int kind, const QString& detail);
