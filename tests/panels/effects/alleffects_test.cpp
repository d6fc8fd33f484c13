// Every effect editor on the real engine: each driver changes one parameter
// through its editor's widgets inside a panel frame loaded from the applied
// effect, and the change must reach the editor's list, the applied effect and
// the picture the canvas shows. Also a contact sheet of all editors.

#include "tests/panels/effects/paneldrivers.h"
#include "tests/panels/effects/panelstage.h"
#include "effects/rendereffectobj.h"
#include "model/renderrectmanager.h"
#include "panels/effects/effectpanelbase.h"

#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using paneltest::PanelStage;

namespace {

// Works each effect's editor through a driver, which names an effect, one of its parameters and a
// function that operates the widgets. The main case follows the edit from the editor's list to the
// applied effect and on to the stage picture, then removes the effect so that the next driver
// starts clean. Another case holds the drivers against the editor factory in both directions, and
// the last one draws the editors into a single image for looking at.
QList<EffectPanelDriver> allDrivers()
{
    return coverPanelDrivers() + firstPanelDrivers() + secondPanelDrivers();
}

// Null when the item has no render rect; the main case also expects null once the effect has been
// removed.
std::shared_ptr<VRenderEffectObj> applied(VProgramFileItemBase* item, int id)
{
    return item->renderRect() ? item->renderRect()->effectInstance(id) : nullptr;
}

// A missing name gives an invalid variant, which sameValue() would read as false for a bool, so
// the main case rules out a missing name with kindOf() first.
QVariant valueOf(const EffectParams& params, const QString& name)
{
    for (const EffectParam& p : params)
        if (p.name == name)
            return p.value;
    return {};
}

// Values compared as the engine receives them: bools by truth ("TRUE" and
// true alike), numbers by value, anything else by text.
bool sameValue(int kind, const QVariant& a, const QVariant& b)
{
    // Has to come first: "TRUE" is no number and its text differs from "true", so the comparisons
    // below would call the two different.
    if (kind == EffectParamBool)
        return a.toBool() == b.toBool();
    bool okA = false;
    bool okB = false;
    const double x = a.toDouble(&okA);
    const double y = b.toDouble(&okB);
    // Both sides must convert. Numbers closer than 1e-4 count as equal, so a driver has to move a
    // number by at least that much to be seen as a change.
    if (okA && okB)
        return std::abs(x - y) < 1e-4;
    return a.toString() == b.toString();
}

int kindOf(const EffectParams& params, const QString& name)
{
    for (const EffectParam& p : params)
        if (p.name == name)
            return p.kind;
    return -1;
}

// Loads a frame from the applied effect as the property page does.
void loadFromApplied(VEffectPanelBase& frame, VProgramFileItemBase* item)
{
    auto effect = applied(item, frame.effectId());
    ASSERT_TRUE(effect);
    frame.setFileItem(item);
    // The frame's signals are held back while it loads, so that showing the applied values is not
    // taken for an edit.
    frame.blockSignals(true);
    frame.setParams(effect->params());
    frame.blockSignals(false);
    frame.setEffectEnabled(effect->isEnabled());
    frame.setTimeEdit(effect->isLineEdit());
}

} // namespace

TEST(AllEffectPanels, EveryDriverChangesItsParameterTheAppliedEffectAndThePicture)
{
    PanelStage* stage = PanelStage::instance();
    ASSERT_NE(stage, nullptr) << "the real engine did not show the stage picture";
    VProgramFileItemBase* item = stage->item();
    const QList<EffectPanelDriver> drivers = allDrivers();
    ASSERT_FALSE(drivers.isEmpty());

    for (const EffectPanelDriver& driver : drivers) {
        QString name;
        QString key;
        getEffectNameAndKey(driver.effectId, name, key);
        SCOPED_TRACE(QStringLiteral("effect %1 (%2), parameter %3").arg(driver.effectId).arg(key, driver.param)
                         .toStdString());

        item->addEffect(driver.effectId, getEffectParams(driver.effectId));
        ASSERT_TRUE(applied(item, driver.effectId));

        VEffectPanelBase frame(driver.effectId);
        ASSERT_NE(frame.body(), nullptr);
        loadFromApplied(frame, item);
        frame.resize(700, frame.sizeHint().height());
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        // List and picture are both noted after the load and before the change, so a difference
        // found later comes from the driver alone.
        const EffectParams loaded = frame.body()->params();
        const QImage before = stage->settle();
        ASSERT_FALSE(before.isNull());

        driver.change(frame.body());
        enginetest::drain();

        const EffectParams edited = frame.body()->params();
        const int kind = kindOf(edited, driver.param);
        ASSERT_NE(kind, -1) << "the editor's list has no such parameter";
        EXPECT_FALSE(sameValue(kind, valueOf(loaded, driver.param), valueOf(edited, driver.param)))
            << "the editor's value did not change: " << valueOf(edited, driver.param).toString().toStdString();
        // Compared with what the editor now holds, not with a fixed number, so a driver need not
        // say which value it sets. The effect is looked up again after the edit.
        EXPECT_TRUE(sameValue(kind, valueOf(edited, driver.param),
                              valueOf(applied(item, driver.effectId)->params(), driver.param)))
            << "the applied effect holds "
            << valueOf(applied(item, driver.effectId)->params(), driver.param).toString().toStdString();
        QImage after;
        EXPECT_TRUE(stage->waitDiffers(before, &after)) << "the picture did not change";
        after.save(QStringLiteral(OST_SCREENSHOT_DIR "/alleffects_%1_%2.png").arg(driver.effectId).arg(key));

        frame.hide();
        // The drivers share one stage item; an effect left on it would show in the next driver's
        // "before" picture.
        item->removeEffect(driver.effectId);
        enginetest::drain();
        EXPECT_FALSE(applied(item, driver.effectId));
    }
}

TEST(AllEffectPanels, EveryEditorOfTheFactoryHasExactlyOneDriver)
{
    // value(id) is 0 for an editor without a driver, so the check for 1 finds missing drivers as
    // well as doubled ones.
    QMap<int, int> drivers;
    for (const EffectPanelDriver& driver : allDrivers())
        ++drivers[driver.effectId];
    for (int id : effectPanelBodyFactory().keys())
        EXPECT_EQ(drivers.value(id), 1) << "editor of effect " << id;
    for (int id : drivers.keys())
        EXPECT_TRUE(effectPanelBodyFactory().contains(id)) << "driver of effect " << id << " without an editor";
    // Both loops would still pass if an editor and its driver vanished together; the fixed count
    // notices that. It has to be raised when an editor is added.
    EXPECT_EQ(effectPanelBodyFactory().size(), 22);
}

TEST(AllEffectPanels, ContactSheetOfEveryEditorInItsFrame)
{
    initEffectCatalogue();
    const QList<int> ids = effectPanelBodyFactory().keys();
    ASSERT_FALSE(ids.isEmpty());
    constexpr int kColumns = 3;
    constexpr int kCellWidth = 700;
    constexpr int kTitle = 22;
    QList<QImage> shots;
    int tallest = 0;
    for (int id : ids) {
        VEffectPanelBase frame(id);
        frame.setParams(getEffectParams(id));
        frame.resize(kCellWidth, frame.sizeHint().height());
        frame.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
        const QImage shot = frame.grab().toImage();
        EXPECT_FALSE(shot.isNull()) << "effect " << id;
        tallest = qMax(tallest, shot.height());
        shots << shot;
    }
    // Rounds up: 22 editors in 3 columns give (22 + 2) / 3 = 8 rows, the last with one editor.
    const int rows = (shots.size() + kColumns - 1) / kColumns;
    QImage sheet(kColumns * kCellWidth, rows * (tallest + kTitle), QImage::Format_RGB32);
    sheet.fill(QColor(24, 26, 32));
    QPainter p(&sheet);
    p.setPen(Qt::white);
    for (int i = 0; i < shots.size(); ++i) {
        // Cells are filled row by row, each as high as the tallest editor plus its title. Index 4
        // lands in column 1 of row 1, at x = 700 and y = tallest + 22.
        const QPoint at((i % kColumns) * kCellWidth, (i / kColumns) * (tallest + kTitle));
        QString name;
        QString key;
        getEffectNameAndKey(ids.at(i), name, key);
        // Key and name go in with one arg() call, so a percent sign in the key cannot be taken for
        // the name's place.
        p.drawText(QRect(at, QSize(kCellWidth, kTitle)), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("  %1  %2 (%3)").arg(ids.at(i)).arg(key, name));
        p.drawImage(at + QPoint(0, kTitle), shots.at(i));
    }
    // Painting is finished before the image is written out.
    p.end();
    EXPECT_TRUE(sheet.save(QStringLiteral(OST_SCREENSHOT_DIR "/effectpanels_contact_sheet.png")));
}
