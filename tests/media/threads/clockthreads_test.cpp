// Pictures of the clock kinds (digital and analogue clocks, counts down and
// up) taken on an engine thread while the main thread changes their settings,
// names and running states: every picture is whole, of one look or the other.
#include "core/invoker.h"
#include "media/clockmediaitem.h"
#include "media/countdownmediaitem.h"
#include "media/simulateclockmediaitem.h"
#include "tests/media/enginepictures.h"
#include "tests/media/fakemediaengine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A count state holder standing for a placement.
class Holder : public VCoreMediaUser, public VCountStateHolder
{
public:
    VCountState countState() const override
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_state;
    }
    void updateCountState(const std::function<void(VCountState&)>& change) override
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        change(m_state);
    }

private:
    mutable std::mutex m_mutex;
    VCountState m_state;
};

}  // namespace

TEST(ClockThreads, PicturesProducedOnTheEngineThreadStayWholeWhileSettingsChange)
{
    using namespace EnginePictures;
    FakeMediaEngine engine;
    InvokerHelper::instance()->enable();  // as the application object does at start-up
    VNumClockMediaItem clock(VSafeObjectRegistry::createGuid());
    VSimulateClockMediaItem face(VSafeObjectRegistry::createGuid());
    VCountDownMediaItem down(VSafeObjectRegistry::createGuid(), 1);
    VCountDownMediaItem up(VSafeObjectRegistry::createGuid(), 0);
    Holder downPlacement, upPlacement;
    VEngineObject* downCore = downPlacement.acquireCore(&down);
    VEngineObject* upCore = upPlacement.acquireCore(&up);
    ASSERT_NE(downCore, nullptr);
    ASSERT_NE(upCore, nullptr);

    // Each kind switches between two looks: red text on black in a small
    // font, and blue text on green in a large one (the analogue face: every
    // colour red, or every colour blue).
    const QColor black(0, 0, 0), red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
    auto clockLook = [&](bool second) {
        auto s = st_ClockMediaStru::_ClockInfo::newClock();
        s._color = second ? blue : red;
        s._bkgColor = second ? green : black;
        s.font = QFont(QStringLiteral("Liberation Sans"), second ? 30 : 14);
        s._prefixStr = second ? QStringLiteral("Second ") : QStringLiteral("First ");
        return s;
    };
    auto faceLook = [](bool second) {
        auto tone = [second](int level) { return second ? VColorRecord{255, 0, 0, level} : VColorRecord{255, level, 0, 0}; };
        st_SimulateClockMediaStru::_SimulateClockInfo s;
        s.backColor = tone(120);
        s.fontColor = s.minutePointColor = s.secondPointColor = tone(255);
        s.hourHandColor = tone(200);
        s.minuteHandColor = tone(230);
        s.secondHandColor = tone(255);
        s.fixedText = second ? QStringLiteral("SECOND") : QStringLiteral("first");
        s.state = 11;
        return s;
    };
    auto countLook = [&](const VCountDownMediaItem& item, bool second) {
        auto s = item.countInfo();
        s._color = second ? blue : red;
        s._bkgColor = second ? green : black;
        s.font = QFont(QStringLiteral("Liberation Sans"), second ? 30 : 14);
        return s;
    };
    struct Kind
    {
        std::string name;
        VMemoryImageProducer* producer;
        VEngineObject* core;
        std::function<void(bool second)> apply;
        bool face;  // told apart by colour families; the others by text colours and height
    };
    const std::vector<Kind> kinds = {
        {"digital_clock", &clock, nullptr, [&](bool second) { clock.applySettings(clockLook(second)); }, false},
        {"analogue_clock", &face, nullptr, [&](bool second) { face.applySettings(faceLook(second)); }, true},
        {"count_down", &down, downCore, [&](bool second) { down.applySettings(countLook(down, second)); }, false},
        {"count_up", &up, upCore, [&](bool second) { up.applySettings(countLook(up, second)); }, false},
    };
    std::vector<std::unique_ptr<EngineThread>> threads;
    for (const Kind& kind : kinds) {
        std::vector<Look> looks = {
            {"first", QSize(800, 800), [](const QImage& p) { return onlyChannels(p, qRgb(255, 0, 0)); }},
            {"second", QSize(800, 800), [](const QImage& p) { return onlyChannels(p, qRgb(0, 0, 255)); }}};
        if (!kind.face) {
            // The heights of the two looks' pictures, from pictures taken here.
            kind.apply(true);
            const int second = pictureNow(kind.producer, kind.core).height();
            kind.apply(false);
            const int first = pictureNow(kind.producer, kind.core).height();
            ASSERT_GT(first, 0) << kind.name;
            ASSERT_NE(first, second) << kind.name;
            looks = {{"first", QSize(0, first), [=](const QImage& p) { return blendOf(p, black, red); }},
                     {"second", QSize(0, second), [=](const QImage& p) { return blendOf(p, green, blue); }}};
        }
        kind.apply(false);
        threads.push_back(std::make_unique<EngineThread>(kind.producer, kind.core, looks, kind.name));
    }

    // The operator's changes meanwhile: settings, names, the counts started and paused.
    std::vector<const EngineThread*> watched;
    for (const auto& t : threads)
        watched.push_back(t.get());
    EXPECT_TRUE(changeUntilEveryLookSeen(watched, [&](int round) {
        for (const Kind& kind : kinds)
            kind.apply(round % 2);
        for (Holder* placement : {&downPlacement, &upPlacement})
            placement->updateCountState([round](VCountState& state) { state.running = round % 3; });
        const QString name = QStringLiteral("Renamed %1 with a longer name than before").arg(round);
        for (VMediaItemBase* item : std::initializer_list<VMediaItemBase*>{&clock, &face, &down, &up})
            item->rename(name, false);
    })) << "each look reached the engine's thread a few times";
    // The last settings are what the engine's thread gets from now on.
    for (const Kind& kind : kinds)
        kind.apply(false);
    for (const auto& t : threads)
        EXPECT_TRUE(waitForNewPictureOf(*t, 0)) << t->summary();
    for (const auto& t : threads) {
        t->stop();
        EXPECT_EQ(t->torn(), 0) << t->summary();
    }
    downPlacement.releaseAllCores();
    upPlacement.releaseAllCores();
}
