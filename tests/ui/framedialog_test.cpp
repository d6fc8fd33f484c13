// The dialog frame on a real X server: button order, close results, the
// content page's hooks, sizes, mouse moving and resizing, and its look.
#include "guitestkit.h"

#include "core/msgengine.h"
#include "ui/dialogcontentbase.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace UiTest;
using FD = VFrameDialog;

class TestPage : public VDialogContentBase
{
public:
    // The size tests build on these numbers: 300 + 44 gives the frame width of 344, and 200 + 137
    // gives its height of 337 with a button bar. Changing the size here breaks those sums.
    TestPage() { resize(300, 200); }
    bool allowOk = true;
    int oks = 0, cancels = 0, applies = 0, closes = 0;
    // Borrowed: it holds the address passed to setData and is compared as an address, never read
    // through or freed here.
    QString* record = nullptr;

    // Counts before it answers, so a refused attempt is counted too. The veto test relies on this
    // when it expects two calls for one refusal and one acceptance.
    bool onOk() override { ++oks; return allowOk; }
    void onCancel() override { ++cancels; }
    void onApply() override { ++applies; }
    void onClose() override { ++closes; }
    // The void pointer carries no type, so whatever is passed through the frame must really be a
    // QString; the cast cannot detect anything else.
    void setData(void* r) override { record = static_cast<QString*>(r); }
    void getParam(void* r) override { *static_cast<QString*>(r) = QStringLiteral("filled"); }
};

// The visible codes of the button bar, left to right.
std::vector<int> shownOrder(VFrameDialog* frame)
{
    // A child widget counts as visible only while its window is shown, so this has to run inside a
    // whenShown step. Before that the result would be empty.
    std::vector<QAbstractButton*> shown;
    for (QAbstractButton* b : frame->buttons()) {
        if (b->isVisible())
            shown.push_back(b);
    }
    // Sorting by x makes the result independent of the order in which buttons() lists them. x() is
    // relative to the parent, so the comparison assumes the buttons share one.
    std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    std::vector<int> codes;
    for (QAbstractButton* b : shown)
        codes.push_back(FD::standardButtonOf(b));
    return codes;
}

TEST(FrameDialog, ButtonsShowInDisplayOrder)
{
    // The mask is a bitwise OR and carries no order, so the expected lists state the layout. The
    // last row shows that writing order is irrelevant: Help is named first but stands rightmost,
    // after Reset and Close.
    const struct
    {
        int mask;
        std::vector<int> order;
    } cases[] = {
        {FD::Ok | FD::Cancel, {FD::Ok, FD::Cancel}},
        {FD::Yes | FD::No | FD::Cancel, {FD::Yes, FD::No, FD::Cancel}},
        {FD::Save | FD::Discard | FD::Cancel, {FD::Save, FD::Discard, FD::Cancel}},
        {FD::Apply | FD::Ok | FD::Cancel, {FD::Apply, FD::Ok, FD::Cancel}},
        {FD::Yes | FD::YesToAll | FD::No | FD::NoToAll, {FD::Yes, FD::YesToAll, FD::No, FD::NoToAll}},
        {FD::Help | FD::Reset | FD::Close, {FD::Reset, FD::Close, FD::Help}},
    };
    for (const auto& c : cases) {
        TestPage* page = new TestPage;
        FD frame(QStringLiteral("Order"), page, c.mask);
        std::vector<int> seen;
        // Must be queued before exec(), which blocks in its own event loop. The zero timer fires
        // inside that loop, and the click in the step is what lets exec() return.
        whenShown([&seen](QDialog*, VFrameDialog* f) {
            seen = shownOrder(f);
            // Clicking the rightmost button also checks the codes: exec() must return the last
            // entry of the expected order. back() needs at least one visible button, which each
            // mask in the table provides.
            QTest::mouseClick(buttonWithCode(f, seen.back()), Qt::LeftButton);
        });
        EXPECT_EQ(frame.exec(), c.order.back()) << std::hex << c.mask;
        EXPECT_EQ(seen, c.order) << std::hex << c.mask;
    }
}

TEST(FrameDialog, CloseButtonAndEscapeGiveTheCloseResult)
{
    // The result when nothing is picked explicitly. A refusing button wins (No, Cancel, and Abort
    // ahead of Close), a lone Ok stands for itself, and Apply with Ok gives 0 because neither is a
    // way out. An empty mask gives 0 as well.
    const struct
    {
        int mask;
        int result;
    } cases[] = {
        {FD::Yes | FD::No, FD::No},
        {FD::Ok | FD::Cancel, FD::Cancel},
        {FD::Ok, FD::Ok},
        {FD::Apply | FD::Ok, 0},
        {FD::Yes | FD::Abort | FD::Close, FD::Abort},
        {0, 0},
    };
    for (const auto& c : cases) {
        // Both ways out get a fresh frame and page, so no result or state carries over from the
        // run before.
        for (bool escape : {false, true}) {
            FD frame(QStringLiteral("Close"), new TestPage, c.mask);
            whenShown([escape](QDialog* wrapper, VFrameDialog* f) {
                // The key goes to the wrapper, which is the modal window, while the close button
                // is a child of the frame. Both paths must end in the same result.
                if (escape)
                    QTest::keyClick(wrapper, Qt::Key_Escape);
                else
                    QTest::mouseClick(closeButton(f), Qt::LeftButton);
            });
            EXPECT_EQ(frame.exec(), c.result) << std::hex << c.mask << (escape ? " escape" : " close button");
        }
    }
}

TEST(FrameDialog, EveryButtonReturnsItsOwnCode)
{
    // The casts give the list one element type, int, the type exec() is compared with.
    for (int code : {int(FD::Yes), int(FD::No)}) {
        FD frame(QStringLiteral("Pick"), new TestPage, FD::Yes | FD::No);
        whenShown([code](QDialog*, VFrameDialog* f) { QTest::mouseClick(buttonWithCode(f, code), Qt::LeftButton); });
        EXPECT_EQ(frame.exec(), code);
    }
}

TEST(FrameDialog, AVetoingOkHandlerKeepsTheDialogOpen)
{
    auto* page = new TestPage;
    page->allowOk = false;
    FD frame(QStringLiteral("Veto"), page, FD::Ok | FD::Cancel | FD::Apply);
    // Both flags start as false, the failing value, so the test cannot pass if the step is not
    // run.
    bool openAfterOk = false, openAfterApply = false;
    whenShown([&](QDialog* wrapper, VFrameDialog* f) {
        // The first Ok is refused and leaves the dialog up, Apply runs its hook without closing,
        // and the second Ok is accepted. That makes oks 2 and applies 1.
        QTest::mouseClick(buttonWithCode(f, FD::Ok), Qt::LeftButton);
        openAfterOk = wrapper->isVisible();
        QTest::mouseClick(buttonWithCode(f, FD::Apply), Qt::LeftButton);
        openAfterApply = wrapper->isVisible();
        // Has to change before the next click: with the veto still in place the dialog would stay
        // open and exec() would not return.
        page->allowOk = true;
        QTest::mouseClick(buttonWithCode(f, FD::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(frame.exec(), FD::Ok);
    EXPECT_TRUE(openAfterOk);
    EXPECT_TRUE(openAfterApply);
    EXPECT_EQ(page->oks, 2);
    EXPECT_EQ(page->applies, 1);

    // With Ok as the only button the close button asks onOk too, and may be refused.
    auto* lonely = new TestPage;
    lonely->allowOk = false;
    FD single(QStringLiteral("Veto"), lonely, FD::Ok);
    bool openAfterClose = false;
    whenShown([&](QDialog* wrapper, VFrameDialog* f) {
        QTest::mouseClick(closeButton(f), Qt::LeftButton);
        openAfterClose = wrapper->isVisible();
        // Lifting the veto lets the second close click through. The result is then Ok, as in the
        // close table's row for a lone Ok, and both clicks have gone through onOk.
        lonely->allowOk = true;
        QTest::mouseClick(closeButton(f), Qt::LeftButton);
    });
    EXPECT_EQ(single.exec(), FD::Ok);
    EXPECT_TRUE(openAfterClose);
    EXPECT_EQ(lonely->oks, 2);
}

TEST(FrameDialog, CancelAndCloseRunTheirHooks)
{
    auto* page = new TestPage;
    FD frame(QStringLiteral("Hooks"), page, FD::Ok | FD::Cancel);
    // With Ok and Cancel present, the close button takes the Cancel path: onCancel runs once and
    // onOk is not consulted, so a page cannot veto this way out through onOk.
    whenShown([](QDialog*, VFrameDialog* f) { QTest::mouseClick(closeButton(f), Qt::LeftButton); });
    EXPECT_EQ(frame.exec(), FD::Cancel);
    EXPECT_EQ(page->cancels, 1);
    EXPECT_EQ(page->oks, 0);

    auto* closing = new TestPage;
    FD closeFrame(QStringLiteral("Hooks"), closing, FD::Close);
    whenShown([](QDialog*, VFrameDialog* f) { QTest::mouseClick(buttonWithCode(f, FD::Close), Qt::LeftButton); });
    EXPECT_EQ(closeFrame.exec(), FD::Close);
    // A Close button has a hook of its own, separate from onCancel.
    EXPECT_EQ(closing->closes, 1);
}

TEST(FrameDialog, PageDoneAndRecordsReachTheFrame)
{
    auto* page = new TestPage;
    FD frame(QStringLiteral("Done"), page, FD::Ok | FD::Cancel);
    QString record;
    // The frame passes the address on unchanged, as the next check shows. The record is a local
    // variable, so it must outlive any use the page makes of it.
    frame.setContentData(&record);
    EXPECT_EQ(page->record, &record);
    EXPECT_EQ(page->frameDialog(), &frame);
    // The page ends the dialog itself. Code 0 does not come out as 0: it is turned into the close
    // result, which is Cancel for this mask.
    whenShown([page](QDialog*, VFrameDialog*) { page->done(0); });
    EXPECT_EQ(frame.exec(), FD::Cancel);
    // Reading back works after the dialog has closed, because the page still exists. getParam
    // writes through the pointer passed here, not through the one stored by setData.
    frame.getContentData(&record);
    EXPECT_EQ(record, QStringLiteral("filled"));

    TestPage loose;  // outside any frame these do nothing
    EXPECT_EQ(loose.frameDialog(), nullptr);
    loose.done(1);
    loose.setButtonsVisible(0);

    auto* subscriber = new TestPage;
    // The engine is one shared instance, so the counts of 1 and 0 hold only if nothing else
    // subscribes to id 4242.
    VMsgEngine::instance()->subscribe(subscriber, 4242);
    EXPECT_EQ(VMsgEngine::instance()->receiverCount(4242), 1);
    // Destroying a page must also end its subscription; otherwise the engine would be left with a
    // pointer to a deleted receiver.
    delete subscriber;
    EXPECT_EQ(VMsgEngine::instance()->receiverCount(4242), 0);
}

TEST(FrameDialog, SizesFollowTheContent)
{
    FD withButtons(QStringLiteral("Size"), new TestPage, FD::Ok | FD::Cancel);
    // The size is settled by the constructor, before anything is shown. Only the mask differs
    // between the two frames, so the button bar accounts for 137 - 82 = 55 pixels of height.
    EXPECT_EQ(withButtons.size(), QSize(300 + 44, 200 + 137));
    FD without(QStringLiteral("Size"), new TestPage, 0);
    EXPECT_EQ(without.size(), QSize(300 + 44, 200 + 82));

    QSize wrapperSize;
    whenShown([&wrapperSize](QDialog* wrapper, VFrameDialog* f) {
        // The wrapper is reachable only while the dialog runs, so its size is copied out inside
        // the step. The extra 36 is a shadow margin of 18 on both sides: 344 + 36 = 380 wide and
        // 337 + 36 = 373 high.
        wrapperSize = wrapper->size();
        QTest::mouseClick(closeButton(f), Qt::LeftButton);
    });
    withButtons.exec();
    EXPECT_EQ(wrapperSize, QSize(344 + 36, 337 + 36));

    FD plain(QStringLiteral("Size"), new TestPage, FD::Ok);
    // Starts at -1 so that the expected zero margins can only come from the step.
    QMargins margins(-1, -1, -1, -1);
    whenShown([&](QDialog* wrapper, VFrameDialog* f) {
        wrapperSize = wrapper->size();
        margins = wrapper->layout()->contentsMargins();
        QTest::mouseClick(closeButton(f), Qt::LeftButton);
    });
    // The second argument leaves out the shadow: the wrapper shrinks to the frame's own 344 x 337,
    // and shadowWidth() reports 0 afterwards.
    plain.exec(nullptr, true);
    EXPECT_EQ(wrapperSize, QSize(344, 337));
    EXPECT_EQ(margins, QMargins(0, 0, 0, 0));
    EXPECT_EQ(plain.shadowWidth(), 0);

    auto* widget = new QWidget;
    widget->resize(200, 100);
    // A plain QWidget can be the content too. The width is 10 + 200 + 10 for the side margins and
    // content plus 4 for two 2-pixel borders, 224 in total; the height adds up to 197.
    FD extended(QStringLiteral("Ext"), widget, nullptr, FD::Ok, FD::Ok, 15, true, QMargins(10, 5, 10, 5));
    EXPECT_EQ(extended.size(), QSize(10 + 200 + 10 + 4, 5 + 55 + 28 + 100 + 5 + 4));
    EXPECT_EQ(extended.resizeBorder(), 15);
}

TEST(FrameDialog, DefaultButtonAndStrayCodes)
{
    FD frame(QStringLiteral("Default"), new TestPage, FD::Ok | FD::Cancel);
    EXPECT_EQ(FD::standardButtonOf(frame.defaultButton()), FD::Ok);
    // The default button is marked by a dynamic property, looked up by name. A misspelt name would
    // give an invalid QVariant, which toBool() reads as false.
    EXPECT_TRUE(frame.defaultButton()->property("_major_").toBool());
    // Code 0 means no button: it clears the default, and button(0) returns null instead of making
    // one.
    frame.setDefaultButton(0, true);
    EXPECT_EQ(frame.defaultButton(), nullptr);
    EXPECT_EQ(frame.button(0), nullptr);
    // Asking twice must give the same object, so a repeated call adds no second button.
    EXPECT_EQ(frame.button(FD::Ok), frame.button(FD::Ok));
    // Yes is not in this frame's mask, yet button() still returns one, so a non-null result does
    // not prove that the mask contains the code.
    EXPECT_EQ(frame.button(FD::Yes)->size(), QSize(48, 26));
    EXPECT_EQ(frame.button(FD::Cancel)->size(), QSize(60, 26));
    EXPECT_EQ(frame.button(FD::Cancel)->text(), QStringLiteral("取消"));
    // A non-zero code passes through unchanged, even one the mask lacks. Compare done(0), which is
    // replaced by the close result.
    EXPECT_EQ(frame.closeResult(FD::Retry), FD::Retry);
}

TEST(FrameDialog, InputBoxReturnsTheTextOnlyOnOk)
{
    int checks = 0;
    // Queued first because getText() blocks until the box is closed. This one step has to both
    // provoke the refusal and end the box.
    whenShown([](QDialog*, VFrameDialog* f) {
        auto* edit = f->findChild<QLineEdit*>();
        edit->setText(QStringLiteral("bad"));
        QTest::mouseClick(buttonWithCode(f, FD::Ok), Qt::LeftButton);  // refused by the check
        edit->setText(QStringLiteral("good name"));
        QTest::mouseClick(buttonWithCode(f, FD::Ok), Qt::LeftButton);
    });
    // The check returns true to refuse. For "bad" it does and the box stays open; for "good name"
    // it returns false and the text is returned. It runs once per Ok click, hence a count of 2.
    const QString text = FD::getText(nullptr, QStringLiteral("Name"), QStringLiteral("Name:"), QStringLiteral("x"),
                                     [&checks](const QString& t) { ++checks; return t == QLatin1String("bad"); });
    EXPECT_EQ(text, QStringLiteral("good name"));
    EXPECT_EQ(checks, 2);

    whenShown([](QDialog*, VFrameDialog* f) { QTest::mouseClick(buttonWithCode(f, FD::Cancel), Qt::LeftButton); });
    // Cancelling discards the preset "kept" instead of returning it, and the close button below
    // does the same.
    EXPECT_EQ(FD::getText(nullptr, QStringLiteral("Name"), QStringLiteral("Name:"), QStringLiteral("kept")), QString());
    whenShown([](QDialog*, VFrameDialog* f) { QTest::mouseClick(closeButton(f), Qt::LeftButton); });
    EXPECT_EQ(FD::getText(nullptr, QStringLiteral("Name"), QStringLiteral("Name:"), QStringLiteral("kept")), QString());
}

// Mouse steps through the wrapper's window, as the window system delivers them.
struct Pointer
{
    // Borrowed. The native window exists once the wrapper has been shown, so a Pointer is built
    // inside a whenShown step. Points are in wrapper coordinates and include any shadow margin.
    QWindow* window;
    void move(QPoint p) { QTest::mouseMove(window, p); }
    void press(QPoint p) { QTest::mousePress(window, Qt::LeftButton, {}, p); }
    void release(QPoint p) { QTest::mouseRelease(window, Qt::LeftButton, {}, p); }
};

// A drag as the frame sees it: presses and releases through QTest, moves with
// the left button held as mouse events whose global position is the pointer's
// place on the screen (it stays put while the window moves under it).
struct Dragger
{
    QDialog* wrapper;
    VFrameDialog* frame;
    // Removes the frame's offset in the wrapper. With an 18-pixel shadow, (138, 33) becomes (120,
    // 15).
    QPoint local(QPoint inWrapper) const { return inWrapper - frame->pos(); }
    void move(QPoint p, Qt::MouseButtons buttons = Qt::NoButton)
    {
        // Mapped at the time of the call, so p refers to where the wrapper is now. The frame-local
        // position is derived from the same global point, which keeps the two consistent in the
        // event.
        const QPoint global = wrapper->mapToGlobal(p);
        QMouseEvent event(QEvent::MouseMove, frame->mapFromGlobal(global), global, Qt::NoButton, buttons,
                          Qt::NoModifier);
        // sendEvent returns after the frame has handled the event, so the wrapper may already have
        // moved when the next call works out its coordinates.
        QApplication::sendEvent(frame, &event);
    }
    void press(QPoint p) { QTest::mousePress(frame, Qt::LeftButton, {}, local(p)); }
    void release(QPoint p) { QTest::mouseRelease(frame, Qt::LeftButton, {}, local(p)); }
};

TEST(FrameDialog, DraggingTheTitleBandMovesTheWindow)
{
    FD frame(QStringLiteral("Drag me"), new TestPage, FD::Ok);
    QPoint before, afterTitleDrag, afterContentDrag;
    whenShown([&](QDialog* wrapper, VFrameDialog* f) {
        // A known position away from the screen's corner; the wait lets the X server apply it
        // before the position is read as the reference.
        wrapper->move(200, 150);
        QTest::qWait(50);
        before = wrapper->pos();
        Dragger pointer{wrapper, f};
        const QPoint title(18 + 120, 18 + 15);  // frame origin + a point in the title band
        // A move with no button held comes before the press, as with a real mouse, so the frame
        // has seen the pointer over the title before the drag begins.
        pointer.move(title);
        pointer.press(title);
        pointer.move(title + QPoint(40, 30), Qt::LeftButton);
        pointer.release(title + QPoint(40, 30) - QPoint(40, 30));  // the window followed the pointer
        QTest::qWait(50);
        afterTitleDrag = wrapper->pos();

        // 150 pixels below the frame's top is inside the content. The same gesture there must
        // leave the window alone.
        const QPoint content(18 + 120, 18 + 150);
        pointer.move(content);
        pointer.press(content);
        pointer.move(content + QPoint(50, 50), Qt::LeftButton);
        pointer.release(content + QPoint(50, 50));
        QTest::qWait(50);
        afterContentDrag = wrapper->pos();
        f->done(0);
    });
    frame.exec();
    EXPECT_EQ(afterTitleDrag - before, QPoint(40, 30));
    EXPECT_EQ(afterContentDrag, afterTitleDrag);
}

TEST(FrameDialog, EdgesResizeOnlyWhereAllowed)
{
    // The border width decides what the corners do. Width 0 disables resizing; 10 and 15 both give
    // a diagonal cursor at the bottom right, but at the top right 10 still gives the horizontal
    // one and 15 the diagonal.
    const struct
    {
        int border;
        bool cornerResizes;
        Qt::CursorShape cornerCursor;
        Qt::CursorShape topRightCursor;
    } cases[] = {
        {0, false, Qt::ArrowCursor, Qt::ArrowCursor},
        {10, true, Qt::SizeFDiagCursor, Qt::SizeHorCursor},
        {15, true, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor},
    };
    for (const auto& c : cases) {
        FD frame(QStringLiteral("Resize"), new TestPage, FD::Ok, nullptr, true);
        frame.setResizeBorder(c.border);
        // BlankCursor appears in no row, so a step that did not run cannot match by chance.
        Qt::CursorShape corner = Qt::BlankCursor, topRight = Qt::BlankCursor;
        QSize before, after;
        whenShown([&](QDialog* wrapper, VFrameDialog* f) {
            Pointer pointer{wrapper->windowHandle()};
            const QPoint origin = f->pos();
            pointer.move(origin + QPoint(f->width() - 1, 100));  // inside the right border, then to the top-right corner
            pointer.move(origin + QPoint(f->width() - 1, 0));
            topRight = f->cursor().shape();
            // Passing through the middle keeps the cursor from the top-right corner from being
            // mistaken for the bottom-right one.
            pointer.move(origin + QPoint(f->width() / 2, f->height() / 2));
            // The last pixel inside the frame: coordinates run from 0 to width - 1.
            const QPoint edge = origin + QPoint(f->width() - 1, f->height() - 1);
            pointer.move(edge);
            corner = f->cursor().shape();
            before = wrapper->size();
            pointer.press(edge);
            // Resizing from the bottom right leaves the window's origin in place, so window
            // coordinates stay valid for the release. A title drag shifts the origin, which is why
            // those tests use Dragger.
            pointer.move(edge + QPoint(30, 20));
            pointer.release(edge + QPoint(30, 20));
            QTest::qWait(50);
            after = wrapper->size();
            f->done(0);
        });
        frame.exec();
        EXPECT_EQ(corner, c.cornerCursor) << c.border;
        EXPECT_EQ(topRight, c.topRightCursor) << c.border;
        if (c.cornerResizes)
            EXPECT_EQ(after - before, QSize(30, 20)) << c.border;
        else
            EXPECT_EQ(after, before) << c.border;
    }
}

TEST(FrameDialog, DoubleClickOnTheTitleMaximisesOnlyWithTheButton)
{
    FD frame(QStringLiteral("Max"), new TestPage, FD::Ok, nullptr, true);
    // The flags start at the opposite of what is expected, so each one has to be set by the step.
    bool checkedWithoutButton = true, checkedWithButton = false, restored = false;
    QRect saved;
    whenShown([&](QDialog* wrapper, VFrameDialog* f) {
        QTest::mouseDClick(f, Qt::LeftButton, {}, QPoint(100, 10));
        checkedWithoutButton = f->isMaximizeChecked();
        // The same double click at (100, 10) did nothing above; from here on the button is present
        // and the click toggles the maximised state.
        f->showMaximizeButton();
        const QRect normal = wrapper->geometry();
        QTest::mouseDClick(f, Qt::LeftButton, {}, QPoint(100, 10));
        checkedWithButton = f->isMaximizeChecked();
        saved = f->savedGeometry();
        QTest::mouseDClick(f, Qt::LeftButton, {}, QPoint(100, 10));
        QTest::qWait(50);
        // The second toggle must both clear the state and bring back the exact geometry recorded
        // before maximising.
        restored = !f->isMaximizeChecked() && wrapper->geometry() == normal;
        f->done(0);
    });
    frame.exec();
    EXPECT_FALSE(checkedWithoutButton);
    EXPECT_TRUE(checkedWithButton);
    EXPECT_TRUE(saved.isValid());
    EXPECT_TRUE(restored);
}

TEST(FrameDialog, WithoutACompositingManagerTheDialogHasNoShadowMargin)
{
    // Without a compositing manager the X server shows a translucent margin
    // black: the dialog is then its frame alone.
    std::function<bool()>& probe = VFrameDialog::compositingProbe();
    // A copy is needed because probe is a reference to the shared function: assigning to it below
    // changes the answer for other dialogs until the copy is put back.
    const std::function<bool()> kept = probe;
    probe = [] { return false; };
    FD frame(QStringLiteral("Plain"), new TestPage, FD::Ok);
    QSize wrapperSize;
    bool translucent = true;
    whenShown([&](QDialog* wrapper, VFrameDialog* f) {
        wrapperSize = wrapper->size();
        translucent = wrapper->testAttribute(Qt::WA_TranslucentBackground);
        QTest::mouseClick(closeButton(f), Qt::LeftButton);
    });
    frame.exec();
    probe = kept;
    // No 36-pixel margin is added here, unlike the default case in the size test.
    EXPECT_EQ(wrapperSize, frame.size());
    EXPECT_FALSE(translucent);
    EXPECT_EQ(frame.shadowWidth(), 0);
}

TEST(FrameDialog, ScreenshotShowsTheStyledFrameWithItsShadow)
{
    auto* page = new TestPage;
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Output settings are applied to every screen."), page));
    FD frame(QStringLiteral("Dialog frame"), page, FD::Apply | FD::Ok | FD::Cancel);
    QImage shot;
    QSize frameSize;
    whenShown([&](QDialog* wrapper, VFrameDialog* f) {
        QTest::qWait(100);
        // grab() renders the widget instead of reading the screen, so the shadow's alpha is kept
        // and can be compared below.
        shot = wrapper->grab().toImage();
        frameSize = f->size();
        shot.save(screenshotPath("frame_dialog.png"));
        QTest::mouseClick(buttonWithCode(f, FD::Cancel), Qt::LeftButton);
    });
    frame.exec();
    // Stops here if nothing was captured, since the pixel reads below need a real image.
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), frameSize + QSize(36, 36));
    // Offsets are 18 for the shadow plus a point in the frame. x = 1 is the second border pixel,
    // while x = 10 further down is already past the border.
    EXPECT_EQ(shot.pixelColor(18 + 1, 18 + 100).name(), QStringLiteral("#3472c0"));   // the 2-pixel border
    EXPECT_EQ(shot.pixelColor(18 + 200, 18 + 10).name(), QStringLiteral("#3472c0"));  // behind the title
    EXPECT_EQ(shot.pixelColor(18 + 10, 18 + 100).name(), QStringLiteral("#3c3d41"));  // the dialog body
    // The frame begins at row 18, so row 17 is the shadow right beside it and row 1 is close to
    // the outer edge.
    EXPECT_GT(shot.pixelColor(18 + 150, 17).alpha(), shot.pixelColor(18 + 150, 1).alpha());  // shadow fades out
}

}  // namespace

namespace {

TEST(FrameDialog, ActivationSelectsTheShadowSet)
{
    FD frame(QStringLiteral("Active"), new TestPage, FD::Ok);
    bool activeAtStart = false, activeWhileOtherActive = true, activeAgain = false;
    whenShown([&](QDialog* wrapper, VFrameDialog* f) {
        // The test server has no window manager, so activation is requested explicitly and the
        // short wait lets the resulting events arrive.
        QApplication::setActiveWindow(wrapper);
        QTest::qWait(20);
        activeAtStart = f->isActiveFrame();
        // Lives on the step's stack, so it stays alive until the wrapper is active again and
        // disappears when the step ends.
        QWidget other;
        other.setWindowFlags(Qt::Tool);
        other.resize(50, 50);
        other.show();
        (void)QTest::qWaitForWindowExposed(&other);
        QApplication::setActiveWindow(&other);
        QTest::qWait(20);
        activeWhileOtherActive = f->isActiveFrame();
        QApplication::setActiveWindow(wrapper);
        QTest::qWait(20);
        activeAgain = f->isActiveFrame();
        f->done(0);
    });
    frame.exec();
    EXPECT_TRUE(activeAtStart);
    EXPECT_FALSE(activeWhileOtherActive);
    EXPECT_TRUE(activeAgain);
}

TEST(FrameDialog, AFrameShownAloneMovesAndClosesItself)
{
    FD frame(QStringLiteral("Alone"), new TestPage, FD::Ok | FD::Cancel);
    // Shows the frame as its own window without a nested event loop, so the test can drive it
    // directly, with no whenShown step.
    frame.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.move(300, 200);
    QTest::qWait(50);
    const QPoint before = frame.pos();
    frame.done(1);  // no wrapper: nothing happens
    frame.reject();
    EXPECT_TRUE(frame.isVisible());

    const QPoint title(120, 15);
    // Taken before the press and kept fixed: the drag target is this point plus (25, 35), whatever
    // the window does meanwhile.
    const QPoint pressGlobal = frame.mapToGlobal(title);
    QMouseEvent hover(QEvent::MouseMove, title, pressGlobal, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &hover);
    QTest::mousePress(&frame, Qt::LeftButton, {}, title);
    const QPoint dragGlobal = pressGlobal + QPoint(25, 35);
    QMouseEvent drag(QEvent::MouseMove, frame.mapFromGlobal(dragGlobal), dragGlobal, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&frame, &drag);
    QTest::mouseRelease(&frame, Qt::LeftButton, {}, title);
    QTest::qWait(50);
    EXPECT_EQ(frame.pos() - before, QPoint(25, 35));  // the frame is the window: no shadow offset

    // The Cancel button closes the frame even though done() and reject() had no effect above.
    QTest::mouseClick(buttonWithCode(&frame, FD::Cancel), Qt::LeftButton);
    EXPECT_FALSE(frame.isVisible());
}

}  // namespace

namespace {

TEST(FrameDialog, DraggingAMaximisedDialogRestoresItUnderThePointer)
{
    FD frame(QStringLiteral("Maximised"), new TestPage, FD::Ok, nullptr, true);
    bool stillMaximised = true;
    QPoint pointerInFrame;
    QSize restoredSize;
    whenShown([&](QDialog* wrapper, VFrameDialog* f) {
        // Recorded before maximising, since the restored wrapper must have exactly this size
        // again.
        const QSize normalSize = wrapper->size();
        f->showMaximizeButton();
        QTest::mouseDClick(f, Qt::LeftButton, {}, QPoint(100, 10));
        // The test server has no window manager: stand in for it and fill the screen.
        wrapper->setGeometry(wrapper->screen()->geometry());
        QTest::qWait(50);
        ASSERT_TRUE(f->isMaximizeChecked());
        // While maximised the frame fills the wrapper with no shadow offset, so wrapper and frame
        // coordinates coincide, and Dragger subtracts nothing.
        ASSERT_EQ(f->pos(), QPoint(0, 0));

        Dragger pointer{wrapper, f};
        // The middle of a 1920-pixel-wide screen; the expected x below divides by that width, so
        // the test needs a screen of that size.
        const QPoint title(960, 15);
        pointer.move(title);
        pointer.press(title);
        const QPoint pressGlobal = wrapper->mapToGlobal(title);
        // Takes global points, not wrapper-relative ones: the window shrinks and moves during the
        // drag, which would change what a relative point means.
        const auto dragTo = [&](QPoint global) {
            QMouseEvent drag(QEvent::MouseMove, f->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(f, &drag);
            QTest::qWait(50);
        };
        // The first small step already has to restore the window. It also fixes the x used for
        // scaling, 960 + 5 = 965.
        dragTo(pressGlobal + QPoint(5, 5));
        stillMaximised = f->isMaximizeChecked();
        const QPoint last = pressGlobal + QPoint(40, 30);
        dragTo(last);
        pointerInFrame = f->mapFromGlobal(last);
        // An invalid QSize stands for a mismatch, so the isValid() check outside is really a check
        // for equality with the normal size.
        restoredSize = wrapper->size() == normalSize ? normalSize : QSize();
        QTest::mouseRelease(f, Qt::LeftButton, {}, pointerInFrame);
        f->done(0);
    });
    frame.exec();
    EXPECT_FALSE(stillMaximised);
    EXPECT_TRUE(restoredSize.isValid());
    // The pointer keeps its relative place along the title bar: the x where the
    // drag began, scaled from the screen's width to the normal width.
    EXPECT_EQ(pointerInFrame.x(), (960 + 5) * (344 + 36) / 1920);
    // The y is not scaled and stays at the pressed 15. For x, integer division gives 965 * 380 /
    // 1920 = 190.
    EXPECT_EQ(pointerInFrame.y(), 15);
}

}  // namespace
