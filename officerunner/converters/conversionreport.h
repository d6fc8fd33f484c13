#pragma once
// How a conversion tells the main program how it went: the converter
// classes bind these to the runner's log and replies (code 0 or 1, empty
// key); the conversions themselves never touch the socket.

#include <QCoreApplication>
#include <QString>

#include <functional>

namespace OfficeConversion {

// The runner's own texts: Chinese source strings through the translation
// call (the runner installs no translator).
inline QString text(const char* source)
{
    return QCoreApplication::translate("Dovrelan", source);
}

struct Report
{
    // One line of the runner's log.
    std::function<void(const QString&)> log;
    // Reply code 0 with the reason; true.
    std::function<bool(const QString&)> success;
    // Logs the reason and replies code 1 with it; false.
    std::function<bool(const QString&)> failure;
    // Registers a clean-up step that the runner runs when it ends, also while
    // the conversion still waits for the office suite (empty: none is kept).
    std::function<void(std::function<void()>)> addFinishAction;
};

}  // namespace OfficeConversion
