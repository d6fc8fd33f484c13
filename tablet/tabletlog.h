#pragma once
// The tablet's log: the lines a tablet writes with OstrevaneMsg_WriteLog,
// appended to "TabletLog.log" in the log folder of the application data.
// Each line is the local time, the device id of the controlling tablet in
// brackets and the tablet's text; the text is cut to 4 KiB (UTF-8) and every
// control character of it and of the device id is replaced, so one request
// gives exactly one line and cannot forge others.

#include <QString>

namespace TabletLog {

inline constexpr int kMaxTextBytes = 4096;
inline constexpr int kMaxDeviceIdChars = 128;

// logDir() + "/TabletLog.log".
QString path();

// The line written for a text and a device id, without its line end.
QString line(const QString& deviceId, const QString& text);

// Appends the line and a line feed; false when the file could not be written.
bool append(const QString& deviceId, const QString& text);

}  // namespace TabletLog
