#include "tablet/tabletlog.h"

#include "core/appfolders.h"

#include <QDateTime>
#include <QFile>

namespace TabletLog {

namespace {

// Control characters (and line or paragraph separators) become '?'.
QString withoutControls(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = QLatin1Char('?');
    }
    return out;
}

// The text cut to at most maxBytes of UTF-8, never inside a character.
QString cutToUtf8(const QString& text, int maxBytes)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes)
        return text;
    int end = maxBytes;
    // Back over continuation bytes to the start of the character that does not fit.
    while (end > 0 && (quint8(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return QString::fromUtf8(bytes);
}

}  // namespace

QString path()
{
    return logDir() + QStringLiteral("/TabletLog.log");
}

QString line(const QString& deviceId, const QString& text)
{
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    const QString device = withoutControls(deviceId.left(kMaxDeviceIdChars));
    return time + QStringLiteral(" [") + device + QStringLiteral("] ") + withoutControls(cutToUtf8(text, kMaxTextBytes));
}

bool append(const QString& deviceId, const QString& text)
{
    QFile file(path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = line(deviceId, text).toUtf8() + '\n';
    return file.write(bytes) == bytes.size();
}

}  // namespace TabletLog
