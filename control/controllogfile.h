#pragma once
// The device-control log file: a plain text file per day of start in the
// log folder of the application data, "<kind>_<yyyy-mm-dd>.log", opened for
// appending when the controller is made and kept open for the run. Each
// write begins with the local time "T: y/m/d hh:mm:ss:mmm "; the text brings
// its own line end. Writes from several threads are serialised.

#include <QString>

#include <cstdio>
#include <mutex>

class LogFile
{
public:
    explicit LogFile(const QString& path);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // The time stamp and the text, flushed; nothing when the file is not open.
    void write(const QString& text);
    // The time stamp, the text and then more without a time stamp, as one entry.
    void write(const QString& text, const QString& more);
    bool isOpen() const { return m_file != nullptr; }
    QString path() const { return m_path; }

    enum Kind { BaseControl = 1, SerialPortControl = 2, NetworkControl = 3 };
    // logDir() + "/" + the kind's name + "_" + today's local date + ".log";
    // the folder is made when it is missing.
    static QString makeLogPath(int kind);

private:
    QString m_path;
    std::FILE* m_file = nullptr;
    std::mutex m_lock;
};
