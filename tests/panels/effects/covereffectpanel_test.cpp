// The cover editor inside its frame on a real file item: each mode stores the
// cover description and the mask, the reverse box, the mask editor's changes,
// and loads that show the stored description without saying anything.

#include "tests/panels/effects/panelstage.h"
#include "panels/effects/covereffectpanel.h"
#include "panels/effects/effectpanelbase.h"
#include "effects/rendereffectobj.h"
#include "model/renderrectmanager.h"
#include "panels/effects/maskeffecteditwidget.h"
#include "ui/smallcontrols.h"
#include "ui/uilib/toolbutton.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using MaskEffectEditWidget_::VMaskEffectEditWidget;
using paneltest::PanelStage;

namespace {

// Tries the cover editor on the shared stage item, where the cover description sits in the item's
// fileInfo() and the parameters in its applied effect. A change made as a user would make it has
// to be announced through paramChanged and written to the description, while a load has to show
// the description silently. The fixture resets description and effect around each case because the
// item outlives them; the last case uses the editor's body with neither frame nor item. Polygons
// are compared vertex by vertex with a small allowance.
void expectNear(const QVector<QPointF>& actual, const QVector<QPointF>& expected)
{
    // Leaves the helper on a different count, since the loop would otherwise read past the end of
    // the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual.at(i).x(), expected.at(i).x(), 0.05) << "vertex " << i;
        EXPECT_NEAR(actual.at(i).y(), expected.at(i).y(), 0.05) << "vertex " << i;
    }
}

// A missing name and a parameter holding an invalid value look the same to the caller: both give
// an invalid variant.
QVariant valueOf(const EffectParams& params, const QString& name)
{
    for (const EffectParam& p : params)
        if (p.name == name)
            return p.value;
    return {};
}

// Only the frame is owned here. The stage and its item are shared between cases, and the body
// belongs to the frame and goes with it.
class CoverPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_stage = PanelStage::instance();
        ASSERT_NE(m_stage, nullptr);
        m_item = m_stage->item();
        // Reset before the frame is loaded, because the editor takes its mode from this
        // description and would otherwise show the one an earlier case left.
        m_item->fileInfo().coverShape = CoverShapeInfo{};
        m_item->addEffect(kCoverEffectId, getEffectParams(kCoverEffectId));
        m_frame = std::make_unique<VEffectPanelBase>(kCoverEffectId);
        m_frame->setFileItem(m_item);
        reload();
        m_frame->resize(700, 300);
        m_frame->show();
        m_frame->activateWindow();
        // The cases set focus and type keys, which needs an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        m_body = qobject_cast<VCoverEffectPanelBody*>(m_frame->body());
        ASSERT_NE(m_body, nullptr);
    }
    void TearDown() override
    {
        // The editor goes first, so that it is no longer there when its effect and description are
        // taken away.
        m_frame.reset();
        m_item->removeEffect(kCoverEffectId);
        m_item->fileInfo().coverShape = CoverShapeInfo{};
        enginetest::drain();
    }
    // What the property page does after a change: the frame loaded from the applied effect.
    void reload()
    {
        enginetest::drain();
        // Blocks the frame's signals only. Those of the body still reach the spies, so a load that
        // announced a change would be counted.
        const QSignalBlocker blocker(m_frame.get());
        m_frame->setParams(m_item->renderRect()->effectInstance(kCoverEffectId)->params());
    }
    void chooseMode(int index)
    {
        // As a user picks an entry of the list.
        m_body->modeBox()->setFocus();
        m_body->modeBox()->setCurrentIndex(index);
    }
    // A reference, so each call shows the description as it stands after the latest change.
    const CoverShapeInfo& stored() const { return m_item->fileInfo().coverShape; }

    PanelStage* m_stage = nullptr;
    VProgramFileItemBase* m_item = nullptr;
    std::unique_ptr<VEffectPanelBase> m_frame;
    VCoverEffectPanelBody* m_body = nullptr;
};

} // namespace

TEST_F(CoverPanel, ABuiltInShapeIsStoredAndItsMaskApplied)
{
    QSignalSpy changed(m_body, &VEffectPanelBody::paramChanged);
    QTest::mouseClick(m_body->reverseBox(), Qt::LeftButton);  // box checked
    // Drops the signal of the box click, so that the count below belongs to the choice of mode
    // alone.
    changed.clear();
    const QImage before = m_stage->settle();
    chooseMode(9);  // 圆形
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(m_body->maskEditor()->isVisible());
    EXPECT_EQ(stored().kind, 9);
    EXPECT_TRUE(stored().reverse);
    // The parameter carries the address of the mask picture as text, not the picture itself.
    EXPECT_EQ(valueOf(m_body->params(), "coverImage").toString(), m_body->coverPicture().addressText());
    EXPECT_TRUE(m_stage->waitDiffers(before)) << "the circle's mask did not reach the picture";
    m_frame->grab().save(OST_SCREENSHOT_DIR "/coverpanel_circle.png");
}

TEST_F(CoverPanel, TheCustomPolygonIsStoredInTheReferenceSpaceAndFollowsDrags)
{
    QSignalSpy changed(m_body, &VEffectPanelBody::paramChanged);
    chooseMode(10);  // 自定义形状
    VMaskEffectEditWidget* editor = m_body->maskEditor();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->vertexInfoFrame()->isVisible());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(stored().kind, 10);
    // The points are stored for a 1920 x 1080 picture, whatever the size of the editing area on
    // the screen.
    EXPECT_EQ(stored().size, QSize(1920, 1080));
    expectNear(stored().points, editor->renderArea()->referencePoints());
    EXPECT_TRUE(m_body->coverPicture().hasPicture());
    reload();
    EXPECT_EQ(m_body->modeBox()->currentIndex(), 10);

    // Typing a coordinate applies nothing until the next editor change.
    auto* area = editor->renderArea();
    // vertices() gives widget positions, as mouse events need them; referencePoints() gives the
    // same polygon in the stored space.
    const QPoint vertex = area->vertices().at(0).toPoint();
    // The button stays down until the release below, so the typing happens while this vertex is
    // held, and the moves then drag it.
    QTest::mousePress(area, Qt::LeftButton, {}, vertex);
    editor->xEdit()->clear();
    QTest::keyClicks(editor->xEdit(), "700");
    // Still the one signal from choosing the mode; neither the press nor the typing added another.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_NE(stored().points.at(0).x(), 700.0);

    // A drag re-applies at each move.
    for (int step = 1; step <= 2; ++step) {
        // A move has no button of its own, so the held left button is passed in the buttons
        // argument. The two steps go to (20, -15) and (40, -30) from the vertex.
        QMouseEvent move(QEvent::MouseMove, vertex + QPoint(20 * step, -15 * step), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(area, &move);
    }
    QTest::mouseRelease(area, Qt::LeftButton, {}, vertex + QPoint(40, -30));
    // One signal from the mode and one from each of the two moves; the release at the last
    // position adds none.
    EXPECT_EQ(changed.count(), 3);
    expectNear(stored().points, area->referencePoints());
    m_frame->grab().save(OST_SCREENSHOT_DIR "/coverpanel_polygon.png");
}

TEST_F(CoverPanel, LoadShowsTheStoredDescriptionAndSaysNothing)
{
    QSignalSpy changed(m_body, &VEffectPanelBody::paramChanged);
    struct Case
    {
        const char* what;
        EffectParams params;
        bool boxChecked;
    };
    const EffectParam cover{"coverImage", EffectParamCover, 0};
    // The box shows the negation of "reverse": FALSE checks it, TRUE in text or as a bool clears
    // it, and a list without the parameter counts as FALSE.
    const Case cases[] = {
        {"reverse FALSE", {{"reverse", EffectParamBool, "FALSE"}, cover}, true},
        {"reverse TRUE", {{"reverse", EffectParamBool, "TRUE"}, cover}, false},
        {"reverse true", {{"reverse", EffectParamBool, true}, cover}, false},
        {"no reverse", {cover}, true},
    };
    for (const Case& c : cases) {
        m_frame->setParams(c.params);
        EXPECT_EQ(m_body->reverseBox()->isChecked(), c.boxChecked) << c.what;
        // The list comes back as it was given: the spelling of "TRUE" is kept and a missing
        // "reverse" is not filled in.
        EXPECT_EQ(m_body->params(), c.params) << c.what;
    }

    // A stored polygon of another vertex count: the editor follows, silently.
    CoverShapeInfo polygon;
    polygon.kind = 10;
    polygon.size = QSize(1920, 1080);
    polygon.points = {{100, 100}, {1800, 200}, {1700, 1000}, {200, 900}};
    polygon.reverse = true;
    m_item->fileInfo().coverShape = polygon;
    QSignalSpy maskChanged(m_body->maskEditor(), &VMaskEffectEditWidget::maskDataChangedSignal);
    // Default parameters say nothing of a polygon, so the mode, vertex count and points checked
    // below can only come from the item's description.
    m_frame->setParams(getEffectParams(kCoverEffectId));
    EXPECT_EQ(m_body->modeBox()->currentIndex(), 10);
    EXPECT_TRUE(m_body->maskEditor()->isVisible());
    EXPECT_EQ(m_body->maskEditor()->pointNumberBox()->value(), 4);
    EXPECT_TRUE(m_body->maskEditor()->renderArea()->isReversed());
    expectNear(m_body->maskEditor()->renderArea()->referencePoints(), polygon.points);
    EXPECT_EQ(maskChanged.count(), 0);
    // This spy has listened since the start of the case, so the zero covers the four loads in the
    // loop too.
    EXPECT_EQ(changed.count(), 0);
    // Compared without the allowance of expectNear(), so that points written back after a trip
    // through widget coordinates would be noticed.
    EXPECT_EQ(m_item->fileInfo().coverShape.points, polygon.points) << "a load changes no description";
}

TEST_F(CoverPanel, ReverseBoxWritesTheNegationAndAMissingFileGivesNoMask)
{
    CoverShapeInfo file;
    file.kind = 11;
    file.imagePath = m_stage->folder() + "/no-such-mask.png";
    m_item->fileInfo().coverShape = file;
    reload();
    EXPECT_EQ(m_body->modeBox()->currentIndex(), 11);
    EXPECT_EQ(m_body->maskEditor()->maskFilePath(), file.imagePath);
    QSignalSpy changed(m_body, &VEffectPanelBody::paramChanged);
    // The checks are relative to the state before the click, so they hold whichever way the box
    // starts.
    const bool wasChecked = m_body->reverseBox()->isChecked();
    QTest::mouseClick(m_body->reverseBox(), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);
    // Parameter and description run opposite ways. If the box was checked, the click clears it:
    // the parameter becomes true and the stored reverse false.
    EXPECT_EQ(valueOf(m_body->params(), "reverse"), QVariant(wasChecked));
    // No mask can be made from the missing file, so coverImage has no valid value, yet the change
    // is still announced once.
    EXPECT_FALSE(valueOf(m_body->params(), "coverImage").isValid());
    EXPECT_EQ(stored().reverse, !wasChecked);
    EXPECT_EQ(stored().kind, 11) << "the box keeps the stored kind";
}

TEST(CoverPanelAlone, WithoutAFileItemNothingIsSaid)
{
    initEffectCatalogue();
    VCoverEffectPanelBody body;
    body.setParams(getEffectParams(kCoverEffectId));
    body.show();
    // Set up after the load, so only the changes made below are counted.
    QSignalSpy changed(&body, &VEffectPanelBody::paramChanged);
    body.modeBox()->setCurrentIndex(10);
    EXPECT_EQ(changed.count(), 0);
    // The body still makes a mask and puts its address in its own list; only the signal is held
    // back.
    EXPECT_TRUE(VCoverMask::isLiveMaskAddress(valueOf(body.params(), "coverImage").toString()));
    EXPECT_TRUE(body.maskEditor()->isVisible());

    QTest::mouseClick(body.reverseBox(), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 0);
    // Without an item there is no stored description to go by: the click puts coverImage back to 0
    // although mode 10 was chosen, while "reverse" still follows the box.
    EXPECT_EQ(valueOf(body.params(), "coverImage"), QVariant(0));
    EXPECT_EQ(valueOf(body.params(), "reverse"), QVariant(!body.reverseBox()->isChecked()));
}
