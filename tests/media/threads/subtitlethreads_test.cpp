// A scrolling subtitle's pictures taken on an engine thread while the main
// thread applies other settings: every picture is whole, of one look or the
// other. Texts are drawn with an installed font.
#include "core/safeobject.h"
#include "media/subtitlemediaitem.h"
#include "tests/media/enginepictures.h"

#include <gtest/gtest.h>

namespace {

using Prop = st_SubtitleMediaStru::_SubtitleProp;

}  // namespace

TEST(SubtitleThreads, TheEngineThreadTakesPicturesWhileTheMainThreadChangesTheSettings)
{
    using namespace EnginePictures;
    // Two looks told apart at a glance, both scrolling: red text on black in
    // a 120 x 40 area, and blue text on green in a 100 x 30 area.
    const QColor black(0, 0, 0), red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
    auto look = [&](int round) {
        const bool second = round % 2;
        Prop p;
        p.text = QStringLiteral("Race %1 with a longer text").arg(round);
        p.font = QFont(QStringLiteral("Liberation Sans"), 20);
        p.scrollDirection = second ? 2 : 1;
        p.scrollSpeed = 5;
        p.areaWidth = second ? 100 : 120;
        p.areaHeight = second ? 30 : 40;
        p.frontColor = second ? blue : red;
        p.bkColor = second ? green : black;
        return p;
    };
    VSubtitleMediaItem item(VSafeObjectRegistry::createGuid(), look(0));
    // A window of a scrolling text may show the background alone or a
    // glyph's edge: each pixel of a look's picture is a blend of its colours.
    auto ofColours = [](QColor background, QColor text) {
        return [=](const QImage& p) { return blendOf(p, background, text, false); };
    };
    EngineThread engine(&item, nullptr,
                        {{"first", QSize(120, 40), ofColours(black, red)}, {"second", QSize(100, 30), ofColours(green, blue)}},
                        "subtitle");
    // The settings command's apply, as the operator edits the subtitle.
    EXPECT_TRUE(changeUntilEveryLookSeen({&engine}, [&](int round) { item.applyProperties(look(round)); }))
        << engine.summary();
    item.applyProperties(look(0));
    EXPECT_TRUE(waitForNewPictureOf(engine, 0)) << engine.summary();
    engine.stop();
    EXPECT_EQ(engine.torn(), 0) << engine.summary();
}
