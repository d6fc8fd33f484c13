#include "core/jsontext.h"

#include <QJsonParseError>
#include <QSet>
#include <vector>

namespace OstJson {
namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the string whose opening quote is at text[at - 1]; leaves `at` past
// its closing quote (or at the end of the text when it has none).
QString readString(const QByteArray& text, qsizetype& at)
{
    QByteArray plain;   // runs of bytes copied as they stand (UTF-8)
    QString decoded;
    const qsizetype size = text.size();
    auto flush = [&] {
        decoded += QString::fromUtf8(plain);
        plain.clear();
    };
    while (at < size) {
        const char c = text.at(at++);
        if (c == '"')
            break;
        if (c != '\\') {
            plain.append(c);
            continue;
        }
        if (at >= size)
            break;
        const char e = text.at(at++);
        switch (e) {
        case 'b': plain.append('\b'); break;
        case 'f': plain.append('\f'); break;
        case 'n': plain.append('\n'); break;
        case 'r': plain.append('\r'); break;
        case 't': plain.append('\t'); break;
        case 'u': {
            int unit = 0;
            int digits = 0;
            for (; digits < 4 && at < size; ++digits) {
                const int d = hexDigit(text.at(at));
                if (d < 0)
                    break;
                unit = unit * 16 + d;
                ++at;
            }
            flush();
            // Surrogate halves are kept as separate units: two keys that are
            // equal after decoding give equal unit sequences either way.
            decoded += QChar(char16_t(unit));
            break;
        }
        default: plain.append(e); break;  // \" \\ \/ and anything else as itself
        }
    }
    flush();
    return decoded;
}

struct Level
{
    bool object = false;
    bool expectingKey = false;
    QSet<QString> keys;
};

}  // namespace

bool hasRepeatedKey(const QByteArray& text)
{
    std::vector<Level> levels;
    const qsizetype size = text.size();
    qsizetype at = 0;
    while (at < size) {
        const char c = text.at(at++);
        switch (c) {
        case '{':
            levels.push_back(Level{true, true, {}});
            break;
        case '[':
            levels.push_back(Level{false, false, {}});
            break;
        case '}':
        case ']':
            if (!levels.empty())
                levels.pop_back();
            break;
        case ',':
            if (!levels.empty() && levels.back().object)
                levels.back().expectingKey = true;
            break;
        case '"': {
            const QString value = readString(text, at);
            if (!levels.empty() && levels.back().object && levels.back().expectingKey) {
                Level& level = levels.back();
                level.expectingKey = false;
                if (level.keys.contains(value))
                    return true;
                level.keys.insert(value);
            }
            break;
        }
        default:
            break;
        }
    }
    return false;
}

Read readDocument(const QByteArray& text)
{
    Read read;
    QJsonParseError error{};
    // The scan goes first: the toolkit's reader loses the memory on a
    // repeated key whether or not it then refuses the text.
    if (hasRepeatedKey(text)) {
        read.error = QStringLiteral("a key named twice in one object");
        return read;
    }
    read.document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        read.document = QJsonDocument();
        read.error = QStringLiteral("%1 at byte %2 of %3").arg(error.errorString()).arg(error.offset).arg(text.size());
    }
    return read;
}

}  // namespace OstJson
