#pragma once
// The message-bus calls of the settings store, the operation log and the
// command-line project, in one place.

#include "core/any.h"

#include <QByteArray>
#include <functional>

class QEvent;
class QObject;

namespace BusSeam {

void postMessage(int id);                          // queued, no payload
void postAny(int id, const Any& value);            // queued, type-erased payload
void postString(int id, const QByteArray& text);   // queued, byte-string payload
void subscribe(QObject* receiver, int id);
void unsubscribeAll(QObject* receiver);
// The int payload of a bus event; false when it holds none.
bool intPayload(QEvent* event, int& value);

// Sees every post before it goes out (tests).
using Observer = std::function<void(int id, const Any& value, const QByteArray& text)>;
void setObserver(Observer observer);

}  // namespace BusSeam
