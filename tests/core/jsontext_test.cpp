#include "core/jsontext.h"

#include <QJsonObject>
#include <gtest/gtest.h>

TEST(JsonText, FindsAKeyNamedTwiceInOneObjectAtAnyDepth)
{
    struct Case
    {
        const char* text;
        bool repeated;
    };
    const Case cases[] = {
        {R"({"a":1,"b":2})", false},
        {R"({"a":1,"a":2})", true},
        {R"({"a":{"b":1},"a":{"b":2}})", true},
        // Equal keys in different objects, and a value equal to a key.
        {R"({"a":{"a":1},"b":{"a":"a"}})", false},
        {R"([{"a":1},{"a":2}])", false},
        {R"({"x":[{"k":1,"k":2}]})", true},
        // The same key written with and without escapes.
        {R"({"ab":1,"\u0061b":2})", true},
        {R"({"a\"b":1,"a\u0022b":2})", true},
        {R"({"\u4e2d":1,"中":2})", true},
        // Commas and braces inside strings are text, not structure.
        {R"({"a":"},{\"a\":","b":"x,\"a\""})", false},
        // Unfinished text is scanned as far as it goes.
        {R"({"a":1,"ab)", false},
        {R"({"a":1,"a":)", true},
        {"", false},
        {"\\", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OstJson::hasRepeatedKey(QByteArray(c.text)), c.repeated) << c.text;
}

TEST(JsonText, ReadsWholeTextAndRefusesTheRestWithAReason)
{
    const OstJson::Read good = OstJson::readDocument(R"({"type":3,"params":{"x":1}})");
    EXPECT_TRUE(good.error.isEmpty());
    EXPECT_EQ(good.document.object().value("params").toObject().value("x").toInt(), 1);

    const OstJson::Read twice = OstJson::readDocument(R"({"p":[1],"p":[2]})");
    EXPECT_TRUE(twice.document.isNull());
    EXPECT_TRUE(twice.error.contains("twice")) << twice.error.toStdString();

    const OstJson::Read cut = OstJson::readDocument(R"({"type":3,"para)");
    EXPECT_TRUE(cut.document.isNull());
    EXPECT_TRUE(cut.error.contains("at byte")) << cut.error.toStdString();
}
