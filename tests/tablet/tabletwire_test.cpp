/*
 * Pins the table from message names to codes and the lenient reading of request parameters, with
 * literal names and inline JSON and no engine or connection.
 */
#include "tablet/tabletwire.h"
#include "tablet/websocketmessagehandler.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(TabletWire, TheCatalogueHoldsItsFortyFiveNamesExactly)
{
    EXPECT_EQ(TabletWire::nameTable().size(), 45);
    EXPECT_EQ(TabletWire::codeOf("OstrevaneMsg_filePositionChanged"), 4026);
    // Names match case-sensitively: with a capital F the name is unknown, and an unknown name
    // gives 0.
    EXPECT_EQ(TabletWire::codeOf("OstrevaneMsg_FilePositionChanged"), 0);
    EXPECT_EQ(TabletWire::codeOf("OstrevaneMsg_WriteLog"), 4400);
    EXPECT_EQ(TabletWire::codeOf("OstrevaneMsg_MediaLibsChanged"), 0);
}

TEST(TabletWire, ParametersReadWithPlainConversions)
{
    const QJsonObject p = QJsonDocument::fromJson(R"({"s":"x","n":3,"f":2.5,"b":true,"bs":"true","big":1e20})").object();
    EXPECT_EQ(TabletWire::paramString(p, "s"), "x");
    EXPECT_EQ(TabletWire::paramString(p, "n"), "");
    EXPECT_EQ(TabletWire::paramInt(p, "n"), 3);
    // A fraction is not truncated: 2.5 gives 0, as does 1e20, which no int holds.
    EXPECT_EQ(TabletWire::paramInt(p, "f"), 0);
    EXPECT_EQ(TabletWire::paramInt(p, "big"), 0);
    EXPECT_DOUBLE_EQ(TabletWire::paramDouble(p, "f"), 2.5);
    EXPECT_TRUE(TabletWire::paramBool(p, "b"));
    EXPECT_FALSE(TabletWire::paramBool(p, "bs"));
    EXPECT_TRUE(TabletWire::params(QJsonObject{{"params", 5}}).isEmpty());
}
