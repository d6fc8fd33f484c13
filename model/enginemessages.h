#pragma once
// The engine's log lines in the operator's words. The engine hands every line
// of its log to the program (its log files already hold them); only the lines
// that tell the operator something went wrong with the show (a medium, a
// capture device, an output stream, the sound, the clock) reach the operation
// log, each in the program's language. Every other line is a developer's trace.

#include <QString>

// The operator's text of an engine log line, or an empty text for a line that
// stays in the log files only. The line may begin with the engine's
// "[hh:mm:ss:zzz] " time.
QString operatorEngineMessage(const QString& line);
