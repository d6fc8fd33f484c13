// The count of a count-down or count-up file item through start, pause,
// resume and reset, as its media item draws it.

#include "media/countdownmediaitem.h"
#include "model/programcountdownitem.h"
#include "tests/media/fakemediaengine.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// The seconds the media item shows for the item now (advancing its count as
// the media item's picture requests do).
qint64 shownSeconds(const VCountDownMediaItem& media, VProgramCountDownItem& item)
{
    st_CountDownMediaStru::_CountDownInfo settings = media.countInfo();
    settings._prefixStr.clear();
    QString text;
    item.updateCountState([&](VCountState& c) {
        text = VCountDownMediaItem::countText(settings, c, QDateTime::currentDateTime());
    });
    return text.trimmed().chopped(1).toLongLong();  // " 57秒"
}

}  // namespace

TEST(CountDownFileItem, StartsPausesResumesAndResetsItsCount)
{
    FakeMediaEngine engine;
    for (int kind : {1, 0}) {
        SCOPED_TRACE(kind == 1 ? "count-down" : "count-up");
        VCountDownMediaItem media(VSafeObjectRegistry::createGuid(), kind);
        auto settings = media.countInfo();
        settings._timingLength = 100;
        media.applySettings(settings);
        VProgramCountDownItem item(VSafeObjectRegistry::createGuid(), &media, nullptr);
        EXPECT_EQ(item.record().type, kind == 1 ? 0x40000 : 0x400000);
        EXPECT_TRUE(item.countState().resetPending);
        EXPECT_EQ(shownSeconds(media, item), kind == 1 ? 100 : 0) << "a reset count shows its start";

        item.countControl(PlayCommandPlay);
        EXPECT_TRUE(item.countState().running);
        EXPECT_FALSE(item.countState().resetPending);
        // Started 30 s ago: the reference time moves back as if it had.
        item.updateCountState([](VCountState& c) { c.referenceTime = c.referenceTime.addSecs(-30); });
        const qint64 running = shownSeconds(media, item);
        EXPECT_NEAR(running, kind == 1 ? 70 : 30, 1);

        item.countControl(PlayCommandPause);
        EXPECT_TRUE(item.countState().paused);
        EXPECT_FALSE(item.countState().running);
        // A paused count keeps its seconds, however long it waits.
        item.updateCountState([](VCountState& c) { c.referenceTime = c.referenceTime.addSecs(-500); });
        EXPECT_EQ(shownSeconds(media, item), item.countState().heldSeconds);
        EXPECT_NEAR(item.countState().heldSeconds, running, 1);

        item.countControl(PlayCommandPlay);
        EXPECT_NEAR(shownSeconds(media, item), running, 1) << "resumed where it paused";

        item.countControl(PlayCommandStop);
        EXPECT_TRUE(item.countState().resetPending);
        EXPECT_EQ(shownSeconds(media, item), kind == 1 ? 100 : 0);
        item.countControl(E_PlayCommand(7));
        EXPECT_TRUE(item.countState().resetPending) << "an unknown command changes nothing";
    }
}
