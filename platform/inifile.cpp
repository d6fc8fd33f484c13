/*
 * Turns INI text into sections of keys and values and back. parse() takes names through decodeKey
 * and values through decodeValue, and stores them with setValue; save() goes the other way through
 * encodeKey and encodeValue. m_sections keeps the order of first appearance while m_index finds a
 * section by name, so both must change together. Numbers and booleans set by a caller stay typed
 * in memory but come back as text after a save and load.
 */
#include "platform/inifile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace OstPlatform {

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character isHex accepts. Setting bit 0x20 lower-cases a letter: 'B' (0x42) becomes 'b'
// (0x62), giving 11.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Works on UTF-16 units, so a character outside the basic plane becomes two %U escapes. "a b/c"
// gives "a%20b\c" and U+20AC gives "%U20AC".
QByteArray encodeKey(const QString& key)
{
    QByteArray out;
    for (const QChar qc : key) {
        const ushort ch = qc.unicode();
        // A slash is stored as a backslash; a real backslash falls through to "%5C", which keeps
        // the two apart.
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                   ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%' + QByteArray::number(ch, 16).toUpper().rightJustified(2, '0');
        } else {
            out += "%U" + QByteArray::number(ch, 16).toUpper().rightJustified(4, '0');
        }
    }
    return out;
}

// Reverses encodeKey. An incomplete escape is kept literally, so "100%" stays as it is; the bounds
// tests keep the look-ahead inside the text.
QString decodeKey(const QByteArray& raw)
{
    QString out;
    for (int i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\\') {
            out += '/';
        } else if (c == '%' && i + 5 < raw.size() && raw[i + 1] == 'U' && isHex(raw[i + 2]) && isHex(raw[i + 3]) &&
                   isHex(raw[i + 4]) && isHex(raw[i + 5])) {
            out += QChar(ushort(hexValue(raw[i + 2]) << 12 | hexValue(raw[i + 3]) << 8 | hexValue(raw[i + 4]) << 4 |
                                hexValue(raw[i + 5])));
            i += 5;
        } else if (c == '%' && i + 2 < raw.size() && isHex(raw[i + 1]) && isHex(raw[i + 2])) {
            out += QChar(ushort(hexValue(raw[i + 1]) << 4 | hexValue(raw[i + 2])));
            i += 2;
        } else {
            out += QChar::fromLatin1(c);
        }
    }
    return out;
}

QByteArray escapeText(const QString& text)
{
    QByteArray out;
    bool needsQuotes = false;
    bool escapeNextIfHex = false;
    for (const QChar qc : text) {
        const ushort ch = qc.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        // The reader takes every hex digit after "\x", so a digit that follows an escape must be
        // escaped too: U+00E9 then 'a' gives "\xe9\x61". The flag stays set here because the new
        // escape has the same problem.
        if (escapeNextIfHex && ch < 0x80 && isHex(char(ch))) {
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (ch) {
        case '\0': out += "\\0"; escapeNextIfHex = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            // Everything outside printable ASCII is escaped, so the output does not depend on a
            // text encoding.
            if (ch <= 0x1F || ch >= 0x7F) {
                out += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfHex = true;
            } else {
                out += char(ch);
            }
        }
    }
    // Without quotes the reader would drop outer blanks, split at a comma and stop at a semicolon.
    if (needsQuotes || (!out.isEmpty() && (out.front() == ' ' || out.back() == ' ')))
        out = '"' + out + '"';
    return out;
}

// Splits a raw value into its texts: quotes, backslash escapes, unquoted
// commas between items, a ';' outside quotes ending the value.
QStringList unescapeList(const QByteArray& raw, bool& isList)
{
    QStringList items;
    QString current;
    bool inQuotes = false;
    // True once the current item has content or a quote; blanks before that are dropped, later
    // ones are counted.
    bool any = false;
    int pendingSpaces = 0;  // unquoted blanks kept only when text follows
    isList = false;
    for (int i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') {
            inQuotes = !inQuotes;
            any = true;
            continue;
        }
        if (!inQuotes && c == ';')
            break;
        // Closing an item discards its trailing blanks: "a  b , c" gives "a  b" and "c".
        if (!inQuotes && c == ',') {
            items << current;
            current.clear();
            pendingSpaces = 0;
            any = false;
            isList = true;
            continue;
        }
        if (!inQuotes && (c == ' ' || c == '\t')) {
            if (any)
                ++pendingSpaces;
            continue;
        }
        // Text follows, so the blanks counted since the last character belong inside the item.
        current += QString(pendingSpaces, ' ');
        pendingSpaces = 0;
        any = true;
        // A backslash with nothing after it is kept as a plain character.
        if (c != '\\' || i + 1 >= raw.size()) {
            current += QChar::fromLatin1(c);
            continue;
        }
        const char e = raw[++i];
        switch (e) {
        case 'a': current += '\a'; break;
        case 'b': current += '\b'; break;
        case 'f': current += '\f'; break;
        case 'n': current += '\n'; break;
        case 'r': current += '\r'; break;
        case 't': current += '\t'; break;
        case 'v': current += '\v'; break;
        case 'x': {
            uint value = 0;
            int digits = 0;
            // Takes any number of digits but keeps the low 16 bits: "\x12345" gives 0x2345.
            // Without a digit the escape adds nothing.
            while (i + 1 < raw.size() && isHex(raw[i + 1])) {
                value = (value << 4 | uint(hexValue(raw[++i]))) & 0xFFFF;
                ++digits;
            }
            if (digits > 0)
                current += QChar(ushort(value));
            break;
        }
        default:
            // Octal, as many digits as follow: "\101" is 65, 'A'.
            if (e >= '0' && e <= '7') {
                uint value = uint(e - '0');
                while (i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7')
                    value = (value << 3 | uint(raw[++i] - '0')) & 0xFFFF;
                current += QChar(ushort(value));
            } else {
                current += QChar::fromLatin1(e);
            }
        }
    }
    // The last item has no comma after it. It is added even when empty, so there is at least one
    // item, and "a," gives "a" and an empty text.
    items << current;
    return items;
}

// The typed forms the Qt class writes itself; their text is taken as it stands.
std::optional<QString> unwrapTyped(const QString& text)
{
    if (!text.startsWith('@'))
        return text;
    // A doubled '@' stands for a text that really starts with one: "@@home" gives "@home".
    if (text.startsWith("@@"))
        return text.mid(1);
    for (const char* prefix : {"@ByteArray(", "@String("}) {
        // Drops the prefix and the closing bracket: "@String(abc)" has 12 characters, 12 - 8 - 1
        // leaves 3.
        if (text.startsWith(prefix) && text.endsWith(')'))
            return text.mid(int(qstrlen(prefix)), text.size() - int(qstrlen(prefix)) - 1);
    }
    if (text == "@Invalid()")
        return std::nullopt;
    // What still looks like a typed form is dropped; only its first 16 characters reach the log.
    if (text.contains('(')) {
        qWarning("settings file: ignored a value in a serialised form (%s)", qPrintable(text.left(16)));
        return std::nullopt;
    }
    return text;
}

}  // namespace

QByteArray IniFile::encodeValue(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Bool:
        return value.toBool() ? "true" : "false";
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toString().toLatin1();
    case QMetaType::QStringList: {
        QByteArrayList parts;
        // Each text is escaped by itself, so a comma within one is quoted and the joining commas
        // are not: {"a,b", "c"} gives "a,b", c with the quotes around the first.
        for (const QString& s : value.toStringList())
            parts << encodeValue(s);
        return parts.join(", ");
    }
    default:
        break;
    }
    // unwrapTyped turns this form into nothing, so the key is gone after the next load.
    if (!value.isValid())
        return "@Invalid()";
    const QString text = value.toString();
    // Doubles a leading '@' so that unwrapTyped does not take the text for a typed form.
    return escapeText(text.startsWith('@') ? '@' + text : text);
}

// Whether the result is a list depends only on an unquoted comma in the raw text. A dropped item
// shortens the list; a dropped single value gives nothing.
std::optional<QVariant> IniFile::decodeValue(const QByteArray& raw)
{
    bool isList = false;
    const QStringList items = unescapeList(raw, isList);
    if (isList) {
        QStringList texts;
        for (const QString& item : items) {
            if (auto t = unwrapTyped(item))
                texts << *t;
        }
        return QVariant(texts);
    }
    if (auto t = unwrapTyped(items.value(0)))
        return QVariant(*t);
    return std::nullopt;
}

bool IniFile::load(const QString& path)
{
    clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (file.size() > kMaxFileBytes) {
        qWarning("settings file %s is too large; not read", qPrintable(path));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The file can grow after the size check, so the read is bounded as well and cut at the limit.
    parse(file.read(kMaxFileBytes + 1).left(int(kMaxFileBytes)));
    return true;
}

// Replaces whatever the store held. Keys before the first header go to kGeneral, and lines without
// a usable name are skipped without failing the rest.
void IniFile::parse(const QByteArray& text)
{
    clear();
    QString section = kGeneral;
    const QByteArrayList lines = text.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        // A backslash at the end joins the next line.
        while (line.endsWith('\\') && !line.endsWith("\\\\") && n + 1 < lines.size()) {
            line.chop(1);
            line += lines[++n];
        }
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[')) {
            const int close = trimmed.indexOf(']');
            // For "[ab]" the bracket is at 3, so two characters are taken; without a closing
            // bracket the rest of the line is the name.
            section = decodeKey(trimmed.mid(1, close < 0 ? -1 : close - 1));
            if (section.isEmpty())
                section = kGeneral;
            continue;
        }
        // The first '=' splits the line, so later ones belong to the value.
        const int eq = trimmed.indexOf('=');
        if (eq <= 0)
            continue;
        const QString key = decodeKey(trimmed.left(eq).trimmed());
        if (key.isEmpty())
            continue;
        // A repeated key takes the last value that decodes; a dropped one leaves the earlier value
        // in place.
        if (auto v = decodeValue(trimmed.mid(eq + 1)))
            setValue(section, key, *v);
    }
}

bool IniFile::save(const QString& path) const
{
    QByteArray out;
    for (const Section& s : m_sections) {
        if (s.entries.empty())
            continue;
        if (!out.isEmpty())
            out += '\n';
        const QByteArray name = s.name == kGeneral ? QByteArray(kGeneral)
                                : s.name.compare(kGeneral, Qt::CaseInsensitive) == 0 ? '%' + encodeKey(s.name)
                                                                                      : encodeKey(s.name);
        out += '[' + name + "]\n";
        for (const Entry& e : s.entries)
            out += encodeKey(e.key) + '=' + encodeValue(e.value) + '\n';
    }
    // QSaveFile writes to a temporary file that replaces the target in commit(), so an early
    // return leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the text is written, so the content is not readable by others in the meantime.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(out) != out.size())
        return false;
    return file.commit();
}

// The pointer holds only until setValue adds a section, which may move the vector's elements;
// m_index therefore stores positions, not pointers.
IniFile::Section* IniFile::find(const QString& name)
{
    const auto it = m_index.constFind(name);
    return it == m_index.cend() ? nullptr : &m_sections[*it];
}

const IniFile::Section* IniFile::find(const QString& name) const
{
    return const_cast<IniFile*>(this)->find(name);
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section& s : m_sections) {
        if (!s.entries.empty())
            out << s.name;
    }
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = find(section)) {
        for (const Entry& e : s->entries)
            out << e.key;
    }
    return out;
}

std::optional<QVariant> IniFile::value(const QString& section, const QString& key) const
{
    if (const Section* s = find(section)) {
        for (const Entry& e : s->entries) {
            if (e.key == key)
                return e.value;
        }
    }
    return std::nullopt;
}

// A known key is overwritten in its place and a new one goes to the end, which keeps the order
// stable across load and save.
void IniFile::setValue(const QString& section, const QString& key, const QVariant& value)
{
    Section* s = find(section);
    if (!s) {
        // The size before push_back is the position the new section will get, so the two lines
        // must stay in this order.
        m_index.insert(section, m_sections.size());
        m_sections.push_back({section, {}});
        s = &m_sections.back();
    }
    for (Entry& e : s->entries) {
        if (e.key == key) {
            e.value = value;
            return;
        }
    }
    s->entries.push_back({key, value});
}

}  // namespace OstPlatform
