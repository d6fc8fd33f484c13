// Cues on the layers of a program playing on the real engine: the program's
// own progress reports cross them on the engine clock, and each acts as its
// type says. The clip made by ffmpeg is red for its first four seconds, green
// for the next four and blue for the last four, so the read-back canvas shows
// where the program went. Removing a layer or a program takes its cues along.

#include "commands/controlcommands.h"
#include "commands/layercommands.h"
#include "commands/programcommands.h"
#include "commands/programfileplacement.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "effects/effectcatalogue.h"
#include "model/controlitem.h"
#include "model/programlayeritem.h"
#include "tests/commands/enginehelpers.h"

#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tuple>

using namespace enginetest;
using namespace CmdImpl;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 32;

enum Colour { Other = 0, Red = 1, Green = 2, Blue = 3 };

Colour colourAt(const QImage& picture)
{
    if (picture.isNull())
        return Other;
    const QRgb p = picture.pixel(kWidth / 2, kHeight / 2);
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    if (r > 200 && g < 60 && b < 60)
        return Red;
    if (g > 200 && r < 60 && b < 60)
        return Green;
    if (b > 200 && r < 60 && g < 60)
        return Blue;
    return Other;
}

// The progress reports of one program, as the layers receive them.
class ProgressLog : public QObject
{
public:
    explicit ProgressLog(VProgramItem* program) : m_program(program)
    {
        VMsgEngine::instance()->subscribe(this, MsgId::ProgramProgress);
    }
    ~ProgressLog() override { VMsgEngine::instance()->unsubscribeAll(this); }

    // The reports a seek sends (playing flag clear), by the position each reports.
    QList<int> seeks() const
    {
        QList<int> out;
        for (const auto& [program, playing, previous, current] : reports)
            if (!playing)
                out << current;
        return out;
    }

    QList<std::tuple<VProgramItem*, bool, int, int>> reports;

protected:
    void customEvent(QEvent* event) override
    {
        if (int(event->type()) != MsgId::ProgramProgress)
            return;
        const auto report = VMsgEngine::anyData(MsgId::ProgramProgress, event);
        if (std::get<0>(report) == m_program)
            reports << report;
    }

private:
    VProgramItem* m_program;
};

// The cue reports of the bus that announce a cue about to go.
class RemovedCues : public QObject
{
public:
    RemovedCues() { VMsgEngine::instance()->subscribe(this, MsgId::ControlItemRemoving); }
    ~RemovedCues() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QStringList guids;

protected:
    void customEvent(QEvent* event) override
    {
        if (int(event->type()) == MsgId::ControlItemRemoving)
            guids << VMsgEngine::anyData(MsgId::ControlItemRemoving, event)->guid();
    }
};

class CueEngine : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString path = s_dir->path() + "/colours.mp4";
        auto part = [](const char* colour) {
            return QStringLiteral("color=c=%1:size=%2x%3:rate=25:duration=4").arg(colour).arg(kWidth).arg(kHeight);
        };
        if (ffmpeg({"-f", "lavfi", "-i", part("red"), "-f", "lavfi", "-i", part("lime"), "-f", "lavfi", "-i",
                    part("blue"), "-filter_complex", "[0][1][2]concat=n=3:v=1:a=0", "-pix_fmt", "yuv420p", path}))
            s_clip = path;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
        s_clip.clear();
    }

    void SetUp() override
    {
        initEffectCatalogue();
        m_api = installRealEngine();
        ASSERT_NE(m_api, nullptr);
        ASSERT_FALSE(s_clip.isEmpty()) << "ffmpeg made no clip";
        VCanvasItem* output = blackCurrentCanvas("OutputCanvas", kWidth, kHeight);
        ASSERT_NE(output->renderTarget(), nullptr);
        VMediaItemBase* clip = addLibraryFile(s_clip);
        ASSERT_NE(clip, nullptr);
        ASSERT_TRUE(waitFor([&] { return VMediaManager::isAlive(clip) && clip->initState() == InitReady; }));

        m_program = VProgramManager::instance()->createProgram(
            VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, "On air",
                                              {VSafeObjectRegistry::createGuid()}),
            true);
        ASSERT_NE(m_program, nullptr);
        auto place = std::make_shared<ProgramFile::Add>(clip, m_program->layerAt(0),
                                                        axisRect(0, 0, kWidth, kHeight), 0);
        ASSERT_NE(VCMD::runCommand(place).cast<VProgramFileItemBase*>(), nullptr);
        ASSERT_TRUE(waitFor([&] { return m_program->refreshDuration() >= 11000; }))
            << "duration " << m_program->refreshDuration();
        auto addLayer = std::make_shared<Layer::Add>(m_program, "Cues", -1);
        m_cues = VCMD::runCommand(addLayer).cast<VProgramLayerItem*>();
        ASSERT_NE(m_cues, nullptr);

        m_shown = std::make_unique<ShownCanvas>(m_api, output->renderTarget(), kWidth, kHeight);
        ASSERT_TRUE(m_shown->isValid());
        ASSERT_TRUE(waitFor([&] { return colourAt(m_shown->read()) == Red; })) << "the first frame shows red";
    }

    void TearDown() override
    {
        m_shown.reset();
        EXPECT_TRUE(clearCase());
    }

    // A cue added as a peer repeats it: through the add command.
    VControlItem* addCue(int type, int offset, VProgramLayerItem* layer = nullptr)
    {
        auto add = std::make_shared<Control::Add>(layer ? layer : m_cues, type, offset);
        VCMD::runCommand(add);
        return findTarget<VControlItem>(add->controlGuid());
    }

    void play() { VCMD::runCommand(std::make_shared<Program::PlayPause>(m_program, true, m_api->alignedTime(2))); }

    // The colours the canvas showed, each change once, until it shows the
    // last one asked for or the wait ends.
    QList<Colour> watchUntil(Colour last, int ms = 60000)
    {
        QList<Colour> seen;
        waitFor(
            [&] {
                const Colour c = colourAt(m_shown->read());
                if (c != Other && (seen.isEmpty() || seen.last() != c))
                    seen << c;
                return c == last;
            },
            ms);
        return seen;
    }

    // The engine position once it has held still for a while (the program
    // paused or stopped); -1 when it kept moving.
    qint64 settledPosition()
    {
        qint64 last = -2;
        QElapsedTimer still;
        still.start();
        const bool settled = waitFor([&] {
            const qint64 now = m_program->currentPosition();
            if (now != last) {
                last = now;
                still.restart();
            }
            return still.elapsed() >= 1000;
        });
        return settled ? last : -1;
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline QString s_clip;
    VEngineApi* m_api = nullptr;
    VProgramItem* m_program = nullptr;
    VProgramLayerItem* m_cues = nullptr;
    std::unique_ptr<ShownCanvas> m_shown;
};

}  // namespace

TEST_F(CueEngine, AJumpWithPlayLeapsToItsTimeAndPlaysOn)
{
    VControlItem* jump = addCue(ControlJump, 500);
    ASSERT_NE(jump, nullptr);
    jump->setJumpTime(9000);
    ASSERT_TRUE(jump->play());
    ProgressLog log(m_program);
    play();

    EXPECT_EQ(watchUntil(Blue), (QList<Colour>{Red, Blue})) << "from red straight to blue: green is jumped over";
    m_shown->saveLast("cue_engine_jump.png");
    EXPECT_TRUE(waitFor([&] { return m_program->currentPosition() >= 9500; })) << "it plays on after the jump";
    EXPECT_TRUE(m_program->isPlaying());
    EXPECT_EQ(log.seeks(), QList<int>{9000}) << "one jump, to its time";
    // The jump ran from the first report past its time, not from a later one.
    for (const auto& [program, playing, previous, current] : log.reports)
        if (playing && current > 9000)
            EXPECT_GE(previous, 9000) << "nothing ran between the cue and the jump";
}

TEST_F(CueEngine, AJumpToALabelWithoutPlayStopsAtTheNearestLabelOfThatName)
{
    // Labels of one name on two layers of the program: the one nearest the
    // program's position when the jump runs is taken.
    VControlItem* nearer = addCue(ControlLabel, 5000);
    VControlItem* farther = addCue(ControlLabel, 11000, m_program->layerAt(0));
    ASSERT_TRUE(nearer && farther);
    nearer->rename("mark");
    farther->rename("mark");
    VControlItem* jump = addCue(ControlJump, 500);
    ASSERT_NE(jump, nullptr);
    jump->setPlay(false);
    jump->setJumpLabel("mark");
    ProgressLog log(m_program);
    play();

    EXPECT_EQ(watchUntil(Green), (QList<Colour>{Red, Green}));
    const qint64 held = settledPosition();
    EXPECT_GE(held, 5000);
    EXPECT_LT(held, 5100) << "paused at the label";
    EXPECT_FALSE(m_program->isPlaying());
    EXPECT_EQ(colourAt(m_shown->read()), Green);
    m_shown->saveLast("cue_engine_label_jump.png");
    EXPECT_EQ(log.seeks(), QList<int>{5000});
    EXPECT_EQ(jump->seekTime(), 5000) << "the label's time, kept for the next save";

    // Without a label of its name the jump does nothing, and saves -1.
    VControlItem* lost = addCue(ControlJump, 6000);
    ASSERT_NE(lost, nullptr);
    lost->setJumpLabel("nowhere");
    play();
    EXPECT_TRUE(waitFor([&] { return m_program->currentPosition() >= 6500; }));
    EXPECT_TRUE(m_program->isPlaying());
    EXPECT_EQ(log.seeks(), QList<int>{5000});
    EXPECT_EQ(lost->toPackage().attribute("seekTime").toInt(), -1);
}

TEST_F(CueEngine, APauseHoldsTheProgramJustPastItsTimeAndPlayGoesOnWithoutIt)
{
    ASSERT_NE(addCue(ControlPause, 1000), nullptr);
    ProgressLog log(m_program);
    play();

    EXPECT_TRUE(waitFor([&] { return !m_program->isPlaying(); })) << "the pause cue ran";
    const qint64 held = settledPosition();
    EXPECT_GE(held, 1000);
    EXPECT_LT(held, 4000) << "held within the red part, shortly after the cue";
    EXPECT_EQ(colourAt(m_shown->read()), Red);
    m_shown->saveLast("cue_engine_pause.png");
    EXPECT_TRUE(log.seeks().isEmpty()) << "a pause seeks nowhere";

    // Played again, the cue behind the position does not run again.
    play();
    EXPECT_TRUE(waitFor([&] { return m_program->currentPosition() >= held + 1000; }));
    EXPECT_TRUE(m_program->isPlaying());
}

TEST_F(CueEngine, AStopStopsTheProgramAtOnce)
{
    ASSERT_NE(addCue(ControlStop, 1000), nullptr);
    play();
    EXPECT_TRUE(waitFor([&] { return !m_program->isPlaying() && m_program->playState() == 2; }))
        << "state " << m_program->playState();
    EXPECT_EQ(settledPosition(), 0) << "a stopped program stands at its start";
    EXPECT_FALSE(m_program->isProgressTicking());
}

TEST_F(CueEngine, ALabelRunsNothing)
{
    ASSERT_NE(addCue(ControlLabel, 500), nullptr);
    ProgressLog log(m_program);
    play();
    EXPECT_TRUE(waitFor([&] { return m_program->currentPosition() >= 1500; }));
    EXPECT_TRUE(m_program->isPlaying());
    EXPECT_TRUE(log.seeks().isEmpty());
}

TEST_F(CueEngine, RemovingALayerOrItsProgramTakesItsCuesAlong)
{
    VControlItem* label = addCue(ControlLabel, 8000);
    VControlItem* jump = addCue(ControlJump, 1500);
    VControlItem* pause = addCue(ControlPause, 2000);
    VControlItem* kept = addCue(ControlLabel, 9000, m_program->layerAt(0));
    ASSERT_TRUE(label && jump && pause && kept);
    jump->setJumpLabel(label->name());
    const QStringList layerCues{label->guid(), jump->guid(), pause->guid()};
    ASSERT_EQ(m_program->controlItems().size(), 2);

    play();
    ASSERT_TRUE(waitFor([&] { return m_program->currentPosition() >= 300; }));
    RemovedCues removed;
    VCMD::runCommand(std::make_shared<Layer::Remove>(m_cues));
    m_cues = nullptr;
    EXPECT_EQ(removed.guids, layerCues) << "each cue is announced before it goes";
    for (const QString& guid : layerCues)
        EXPECT_FALSE(VSafeObjectRegistry::instance().contains(guid));
    EXPECT_EQ(m_program->controlItems(), QList<VControlItem*>{kept}) << "the label left the label list";
    EXPECT_EQ(m_program->labelTime(kept->name()), 9000);

    // The program plays past where the removed jump and pause sat.
    EXPECT_TRUE(waitFor([&] { return m_program->currentPosition() >= 2500; }));
    EXPECT_TRUE(m_program->isPlaying());
    EXPECT_EQ(colourAt(m_shown->read()), Red);

    const QString keptGuid = kept->guid();
    removed.guids.clear();
    VCMD::runCommand(std::make_shared<Program::RemoveProgram>(m_program));
    m_program = nullptr;
    EXPECT_EQ(removed.guids, QStringList{keptGuid});
    EXPECT_FALSE(VSafeObjectRegistry::instance().contains(keptGuid));
}
