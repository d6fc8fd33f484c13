// Dotted version numbers: parsing, comparison and text.
#include "core/version.h"

#include <gtest/gtest.h>

namespace {

TEST(Version, ComparesEveryPartButTheLast)
{
    const struct
    {
        const char* a;
        const char* b;
        bool greater;
    } cases[] = {
        {"2.9", "2.3", false},  // two parts: only the first is compared
        {"3.0", "2.9", true},
        {"2.2.1.0", "2.2.0.99999", true},
        {"2.2.0.12412", "2.2.0.12000", false},
        {"2.9.1", "2.9", true},  // more parts wins
        {"2.9", "2.9.1", false},
        {"1.3.0", "1.2.9", true},
        {"7", "3", false},  // one part: never greater
        {"2.3", "2.3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VVersion(c.a) > VVersion(c.b), c.greater) << c.a << " > " << c.b;
}

// The count follows the text even when the numbers are not kept: five parts give count 5 but are
// written as zeros.
TEST(Version, EqualityAndTextFollowTheStoredParts)
{
    const struct
    {
        const char* text;
        int count;
        const char* written;
    } cases[] = {
        {"1.2.3.4", 4, "1.2.3.4"},
        {"1.2.3", 3, "1.2.0"},  // three parts keep the third in the last place
        {"2.9", 2, "2.9"},
        {"12", 1, "0"},
        {"", 1, "0"},
        {"1.x.3.4", 4, "1.0.3.4"},
        {"1.2.3.4.5", 5, "0.0.0.0.0"},
    };
    for (const auto& c : cases) {
        const VVersion v(QString::fromLatin1(c.text));
        EXPECT_EQ(v.count(), c.count) << c.text;
        EXPECT_EQ(v.toString(), QString::fromLatin1(c.written)) << c.text;
    }
    // Equality goes with the written form: "1.2.3" and "1.2.4" both read 1.2.0, so they are equal,
    // while 2.9 and 2.8 differ.
    EXPECT_TRUE(VVersion("1.2.3") == VVersion("1.2.4"));
    EXPECT_TRUE(VVersion("5") == VVersion("9"));
    EXPECT_FALSE(VVersion("2.9") == VVersion("2.9.0"));
    EXPECT_FALSE(VVersion("2.9") == VVersion("2.8"));
    const VVersion copy(VVersion("3.1.4.1"));
    EXPECT_EQ(copy.toString(), QStringLiteral("3.1.4.1"));
    // The third number sits at index 3, so index 2 stays zero and the text above ends in 0.
    EXPECT_EQ(VVersion("1.2.3").part(3), 3);
}

}  // namespace
