/*
 * Filters a name one code point at a time: plainOutsideName joins surrogate pairs and asks
 * isTextCharacter whether the character stays. What fails is dropped without a replacement, so the
 * result can be shorter or empty.
 */
#include "core/outsidetext.h"

namespace {

bool isTextCharacter(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        break;
    }
    return !QChar::isNonCharacter(code);
}

}  // namespace

QString plainOutsideName(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Characters above U+FFFF are judged as one code point; their halves alone have the
        // surrogate category and would be dropped.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (isTextCharacter(code))
                out.append(c).append(text.at(i + 1));
            ++i;
            continue;
        }
        if (c.isSurrogate())
            continue;
        if (isTextCharacter(c.unicode()))
            out.append(c);
    }
    return out;
}
