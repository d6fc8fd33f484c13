#pragma once
// Small constants of single editors and the host address text, built before
// the main function.

#include <QString>
#include <QStringList>

// Font sizes offered by the analogue clock settings panel (texts, not numbers).
namespace ClockPanel {
extern const QStringList fontSizeList;
}
// Font sizes offered by the table editor; the same 17 texts, its own copy.
namespace TableEditor {
extern const QStringList fontSizeList;
}

// Name filters of the people pictures of the prize-draw editor.
extern const QStringList lotteryPictureFilters;
// Clipboard format of a cell block copied in the table editor.
extern const QString tableClipboardMime;
// Written before a port's or screen's name on the display editor's labels.
extern const QString monitorNameLabelPrefix;

// The host's IPv4 address as text, found by the address-lookup thread; empty
// until it has found one. Reads and writes are serialised.
QString getHostIpAddress();
void setHostIpAddress(const QString& address);
