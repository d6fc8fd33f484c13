// Names from outside lose what is not text: the direction overrides and
// marks that would reorder what is shown around them, zero-width and other
// format characters, control characters, separators, broken surrogates.
#include "core/outsidetext.h"

#include <gtest/gtest.h>

namespace {

// Goes through code points one at a time, so that a character above 0xFFFF becomes a surrogate
// pair: 0x1F600 gives the two units 0xD83D and 0xDE00. The length of 1 is needed because the code
// has no terminator after it.
QString fromUcs4(std::initializer_list<char32_t> codes)
{
    QString text;
    for (char32_t code : codes)
        text += QString::fromUcs4(&code, 1);
    return text;
}

TEST(OutsideName, WhatIsNotTextIsTakenOut)
{
    const QString rlo = QString(QChar(0x202E));
    // Each row is compared exactly, so a removed character may leave neither a gap nor a
    // replacement. In the row with the override in the middle, a display that obeys 0x202E would
    // show "abcexe.jpg" for a name that ends in ".exe".
    const struct
    {
        const char* what;
        QString text;
        // QString() compares equal to an empty string that is not null, so the last row accepts
        // either.
        QString plain;
    } cases[] = {
        {"a plain name stays", QStringLiteral("预案 A-1"), QStringLiteral("预案 A-1")},
        {"128 right-to-left overrides", QString(128, QChar(0x202E)) + QStringLiteral("台标"), QStringLiteral("台标")},
        {"an override in the middle", QStringLiteral("abc") + rlo + QStringLiteral("gpj.exe"), QStringLiteral("abcgpj.exe")},
        {"marks, embeddings and isolates",
         fromUcs4({0x200E, 'a', 0x200F, 0x202A, 'b', 0x202C, 0x2066, 'c', 0x2069, 0x061C}), QStringLiteral("abc")},
        {"zero-width and byte-order marks", fromUcs4({0xFEFF, 'x', 0x200B, 'y', 0x2060}), QStringLiteral("xy")},
        {"control characters, a tab and line ends", fromUcs4({'a', 0x01, '\t', 'b', '\n', 0x7F, 0x85, 'c'}),
         QStringLiteral("abc")},
        {"line and paragraph separators", fromUcs4({'a', 0x2028, 'b', 0x2029}), QStringLiteral("ab")},
        {"non-characters", fromUcs4({'a', 0xFFFF, 0xFDD0, 'b', 0x1FFFE}), QStringLiteral("ab")},
        {"a character beyond the first plane stays", fromUcs4({'a', 0x1F600, 'b'}), fromUcs4({'a', 0x1F600, 'b'})},
        {"an unpaired surrogate goes", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00),
         QStringLiteral("ab")},
        {"blanks stay where they are", QStringLiteral("  x  y  "), QStringLiteral("  x  y  ")},
        {"nothing but overrides leaves nothing", QString(5, QChar(0x202E)), QString()},
    };
    // EXPECT lets the remaining rows run after a failure, and the row's description tells which
    // one failed.
    for (const auto& c : cases)
        EXPECT_EQ(plainOutsideName(c.text), c.plain) << c.what;
}

}  // namespace
