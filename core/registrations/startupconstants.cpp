/*
 * Defines fixed texts as namespace-scope constants, whose construction order against other source
 * files is unspecified, and keeps the host address in a function-local static that is ready for
 * any caller.
 */
#include "core/registrations/startupconstants.h"

#include <QMutex>
#include <QMutexLocker>

namespace ClockPanel {
const QStringList fontSizeList{"6", "8", "9", "10", "11", "12", "14", "16", "18",
                               "20", "22", "24", "26", "28", "32", "48", "72"};
}
namespace TableEditor {
const QStringList fontSizeList{"6", "8", "9", "10", "11", "12", "14", "16", "18",
                               "20", "22", "24", "26", "28", "32", "48", "72"};
}

const QStringList lotteryPictureFilters{"*.jpg", "*.png"};
const QString tableClipboardMime = "OSTREVA/TABLE-COPY";
const QString monitorNameLabelPrefix = "  ";

namespace {

struct HostAddress
{
    QMutex lock;
    QString text;
};

HostAddress& hostAddress()
{
    static HostAddress address;
    return address;
}

}  // namespace

QString getHostIpAddress()
{
    HostAddress& a = hostAddress();
    // The returned copy is made before the locker is destroyed, so a concurrent setHostIpAddress
    // cannot change the text in the middle of a read.
    QMutexLocker locker(&a.lock);
    return a.text;
}

void setHostIpAddress(const QString& address)
{
    HostAddress& a = hostAddress();
    QMutexLocker locker(&a.lock);
    a.text = address;
}
