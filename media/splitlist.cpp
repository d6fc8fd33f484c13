/*
 * Writes and reads the text list of split children. splitEntryText escapes the id and the name so
 * that the separators inside them cannot break an entry, and parseSplitList cuts at the separators
 * first and unescapes afterwards; the other order would split names that hold a comma.
 */
#include "media/splitlist.h"

#include <QStringList>

namespace {

QString number(double value)
{
    // Six significant digits: 274.285714 becomes "274.286". QString::number ignores the locale, so
    // a decimal comma can never look like a field separator.
    return QString::number(value, 'g', 6);
}

QString escapedName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        // "%" must be escaped as well, or a name that really holds "%2C" would read back as a
        // comma. It is written as "%252C".
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%25");
        else if (c == QLatin1Char(','))
            out += QStringLiteral("%2C");
        else if (c == QLatin1Char(';'))
            out += QStringLiteral("%3B");
        else
            out += c;
    }
    return out;
}

// Only the three sequences the writer makes are decoded; any other "%" stays.
QString unescapedName(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 2 < text.size()) {
            const QString code = text.mid(i + 1, 2).toUpper();
            const QChar decoded = code == QLatin1String("25")   ? QLatin1Char('%')
                                  : code == QLatin1String("2C") ? QLatin1Char(',')
                                  : code == QLatin1String("3B") ? QLatin1Char(';')
                                                                : QChar();
            if (!decoded.isNull()) {
                out += decoded;
                // Steps over the two code characters, so a decoded "%" is not read again: "%252C"
                // ends as "%2C".
                i += 2;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

double readNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && qIsFinite(value) ? value : 0.0;
}

}  // namespace

QString splitEntryText(const VSplitEntry& entry)
{
    return number(entry.x) + QLatin1Char(',') + number(entry.y) + QLatin1Char(',') + number(entry.width) +
           QLatin1Char(',') + number(entry.height) + QLatin1Char(',') + escapedName(entry.resourceId) +
           QLatin1Char(',') + escapedName(entry.name) + QLatin1Char(';');
}

QList<VSplitEntry> parseSplitList(const QString& value)
{
    QList<VSplitEntry> entries;
    // The ";" that closes the last entry would otherwise leave an empty part.
    for (const QString& part : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList fields = part.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (fields.size() <= 5)
            continue;
        VSplitEntry entry;
        entry.x = readNumber(fields.at(0));
        entry.y = readNumber(fields.at(1));
        entry.width = readNumber(fields.at(2));
        entry.height = readNumber(fields.at(3));
        // For "0,540,960,540,id,Hall%2C left;" this field is "id", and the name comes out as
        // "Hall, left".
        entry.resourceId = unescapedName(fields.at(4));
        // Older files wrote a name's commas as they were: the rest of the
        // fields are the name.
        entry.name = unescapedName(fields.mid(5).join(QLatin1Char(',')));
        entries.append(entry);
    }
    return entries;
}
