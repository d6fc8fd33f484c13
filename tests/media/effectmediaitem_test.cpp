// The library entries that stand for catalogue effects: named from the
// catalogue, carrying the list they were given, and never holding engine media.

#include "effects/effectcatalogue.h"
#include "media/effectmediaitem.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QSet>

#include <gtest/gtest.h>

// Covers two known effects and an id the catalogue lacks: the unknown one still makes a usable
// item, with an empty key and name and the parameters it was given.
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
        // Without catalogue parameters a made-up one is used, so that the comparison below is
        // never between two empty lists.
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

        // No core is ever made, yet closing and initializing still succeed, so callers can treat
        // the entry like other media.
        EXPECT_EQ(item.createCore(), nullptr);
        EXPECT_LT(item.openCore(nullptr), 0) << "nothing to open is a failure";
        EXPECT_TRUE(item.closeCore(nullptr));
        EXPECT_TRUE(item.initialize());
        EXPECT_EQ(item.initState(), 3);
    }
    EXPECT_EQ(VEffectMediaItem(26, getEffectParams(26)).effectParams.size(), 6);
}

// Every catalogue entry has a picture, and the library's effect entries show
// the large variant as their thumbnail.
TEST(EffectMediaItem, CatalogueIconsAndLibraryThumbnailsLoad)
{
    initEffectCatalogue();
    ASSERT_EQ(effectCatalogue.size(), 28);
    QSet<QByteArray> distinct;
    for (const EffectDefinition& entry : effectCatalogue) {
        SCOPED_TRACE(entry.icon.toStdString());
        const QPixmap icon(entry.icon);
        ASSERT_FALSE(icon.isNull());
        // The file name tells the variant: names ending in "_big.png" must be 120 by 90, the
        // others 32 by 32.
        const bool big = entry.icon.endsWith(QLatin1String("_big.png"));
        EXPECT_EQ(icon.size(), big ? QSize(120, 90) : QSize(32, 32));
        const QImage pixels = icon.toImage();
        // The bytes are copied into the set, which therefore outlives the image. Two entries with
        // the same pixels would collapse into one and make the count below fall short.
        distinct.insert(QByteArray(reinterpret_cast<const char*>(pixels.constBits()), int(pixels.sizeInBytes())));
    }
    EXPECT_EQ(distinct.size(), effectCatalogue.size()) << "each effect has its own glyph";

    VMediaManager* manager = VMediaManager::instance();
    manager->createDefaultGroups();
    VMediaGroup* effects = manager->getMediaGroup(64);
    ASSERT_NE(effects, nullptr);
    const auto items = effects->mediaItems(false);
    ASSERT_EQ(items.size(), 5);
    for (VMediaItemBase* item : items) {
        auto* entry = dynamic_cast<VEffectMediaItem*>(item);
        ASSERT_NE(entry, nullptr);
        SCOPED_TRACE(entry->effectId);
        EXPECT_FALSE(entry->thumbnail().isNull());
        EXPECT_EQ(entry->thumbnail().size(), QSize(120, 90));
    }
    // Pool work and the events it queued are finished while the items still exist; only then is
    // the library cleared. The second round does the same for whatever clearing set off.
    manager->initPool()->waitForDone();
    QCoreApplication::processEvents();
    manager->clear();
    manager->initPool()->waitForDone();
    QCoreApplication::processEvents();
}
