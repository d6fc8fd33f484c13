// The library entries that stand for catalogue effects: named from the
// catalogue, carrying the list they were given, and never holding engine media.

#include "effects/effectcatalogue.h"
#include "media/effectmediaitem.h"

#include <gtest/gtest.h>

TEST(EffectMediaItem, NamedFromTheCatalogueAndCoreless)
{
    initEffectCatalogue();
    struct Case
    {
        int id;
        const char* key;
        bool named;
    };
    for (const Case& c : {Case{26, "Clip", true}, Case{2, "Cover", true}, Case{999, "", false}}) {
        SCOPED_TRACE(c.id);
        EffectParams given = getEffectParams(c.id);
        if (given.isEmpty())
            given = {{"anything", EffectParamFloat, 0.5}};
        VEffectMediaItem item(c.id, given);
        EXPECT_EQ(item.effectId, c.id);
        EXPECT_EQ(item.effectKey, QString::fromLatin1(c.key));
        EXPECT_EQ(item.effectName.isEmpty(), !c.named);
        EXPECT_EQ(item.effectParams, given);
        EXPECT_EQ(item.mimeType(), "vmedia/effect");
        EXPECT_EQ(item.kindColor(), QColor(218, 188, 77, 255));
        EXPECT_TRUE(item.path().isEmpty());

        EXPECT_EQ(item.createCore(), nullptr);
        EXPECT_LT(item.openCore(nullptr), 0) << "nothing to open is a failure";
        EXPECT_TRUE(item.closeCore(nullptr));
        EXPECT_TRUE(item.initialize());
        EXPECT_EQ(item.initState(), 3);
    }
    EXPECT_EQ(VEffectMediaItem(26, getEffectParams(26)).effectParams.size(), 6);
}
