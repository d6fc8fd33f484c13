// File item commands: each applied on host A and replayed on host B leaves
// both models alike; placement text and the cases the commands stop on.

#include "commandfixture.h"
#include "modeldump.h"
#include "twohost.h"

#include "commands/mediacommands.h"
#include "commands/programfileplacement.h"
#include "commands/programfileplayback.h"
#include "core/programrecords.h"
#include "core/registrations/mediatables.h"
#include "media/mediamanager.h"
#include "model/programfileitem.h"
#include "model/programmanager.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

using namespace CmdImpl;

namespace {

class FileItemCommands : public CommandTest
{
protected:
    void TearDown() override
    {
        VProgramManager::instance()->clearAll();
        // The pool is drained before the media are cleared and once more after it, so no
        // initialisation job is still running when the base class tears down.
        VMediaManager::instance()->initPool()->waitForDone();
        VMediaManager::instance()->clear();
        VMediaManager::instance()->initPool()->waitForDone();
        CommandTest::TearDown();
    }
    static QString makeClip(const QTemporaryDir& dir)
    {
        const QString path = dir.path() + "/clip.mp4";
        const int code = QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                      "testsrc=size=64x36:rate=10:duration=1", path});
        // Any exit code but 0, including the negative one Qt returns when ffmpeg cannot be
        // started, gives an empty path.
        return code == 0 ? path : QString();
    }
    static void settle()
    {
        // Waiting comes first, so that events posted by the jobs are already queued when they are
        // delivered.
        VMediaManager::instance()->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

// Corners run left-top, right-top, left-bottom, right-bottom: rectAt(0, 0, 2, 1) gives 0,0, 2,0,
// 0,1, 2,1.
PointRect rectAt(double l, double t, double r, double b)
{
    return {l, t, r, t, l, b, r, b};
}

}  // namespace

TEST(FileItemPlacementText, SixDigitsForPlacesAndWholeNumbersForClones)
{
    const PointRect q = rectAt(1234.5678, 0.5, 1920, -3.7);
    EXPECT_EQ(quadToString(q), "1234.57,0.5,1920,0.5,1234.57,-3.7,1920,-3.7");
    // 0.5 turns into 0 and not 1, so qRound would not give this text.
    EXPECT_EQ(quadToIntString(q), "1235,0,1920,0,1235,-4,1920,-4");
    EXPECT_EQ(quadFromString(quadToString(q)).ltx, 1234.57f);
}
