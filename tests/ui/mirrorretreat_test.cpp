/*
 * Drives an undo history through a one-number editor and checks the number after each undo and
 * redo. A snapshot is recorded before a change, so undo loads the state from before it and redo
 * brings the later state back. Nothing is stored until startRecording() has been called. Since the
 * editor's load callback calls record() itself, the cases also show that loading leaves the
 * history's steps alone.
 */
#include "ui/mirrorretreat.h"

#include <gtest/gtest.h>

namespace {

// A tiny editor whose whole state is one number; load may record again, as
// real editors do when their setters call record().
struct Editor
{
    int value = 0;
    VMirrorRetreat history;

    Editor()
    {
        history.setCallbacks([this](QDataStream& in) { in >> value; history.record(); },
                             [this](QDataStream& out) { out << value; });
    }
    void change(int v)
    {
        history.record();
        value = v;
    }
};

}  // namespace

TEST(MirrorRetreat, NothingIsRecordedBeforeStartRecording)
{
    Editor e;
    e.change(1);
    EXPECT_TRUE(e.history.undoEmpty());
    e.history.startRecording();
    e.history.undo();  // no change yet
    EXPECT_EQ(e.value, 1);
    EXPECT_TRUE(e.history.undoEmpty());
}

TEST(MirrorRetreat, UndoAndRedoOneChange)
{
    Editor e;
    e.value = 5;
    e.history.startRecording();
    e.change(7);
    EXPECT_FALSE(e.history.undoEmpty());
    e.history.undo();
    EXPECT_EQ(e.value, 5);
    EXPECT_FALSE(e.history.redoEmpty());
    e.history.redo();
    EXPECT_EQ(e.value, 7);
    EXPECT_TRUE(e.history.redoEmpty());
    e.history.redo();
    EXPECT_EQ(e.value, 7);
}

TEST(MirrorRetreat, KeepsTwentyStepsAndLoadingAddsNothing)
{
    // The 25 changes record the values 0 to 24 as snapshots. With the newest 20 kept, 5 to 24
    // remain, so the undos stop at 5 and a further one changes nothing.
    Editor e;
    e.history.startRecording();
    for (int i = 1; i <= 25; ++i)
        e.change(i);
    int undos = 0;
    while (!e.history.undoEmpty()) {
        e.history.undo();
        ++undos;
    }
    EXPECT_EQ(undos, 20);
    EXPECT_EQ(e.value, 5);
    e.history.undo();
    EXPECT_EQ(e.value, 5);
    for (int i = 0; i < 20; ++i)
        e.history.redo();
    EXPECT_EQ(e.value, 25);
    EXPECT_TRUE(e.history.redoEmpty());
}

TEST(MirrorRetreat, ANewChangeDropsTheRedoBranch)
{
    Editor e;
    e.history.startRecording();
    for (int i = 1; i <= 3; ++i)
        e.change(i);
    e.history.undo();
    e.history.undo();
    EXPECT_EQ(e.value, 1);
    // Records 1 and drops the redo steps to 2 and 3. The line of states is now 0, 1, 10, which the
    // undos and redos below walk through.
    e.change(10);
    EXPECT_TRUE(e.history.redoEmpty());
    e.history.undo();
    EXPECT_EQ(e.value, 1);
    e.history.undo();
    EXPECT_EQ(e.value, 0);
    e.history.redo();
    e.history.redo();
    EXPECT_EQ(e.value, 10);
}

TEST(MirrorRetreat, SwitchingRecordingOffMakesSeveralChangesOneStep)
{
    Editor e;
    e.history.startRecording();
    EXPECT_TRUE(e.history.armed());
    EXPECT_TRUE(e.history.recording());
    EXPECT_FALSE(e.history.canUndo());
    e.history.record();  // the step's snapshot, taken before its changes
    e.history.setRecording(false);
    // Neither change stores a snapshot here, so the single step spans 0 to 2 and the value 1 is
    // never restored.
    e.change(1);
    e.change(2);
    e.history.setRecording(true);
    EXPECT_TRUE(e.history.canUndo());
    e.history.undo();
    EXPECT_EQ(e.value, 0);
    EXPECT_FALSE(e.history.canUndo());
    EXPECT_TRUE(e.history.canRedo());
    EXPECT_TRUE(e.history.recording());  // undo switches it on again after loading
    e.history.redo();
    EXPECT_EQ(e.value, 2);
    EXPECT_FALSE(e.history.canRedo());
}
