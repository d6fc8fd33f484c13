#pragma once
// Reading JSON text that came from outside the program (a datagram, a
// tablet's message). The toolkit's reader keeps the last of two equal keys in
// one object and loses the memory of the first value when that value is an
// object or an array, so a peer repeating a key in every message would make
// the program grow without end. Text with a repeated key is refused here
// before the toolkit reads it.

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

namespace OstJson {

// Whether some object in the text names one key twice (keys compared after
// their escapes are decoded). Meant for text that parses as JSON; anything
// else is scanned as far as it goes.
bool hasRepeatedKey(const QByteArray& text);

struct Read
{
    QJsonDocument document;
    QString error;  // empty when the text was read whole
};
// The document of the text, or why it was refused: the toolkit's own error
// with its byte offset, or a repeated key.
Read readDocument(const QByteArray& text);

}  // namespace OstJson
