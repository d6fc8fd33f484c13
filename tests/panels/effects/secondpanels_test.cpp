// The HSLA, magnify, matte, mirror, wave, advanced RGB, shadow and swirl
// editors on real widgets: what a load shows, what each control writes, the
// matte key-colour path and the screen colour picker.
#include "effects/effectcatalogue.h"
#include "panels/effects/effectpanelbody.h"
#include "tests/panels/effects/paneldrivers.h"
#include "panels/effects/huepanels.h"
#include "ui/uilib/piccolordlg.h"
#include "ui/uilib/slider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QFrame>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Looks the creator up by effect id; an id with no entry gives an empty creator and so a null
// pointer, which the table tests assert on before use. The body comes back without a parent, so
// the unique_ptr is its only owner.
std::unique_ptr<VEffectPanelBody> makeBody(int id)
{
    const auto creator = effectPanelBodyFactory().value(id);
    return std::unique_ptr<VEffectPanelBody>(creator ? creator() : nullptr);
}

// Catalogue defaults of the effect with some values replaced (a null value removes the entry).
EffectParams paramsWith(int id, const QList<QPair<QString, QVariant>>& changes)
{
    // A copy is edited here, so the same call made again elsewhere in a test still gives the plain
    // defaults to compare with.
    EffectParams params = getEffectParams(id);
    for (const auto& [name, value] : changes) {
        if (value.isNull()) {
            // Walks from the back because removeAt shifts the later entries down; going forward
            // would skip the entry after a removed one. Every entry of that name goes, not just
            // the first.
            for (int i = params.size() - 1; i >= 0; --i) {
                if (params[i].name == name)
                    params.removeAt(i);
            }
        } else {
            setEffectParamValue(params, name, value);
        }
    }
    return params;
}

// The first entry with that name wins. A missing name gives an invalid QVariant rather than a
// failure, so a misspelt parameter shows up only when the caller compares the value.
QVariant paramValue(const EffectParams& params, const QString& name)
{
    for (const EffectParam& p : params) {
        if (p.name == name)
            return p.value;
    }
    return {};
}

// What a control shows: a slider's or spin box's value, a check's state.
double shown(QWidget* w)
{
    if (auto* s = qobject_cast<QAbstractSlider*>(w))
        return s->value();
    if (auto* s = qobject_cast<QSpinBox*>(w))
        return s->value();
    if (auto* s = qobject_cast<QDoubleSpinBox*>(w))
        return s->value();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->isChecked() ? 1 : 0;
    // ADD_FAILURE does not end the test, so a number is still needed; this one is far outside what
    // the tables expect, which makes the caller's own comparison fail as well.
    ADD_FAILURE() << "no value for " << w->objectName().toStdString();
    return -1e9;
}

// Sets a control the way its own input does, so its change signal runs.
void setControl(QWidget* w, double value)
{
    // The Qt setters emit valueChanged only when the value really changes, so a test that counts
    // signals must pass something other than what the control shows. Whole-number controls get the
    // value truncated: 1.5 reaches a QSpinBox as 1. Check buttons are not handled and end in the
    // failure branch; the mirror test clicks them instead.
    if (auto* s = qobject_cast<QAbstractSlider*>(w))
        s->setValue(int(value));
    else if (auto* s = qobject_cast<QSpinBox*>(w))
        s->setValue(int(value));
    else if (auto* s = qobject_cast<QDoubleSpinBox*>(w))
        s->setValue(value);
    else
        ADD_FAILURE() << "cannot set " << w->objectName().toStdString();
}

// A missing name is reported but does not stop the test, and the null pointer is handed on. A
// caller that uses the widget for more than a comparison needs its own ASSERT_NE.
QWidget* control(VEffectPanelBody* body, const QString& name)
{
    auto* w = body->findChild<QWidget*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

// Base fixture for the whole group. The suite set-up runs before any test body because the tests
// take their default lists from the catalogue. MatteColour inherits it and is a suite of its own,
// so one process can run the initialisation more than once and it has to stand being repeated.
class SecondPanels : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initEffectCatalogue(); }
};

// The class name is read through the meta-object, so it also catches an editor that lacks its own
// Q_OBJECT and would report its base class. A fresh body must have no parent, since makeBody's
// unique_ptr deletes it, and an empty list until the first setParams.
TEST_F(SecondPanels, EachEffectHasItsEditorInTheFactory)
{
    const QList<QPair<int, const char*>> table = {
        {1, "VMatteEffectPanelBody"},  {3, "VMirrorEffectPanelBody"},    {12, "VSwirlEffectPanelBody"},
        {15, "VMagnifyEffectPanelBody"}, {20, "VWaveEffectPanelBody"},   {25, "VHSLAEffectPanelBody"},
        {27, "VShadowEffectPanelBody"}, {28, "VSeniorRGBEffectPanelBody"},
    };
    for (const auto& [id, className] : table) {
        SCOPED_TRACE(id);
        auto body = makeBody(id);
        ASSERT_NE(body, nullptr);
        EXPECT_STREQ(body->metaObject()->className(), className);
        EXPECT_EQ(body->objectName(), QString::fromLatin1(className));
        EXPECT_EQ(body->parentWidget(), nullptr);
        EXPECT_TRUE(body->params().isEmpty());
    }
}

// One row loads an effect's defaults with some changes and checks a single control.
struct LoadCase
{
    int id;
    // Passed to paramsWith: an invalid QVariant takes the entry out of the list, so a row can test
    // what a control shows when its parameter is missing.
    QList<QPair<QString, QVariant>> changes;
    const char* control;
    // In the units of shown(): a slider or spin box value, or 1 and 0 for a checked and an
    // unchecked box.
    double expected;
};

TEST_F(SecondPanels, LoadShowsEachParameterByItsRowsRuleAndSaysNothing)
{
    // Worked rows: bright 1.2 gives (1.2 - 0.5) * 200 = 140, clamped to 100, and bright 0 gives
    // -100. The shake period shows as (5500 - period) / 100, so 500 shows 50, 5500 shows 0 and
    // 6000 would be -5 but stops at 0. A feather amount of 0.0185 times 2000 shows 37. An alpha of
    // 0.125 in the colour adjustment rounds 12.5 up to 13, while a magnifier size of 0.299 is cut
    // from 29.9 to 29.
    const QList<LoadCase> table = {
        // Colour adjustment: the lower three rows are centred on 0.5.
        {25, {}, "slider_TM", 100}, {25, {}, "spin_TM", 100}, {25, {}, "slider_L", 0}, {25, {}, "spin_DB", 0},
        {25, {}, "slider_BH", 0}, {25, {{"bright", 0.0f}}, "slider_L", -100}, {25, {{"bright", 1.2f}}, "slider_L", 100},
        {25, {{"bright", 1.2f}}, "spin_L", 100}, {25, {{"alpha", 0.125f}}, "spin_TM", 13},
        // Magnifier: radius and feather truncated, the factor in hundredths beside whole units.
        {15, {}, "slider_centerx", 50}, {15, {}, "spin_CY", 50}, {15, {}, "slider_size", 20},
        {15, {}, "slider_mag", 200}, {15, {}, "doubleSpin_mag", 2.0}, {15, {}, "slider_feather", 5},
        {15, {}, "spin_feather", 5}, {15, {{"size", 0.299f}}, "slider_size", 29}, {15, {{"size", 0.299f}}, "spin_size", 29},
        {15, {{"size", 0.6f}}, "spin_size", 50}, {15, {{"mag", 2.37f}}, "slider_mag", 237},
        {15, {{"mag", 2.37f}}, "doubleSpin_mag", 2.37}, {15, {{"featheramount", 0.0185f}}, "slider_feather", 37},
        {15, {{"size", QVariant()}}, "slider_size", 5},
        // Colour key.
        {1, {}, "slider_red", 255}, {1, {}, "spin_green", 255}, {1, {}, "slider_blue", 255},
        {1, {}, "slider_rongcha", 20}, {1, {}, "dSpinBox_rongcha", 0.2}, {1, {{"r", 0.5f}}, "slider_red", 128},
        {1, {{"r", 0.5f}}, "spin_red", 128}, {1, {{"range", 0.29f}}, "slider_rongcha", 29},
        // Mirror.
        {3, {}, "checkBox_H", 1}, {3, {}, "checkBox_V", 1}, {3, {{"bx", "FALSE"}, {"by", "TRUE"}}, "checkBox_H", 0},
        {3, {{"bx", "FALSE"}, {"by", "TRUE"}}, "checkBox_V", 1}, {3, {{"by", QVariant()}}, "checkBox_V", 0},
        {3, {{"bx", false}}, "checkBox_H", 0}, {3, {{"bx", "yes please"}}, "checkBox_H", 1},
        // Automatic shake: the first row shows a frequency made of the period.
        {20, {}, "slider_period", 20}, {20, {}, "spin_x", 20}, {20, {}, "slider_y", 20},
        {20, {{"period", 500}}, "slider_period", 50}, {20, {{"period", 5500}}, "spin_period", 0},
        {20, {{"period", 6000}}, "slider_period", 0},
        // Advanced RGB: halves away from zero, clamped to -100..100.
        {28, {}, "spin_LTR", 80}, {28, {}, "spin_RTG", 80}, {28, {}, "spin_LBR", 80}, {28, {}, "spin_RBG", 80},
        {28, {}, "spin_CeterR", 0}, {28, {}, "spin_LTG", 0}, {28, {{"p0_g", 0.125f}}, "spin_CeterG", 13},
        {28, {{"p0_g", -0.125f}}, "spin_CeterG", -13}, {28, {{"p4_b", 1.5f}}, "spin_RBB", 100},
        {28, {{"p4_b", QVariant()}}, "spin_RBB", 0},
        // Shadow.
        {27, {}, "slider_r", 77}, {27, {}, "spin_b", 77}, {27, {}, "slider_A", 80}, {27, {}, "spin_A", 80},
        {27, {}, "slider_Size", 102}, {27, {}, "spin_g_3", 1.02}, {27, {}, "spin_gram", 10}, {27, {}, "slider_angle", 0},
        {27, {}, "spin_diatance", 0}, {27, {{"a", 0.999f}}, "spin_A", 99}, {27, {{"size", 2.5f}}, "slider_Size", 200},
        {27, {{"size", 2.5f}}, "spin_g_3", 2.0}, {27, {{"a", 0.53f}}, "slider_A", 52},
        // Swirl: the centre rounds halves upward, the radius truncates.
        {12, {}, "slider_x", 50}, {12, {}, "spin_y", 50}, {12, {}, "slider_radius", 20}, {12, {}, "spin_angle", 50},
        {12, {{"r", 0.157f}}, "spin_radius", 15}, {12, {{"cx", 0.125f}}, "slider_x", 13},
        {12, {{"angle", -9000}}, "slider_angle", -7200}, {12, {{"cx", "not a number"}}, "spin_x", 0},
    };
    for (const LoadCase& c : table) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.id).arg(QLatin1String(c.control)).toStdString());
        auto body = makeBody(c.id);
        ASSERT_NE(body, nullptr);
        // The spy is attached before the load, so a signal that slips out while setParams fills
        // the widgets is counted and fails the check for zero.
        QSignalSpy changed(body.get(), &VEffectPanelBody::paramChanged);
        const EffectParams params = paramsWith(c.id, c.changes);
        body->setParams(params);
        QWidget* w = control(body.get(), QString::fromLatin1(c.control));
        ASSERT_NE(w, nullptr);
        // The tolerance is for the two-decimal boxes, whose values are doubles; for whole numbers
        // it amounts to equality.
        EXPECT_NEAR(shown(w), c.expected, 1e-9);
        EXPECT_EQ(changed.count(), 0);
        // The list is kept as loaded, clamped values included.
        EXPECT_EQ(body->params(), params);
    }
}

// One row moves a single control after a load of the defaults and names the parameter that must
// change. The value has to differ from the loaded one, or the control stays silent and the signal
// count is 0.
struct WriteCase
{
    int id;
    const char* control;
    double value;
    const char* param;
    // The type counts as well as the number: in these rows sliders and whole-number boxes write
    // float or int, while the two-decimal boxes write double. That is why 2.37 appears without the
    // f suffix for doubleSpin_mag.
    QVariant expected;
    int emits;
    // Null for the advanced RGB rows, which name no second control.
    const char* partner;  // the row's other control, which keeps the loaded value
};

TEST_F(SecondPanels, EachControlWritesItsOwnParameterAndLeavesItsPartner)
{
    // These are the load rules run backwards: slider_L at 50 writes 0.5 + 50 / 200 = 0.75,
    // slider_period at 30 writes 5500 - 30 * 100 = 2500, and slider_feather at 37 writes 37 /
    // 2000. The matte colour sliders are left out because moving one also moves its spin box and
    // signals twice; ASliderBringsTheColourRowInStepASpinBoxDoesNot covers them.
    const QList<WriteCase> table = {
        {25, "slider_L", 50, "bright", QVariant(0.75f), 1, "spin_L"},
        {25, "spin_TM", 37, "alpha", QVariant(0.37f), 1, "slider_TM"},
        {25, "slider_DB", -100, "contrast", QVariant(0.0f), 1, "spin_DB"},
        {25, "spin_BH", 100, "saturation", QVariant(1.0f), 1, "slider_BH"},
        {15, "spin_CX", 10, "centerx", QVariant(0.1f), 1, "slider_centerx"},
        {15, "slider_centery", 90, "centery", QVariant(0.9f), 1, "spin_CY"},
        {15, "slider_size", 5, "size", QVariant(0.05f), 1, "spin_size"},
        {15, "slider_mag", 450, "mag", QVariant(4.5f), 1, "doubleSpin_mag"},
        {15, "doubleSpin_mag", 2.37, "mag", QVariant(2.37), 1, "slider_mag"},
        {15, "slider_feather", 37, "featheramount", QVariant(37.0f / 2000.0f), 1, "spin_feather"},
        {20, "slider_period", 30, "period", QVariant(2500.0f), 1, "spin_period"},
        {20, "spin_x", 70, "x", QVariant(0.7f), 1, "slider_x"},
        {20, "slider_y", 0, "y", QVariant(0.0f), 1, "spin_y"},
        {1, "slider_rongcha", 29, "range", QVariant(0.29f), 1, "dSpinBox_rongcha"},
        {1, "dSpinBox_rongcha", 0.29, "range", QVariant(0.29), 1, "slider_rongcha"},
        {1, "spin_red", 128, "r", QVariant(128.0f / 255.0f), 1, "slider_red"},
        {1, "spin_blue", 0, "b", QVariant(0.0f), 1, "slider_blue"},
        {28, "spin_CeterR", -37, "p0_r", QVariant(-0.37f), 1, nullptr},
        {28, "spin_RBB", 100, "p4_b", QVariant(1.0f), 1, nullptr},
        {28, "spin_LTR", 0, "p1_r", QVariant(0.0f), 1, nullptr},
        {27, "slider_r", 255, "r", QVariant(1.0f), 1, "spin_r"},
        {27, "spin_r", 128, "r", QVariant(128.0f / 255.0f), 1, "slider_r"},
        {27, "spin_A", 53, "a", QVariant(0.53f), 1, "slider_A"},
        {27, "slider_Size", 150, "size", QVariant(1.5f), 1, "spin_g_3"},
        {27, "slider_Size", 1, "size", QVariant(0.01f), 1, "spin_g_3"},
        {27, "spin_g_3", 1.6, "size", QVariant(1.6), 1, "slider_Size"},
        {27, "slider_gram", 33, "gram", QVariant(33), 1, "spin_gram"},
        {27, "spin_angle", 359, "angle", QVariant(359), 1, "slider_angle"},
        {27, "spin_diatance", 120, "distance", QVariant(120), 1, "slider_distance"},
        {12, "slider_x", 25, "cx", QVariant(0.25f), 1, "spin_x"},
        {12, "spin_y", 100, "cy", QVariant(1.0f), 1, "slider_y"},
        {12, "spin_radius", 15, "r", QVariant(0.15f), 1, "slider_radius"},
        {12, "spin_angle", -7200, "angle", QVariant(-7200), 1, "slider_angle"},
        {12, "slider_angle", 7200, "angle", QVariant(7200), 1, "spin_angle"},
    };
    for (const WriteCase& c : table) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.id).arg(QLatin1String(c.control)).toStdString());
        auto body = makeBody(c.id);
        ASSERT_NE(body, nullptr);
        const EffectParams loaded = getEffectParams(c.id);
        body->setParams(loaded);
        QWidget* partner = c.partner ? control(body.get(), QString::fromLatin1(c.partner)) : nullptr;
        // Read after the load and before the change, so the later comparison shows whether the
        // partner was moved by its neighbour.
        const double partnerBefore = partner ? shown(partner) : 0;
        // Attached only after setParams, so the count covers the control's change alone.
        QSignalSpy changed(body.get(), &VEffectPanelBody::paramChanged);

        setControl(control(body.get(), QString::fromLatin1(c.control)), c.value);

        EXPECT_EQ(changed.count(), c.emits);
        const QVariant written = paramValue(body->params(), QString::fromLatin1(c.param));
        // QVariant compares numbers across types, so an int 33 would equal a float 33; the type
        // needs its own check.
        EXPECT_EQ(written.userType(), c.expected.userType()) << written.typeName();
        EXPECT_EQ(written, c.expected);
        // Nothing else in the list moved.
        EffectParams others = body->params();
        // Puts the loaded value back into a copy of the written list. If the control touched just
        // its own parameter, the copy now equals the loaded list in full; any other difference is
        // a stray write.
        setEffectParamValue(others, QString::fromLatin1(c.param), paramValue(loaded, QString::fromLatin1(c.param)));
        EXPECT_EQ(others, loaded);
        if (partner) {
            EXPECT_EQ(shown(partner), partnerBefore);
        }
    }
}

// Every value a control can take comes back from the list it wrote.
TEST_F(SecondPanels, EveryControlValueComesBackFromTheListItWrote)
{
    // The shadow's spin_A is not listed because 53 and 59 do not come back from a reload; the test
    // after this one pins those values.
    const QList<QPair<int, QStringList>> table = {
        {25, {"slider_TM", "spin_TM", "slider_L", "spin_L", "slider_DB", "spin_DB", "slider_BH", "spin_BH"}},
        {15, {"slider_centerx", "spin_CX", "slider_centery", "spin_CY", "slider_size", "spin_size", "slider_mag",
              "doubleSpin_mag", "slider_feather", "spin_feather"}},
        {1, {"slider_rongcha", "dSpinBox_rongcha", "spin_red", "spin_green", "spin_blue"}},
        {20, {"slider_period", "spin_period", "slider_x", "spin_x", "slider_y", "spin_y"}},
        {28, {"spin_CeterR", "spin_LTG", "spin_RBB"}},
        {27, {"slider_Size", "spin_gram", "slider_angle", "spin_diatance", "slider_r"}},
        {12, {"slider_x", "spin_y", "spin_angle"}},
    };
    for (const auto& [id, controls] : table) {
        auto body = makeBody(id);
        ASSERT_NE(body, nullptr);
        body->setParams(getEffectParams(id));
        for (const QString& name : controls) {
            QWidget* w = control(body.get(), name);
            ASSERT_NE(w, nullptr);
            // The limits are read from the widget itself, so the sweep follows a changed range
            // without an edit here.
            double lo = 0, hi = 0, step = 1;
            if (auto* s = qobject_cast<QAbstractSlider*>(w)) {
                lo = s->minimum();
                hi = s->maximum();
            } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
                lo = s->minimum();
                hi = s->maximum();
            } else if (auto* s = qobject_cast<QDoubleSpinBox*>(w)) {
                lo = s->minimum();
                hi = s->maximum();
                // Matches the two decimals these boxes show; a step of 1 would test only the whole
                // numbers.
                step = 0.01;
            }
            int misses = 0;
            // Adding 0.01 again and again drifts, so the last step can land slightly above the
            // maximum. The extra half step keeps that value in the sweep; for whole-number
            // controls it changes nothing.
            for (double v = lo; v <= hi + step / 2; v += step) {
                // Rounds to the nearest hundredth, so the drift of the running sum neither reaches
                // the control nor counts as a miss.
                const double value = step < 1 ? std::round(v * 100) / 100 : v;
                setControl(w, value);
                // Loading the body's own list again makes the control recompute its value from
                // what was stored. Without the reload the check would only read back what was just
                // set.
                body->setParams(body->params());
                // The counter rises on every miss, but only the first three are printed; the check
                // after the loop fails on the total, so a broken rule does not flood the log.
                if (std::abs(shown(w) - value) > 1e-9 && ++misses < 4)
                    ADD_FAILURE() << id << " " << name.toStdString() << " wrote " << value << " shows " << shown(w);
            }
            EXPECT_EQ(misses, 0) << id << " " << name.toStdString();
        }
    }
}

// Two values of the shadow's opacity do not survive single precision.
TEST_F(SecondPanels, ShadowOpacityTruncatesTheSinglePrecisionProduct)
{
    auto body = makeBody(27);
    body->setParams(getEffectParams(27));
    auto* spin = body->findChild<QSpinBox*>(QStringLiteral("spin_A"));
    // The float nearest 0.53 lies slightly below it, so times 100 it stays just under 53 and
    // truncates to 52; 59 becomes 58 the same way. The float for 0.54 lies slightly above, so 54
    // survives. Each value also differs from what the box shows after the previous reload,
    // otherwise setValue would write nothing.
    for (const auto& [v, back] : QList<QPair<int, int>>{{53, 52}, {59, 58}, {54, 54}, {100, 100}, {0, 0}}) {
        spin->setValue(v);
        body->setParams(body->params());
        EXPECT_EQ(spin->value(), back) << v;
    }
}

// With no list loaded there is no entry to change, so params() must stay empty while paramChanged
// still goes out once. A listener therefore cannot take the signal as proof that the list holds a
// value.
TEST_F(SecondPanels, ChangesBeforeTheFirstLoadStoreNothingButAreAnnounced)
{
    for (const auto& [id, name] : QList<QPair<int, const char*>>{{25, "slider_L"}, {28, "spin_CeterR"}, {27, "spin_g_3"},
                                                                  {12, "spin_angle"}, {15, "doubleSpin_mag"}}) {
        auto body = makeBody(id);
        QSignalSpy changed(body.get(), &VEffectPanelBody::paramChanged);
        // The whole-number controls receive 1 and the two-decimal boxes 1.5. Either must differ
        // from what an unloaded editor shows, or no signal would come.
        setControl(control(body.get(), QString::fromLatin1(name)), 1.5);
        EXPECT_EQ(changed.count(), 1) << id;
        EXPECT_TRUE(body->params().isEmpty()) << id;
    }
}

TEST_F(SecondPanels, MirrorChecksWriteBooleansOnClick)
{
    auto body = makeBody(3);
    // One box starts off and the other on, so the two clicks cover both directions. The loaded
    // values are strings, while a click writes a real boolean.
    body->setParams(paramsWith(3, {{"bx", "FALSE"}, {"by", "TRUE"}}));
    QSignalSpy changed(body.get(), &VEffectPanelBody::paramChanged);
    QTest::mouseClick(body->findChild<QAbstractButton*>(QStringLiteral("checkBox_H")), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(paramValue(body->params(), QStringLiteral("bx")), QVariant(true));
    QTest::mouseClick(body->findChild<QAbstractButton*>(QStringLiteral("checkBox_V")), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(paramValue(body->params(), QStringLiteral("by")), QVariant(false));
}

// Typed entries: spin boxes count every keystroke, the two-decimal boxes only a finished entry.
TEST_F(SecondPanels, TypedEntriesFollowEachBoxsKeyboardTracking)
{
    auto rgb = makeBody(28);
    rgb->setParams(getEffectParams(28));
    auto* box = rgb->findChild<QSpinBox*>(QStringLiteral("spin_CeterG"));
    QSignalSpy rgbChanged(rgb.get(), &VEffectPanelBody::paramChanged);
    // Keeps the parameter's value at each signal; a spy's count alone would not show which
    // intermediate values were written.
    QList<QVariant> seen;
    QObject::connect(rgb.get(), &VEffectPanelBody::paramChanged,
                     [&] { seen << paramValue(rgb->params(), QStringLiteral("p0_g")); });
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, QStringLiteral("-50"));
    // The empty field and the lone minus sign are not numbers yet and write nothing. "-5" then
    // writes -0.05 and "-50" writes -0.5, so an entry still being typed already reaches the
    // effect.
    EXPECT_EQ(seen, (QList<QVariant>{QVariant(-0.05f), QVariant(-0.5f)}));

    auto magnify = makeBody(15);
    magnify->setParams(getEffectParams(15));
    auto* mag = magnify->findChild<QDoubleSpinBox*>(QStringLiteral("doubleSpin_mag"));
    QSignalSpy magChanged(magnify.get(), &VEffectPanelBody::paramChanged);
    QTest::keyClick(mag, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(mag, QStringLiteral("2.37"));
    EXPECT_EQ(magChanged.count(), 0);
    // Relies on mag being the second entry of the magnifier's catalogue list; a new order there
    // needs a new index here.
    EXPECT_EQ(paramValue(magnify->params(), QStringLiteral("mag")), getEffectParams(15)[1].value);
    // Return finishes the entry, and only then does the box send its one change.
    QTest::keyClick(mag, Qt::Key_Return);
    EXPECT_EQ(magChanged.count(), 1);
    EXPECT_EQ(paramValue(magnify->params(), QStringLiteral("mag")), QVariant(2.37));
}

// Holds a matte editor loaded with the defaults, a white key colour. It makes the concrete class
// rather than asking the factory, because a test calls onReciveColor, which it reaches through
// that type.
class MatteColour : public SecondPanels
{
protected:
    // Also called by hand to start a table row afresh. Replacing the body deletes the old one with
    // its children, so field and swatch must be looked up again each time.
    void SetUp() override
    {
        body = std::make_unique<VMatteEffectPanelBody>();
        body->setParams(getEffectParams(1));
        field = body->findChild<QLineEdit*>(QStringLiteral("lineEdit_picColor"));
        swatch = body->findChild<QPushButton*>(QStringLiteral("btnChooseColor"));
        ASSERT_NE(field, nullptr);
        ASSERT_NE(swatch, nullptr);
    }
    int value(const char* name) { return int(shown(control(body.get(), QString::fromLatin1(name)))); }
    // Red, green and blue of the sliders first, then of the spin boxes, so one comparison shows
    // both halves of the colour rows.
    QList<int> six()
    {
        return {value("slider_red"), value("slider_green"), value("slider_blue"),
                value("spin_red"),   value("spin_green"),   value("spin_blue")};
    }
    std::unique_ptr<VMatteEffectPanelBody> body;
    QLineEdit* field = nullptr;
    QPushButton* swatch = nullptr;
};

TEST_F(MatteColour, LoadShowsTheKeyColourInSwatchAndField)
{
    EXPECT_EQ(field->text(), QStringLiteral("#ffffff"));
    // The whole text is compared character by character, odd spacing included, so any edit to the
    // editor's style sheet needs the same edit here.
    EXPECT_EQ(swatch->styleSheet(),
              QStringLiteral("QToolTip{ border - image:none;}QPushButton{border:1px solid #939393;border-radius:2px;"
                             "background:rgb(255,255,255);}"));
    // A component outside 0..255 makes the colour black; the sliders clamp on their own.
    QSignalSpy changed(body.get(), &VEffectPanelBody::paramChanged);
    // Red at 1.5 would be 382.5 on the 0..255 scale, so the field and swatch fall back to black
    // while slider_red stops at 255. Green at 0.2 still shows its 51.
    body->setParams(paramsWith(1, {{"r", 1.5f}, {"g", 0.2f}}));
    EXPECT_EQ(field->text(), QStringLiteral("#000000"));
    EXPECT_TRUE(swatch->styleSheet().contains(QStringLiteral("rgb(0,0,0)")));
    EXPECT_EQ(value("slider_red"), 255);
    EXPECT_EQ(value("spin_green"), 51);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(MatteColour, APickedColourSetsAllSixControlsAndWritesOnce)
{
    QSignalSpy changed(body.get(), &VEffectPanelBody::paramChanged);
    QList<QString> order;
    // Hex 33, 66 and 99 are 51, 102 and 153, which divided by 255 give exactly the 0.2, 0.4 and
    // 0.6 checked below. Six controls move and three parameters change, yet only one paramChanged
    // may come.
    body->onReciveColor(QStringLiteral("#336699"));
    EXPECT_EQ(six(), (QList<int>{51, 102, 153, 51, 102, 153}));
    EXPECT_EQ(field->text(), QStringLiteral("#336699"));
    EXPECT_TRUE(swatch->styleSheet().contains(QStringLiteral("rgb(51,102,153)")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(paramValue(body->params(), QStringLiteral("r")), QVariant(0.2f));
    EXPECT_EQ(paramValue(body->params(), QStringLiteral("g")), QVariant(0.4f));
    EXPECT_EQ(paramValue(body->params(), QStringLiteral("b")), QVariant(0.6f));
}

TEST_F(MatteColour, TheNameFieldAppliesValidNamesOnlyAndRewritesThem)
{
    struct Case
    {
        QString text;
        QString field;  // afterwards
        int emits;
        QList<int> controls;
    };
    // A valid name is rewritten in lower case, and the alpha part of "#80ff0000" is dropped. "0"
    // and "#12" are not colour names: the text stays as entered, nothing is signalled and the
    // controls keep the white they were loaded with.
    const QList<Case> table = {
        {QStringLiteral("#FF0000"), QStringLiteral("#ff0000"), 1, {255, 0, 0, 255, 0, 0}},
        {QStringLiteral("0"), QStringLiteral("0"), 0, {255, 255, 255, 255, 255, 255}},
        {QStringLiteral("#12"), QStringLiteral("#12"), 0, {255, 255, 255, 255, 255, 255}},
        {QStringLiteral("#80ff0000"), QStringLiteral("#ff0000"), 1, {255, 0, 0, 255, 0, 0}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.text.toStdString());
        // Each row needs the white start again; otherwise a refused name would show the colour
        // left by the row before.
        SetUp();
        QSignalSpy changed(body.get(), &VEffectPanelBody::paramChanged);
        // Pasted over the whole field.
        QApplication::clipboard()->setText(c.text);
        // Selecting everything makes the paste replace the text in one edit. Typed key by key,
        // "#FF0000" would pass through "#FF0", which is a valid short name itself. No Return
        // follows, so the field has to react to the edit alone.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field->text(), c.field);
        EXPECT_EQ(changed.count(), c.emits);
        EXPECT_EQ(six(), c.controls);
    }
}

TEST_F(MatteColour, ASliderBringsTheColourRowInStepASpinBoxDoesNot)
{
    QSignalSpy changed(body.get(), &VEffectPanelBody::paramChanged);
    body->findChild<VSlider*>(QStringLiteral("slider_red"))->setValue(0);
    // One slider move is announced twice, unlike a picked colour or a spin box change, which are
    // announced once. Listeners must cope with the repeat.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(paramValue(body->params(), QStringLiteral("r")), QVariant(0.0f));
    EXPECT_EQ(field->text(), QStringLiteral("#00ffff"));
    EXPECT_TRUE(swatch->styleSheet().contains(QStringLiteral("background:rgb(0,255,255);")));
    EXPECT_EQ(value("spin_red"), 0);

    // Back to white, with the load's effects kept out of the count by clearing the spy before the
    // spin box moves.
    body->setParams(getEffectParams(1));
    changed.clear();
    body->findChild<QSpinBox*>(QStringLiteral("spin_green"))->setValue(10);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(paramValue(body->params(), QStringLiteral("g")), QVariant(10.0f / 255.0f));
    // The new green is in the list, but the slider and the colour field still show the loaded
    // white; they follow only a slider move, a chosen colour or a load.
    EXPECT_EQ(value("slider_green"), 255);
    EXPECT_EQ(field->text(), QStringLiteral("#ffffff"));
}

// The picker over a desktop of one colour, pressed as a user would.
TEST_F(MatteColour, TheEyedropperPicksTheColourUnderThePress)
{
    QWidget backdrop;
    backdrop.setWindowFlags(Qt::FramelessWindowHint);
    backdrop.setStyleSheet(QStringLiteral("background: #336699;"));
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, QColor(0x33, 0x66, 0x99));
    backdrop.setPalette(palette);
    // Covers the whole primary screen, so every point sampled below, the corner included, has the
    // same known colour whatever else is on the desktop.
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.show();
    // The picker reads colours from the screen, so the backdrop must really be showing before one
    // is used.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
    QApplication::processEvents();

    const QPoint press = QGuiApplication::primaryScreen()->geometry().center();
    {
        // The block's scope destroys this picker before the next one is made.
        VPicColorDlg picker;
        QSignalSpy picked(&picker, &VPicColorDlg::curPointColor);
        EXPECT_EQ(picker.desktopColorAt(press + QPoint(-10, 10)), QColor(0x33, 0x66, 0x99));
        // A press at the very bottom-left corner stays on the screen.
        picker.pickAt(QGuiApplication::primaryScreen()->geometry().bottomLeft());
        ASSERT_EQ(picked.count(), 1);
        EXPECT_EQ(picked.at(0).at(0).toString(), QStringLiteral("#336699"));
        // pickAt sets the dialog's result even though exec was never called.
        EXPECT_EQ(picker.result(), int(QDialog::Accepted));
    }

    // Escape closes the picker and picks nothing; a move shows the pipette.
    {
        VPicColorDlg picker;
        EXPECT_EQ(picker.objectName(), QStringLiteral("VPicColorDlg"));
        ASSERT_NE(picker.findChild<QFrame*>(QStringLiteral("frame")), nullptr);
        QSignalSpy picked(&picker, &VPicColorDlg::curPointColor);
        Qt::CursorShape afterMove = Qt::ArrowCursor;
        // Queued before exec because exec blocks: the timer fires inside the dialog's own event
        // loop. The captured references stay valid, since exec returns before the block ends.
        QTimer::singleShot(0, [&picker, &afterMove, press] {
            // Starts from a known shape, so the bitmap cursor seen afterwards can only come from
            // the move.
            picker.setCursor(Qt::ArrowCursor);
            // Sent straight to the picker, so the test does not depend on where the real pointer
            // is.
            QMouseEvent move(QEvent::MouseMove, picker.mapFromGlobal(press), press, Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(&picker, &move);
            afterMove = picker.cursor().shape();
            QTest::keyClick(&picker, Qt::Key_Escape);
        });
        EXPECT_EQ(picker.exec(), int(QDialog::Rejected));
        EXPECT_EQ(afterMove, Qt::BitmapCursor);
        EXPECT_EQ(picked.count(), 0);
    }

    // Through the eyedropper button: the modal picker gets one real press.
    QTimer::singleShot(0, [press] {
        // The button's handler makes this picker, so the test has no pointer to it and finds it as
        // the active modal window. With none open the press is skipped, and the colour checks
        // below fail instead.
        auto* picker = qobject_cast<VPicColorDlg*>(QApplication::activeModalWidget());
        if (!picker)
            return;
        QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, picker->mapFromGlobal(press));
    });
    QSignalSpy changed(body.get(), &VEffectPanelBody::paramChanged);
    // The click returns only after the picker has closed, so the press must already be queued; the
    // results can then be checked at once.
    QTest::mouseClick(body->findChild<QAbstractButton*>(QStringLiteral("btnPickColor")), Qt::LeftButton);
    EXPECT_EQ(six(), (QList<int>{51, 102, 153, 51, 102, 153}));
    EXPECT_EQ(field->text(), QStringLiteral("#336699"));
    EXPECT_EQ(changed.count(), 1);
}

// Each driver of this group changes its parameter through the widgets, once per editor.
TEST_F(SecondPanels, EachDriverChangesItsParameterThroughTheWidgets)
{
    // Catches an editor listed twice; the comparison after the loop then shows that none is
    // missing or extra.
    QSet<int> ids;
    for (const EffectPanelDriver& driver : secondPanelDrivers()) {
        SCOPED_TRACE(driver.effectId);
        EXPECT_FALSE(ids.contains(driver.effectId));
        ids.insert(driver.effectId);
        auto body = makeBody(driver.effectId);
        ASSERT_NE(body, nullptr);
        const EffectParams defaults = getEffectParams(driver.effectId);
        body->setParams(defaults);
        body->show();
        // Drivers act on the widgets as a user would, so the editor is on screen before one runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(body.get()));
        QSignalSpy changed(body.get(), &VEffectPanelBody::paramChanged);
        driver.change(body.get());
        // At least one rather than exactly one, since a single gesture may signal more than once,
        // as a matte colour slider does.
        EXPECT_GE(changed.count(), 1);
        EXPECT_NE(paramValue(body->params(), driver.param), paramValue(defaults, driver.param))
            << driver.param.toStdString();
    }
    EXPECT_EQ(ids, (QSet<int>{1, 3, 12, 15, 20, 25, 27, 28}));
}

// One sheet of every editor of this group, loaded with the catalogue defaults.
TEST_F(SecondPanels, ScreenshotOfTheEditors)
{
    QWidget sheet;
    auto* layout = new QVBoxLayout(&sheet);
    // The order here is the order of the editors down the sheet.
    for (int id : {25, 15, 1, 3, 20, 28, 27, 12}) {
        auto body = makeBody(id);
        ASSERT_NE(body, nullptr);
        body->setParams(getEffectParams(id));
        QString name, key;
        getEffectNameAndKey(id, name, key);
        layout->addWidget(new QLabel(QStringLiteral("%1 (%2)").arg(name, key), &sheet));
        // Adding the body to the layout makes the sheet its parent, which deletes it at the end of
        // the test. The unique_ptr must let go, or the body would be deleted while still in the
        // sheet.
        layout->addWidget(body.release());
    }
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const QImage shot = sheet.grab().toImage();
    // A low bar that catches a sheet whose editors collapsed; it does not judge how they look.
    EXPECT_GT(shot.height(), 400);
    // OST_SCREENSHOT_DIR must be a string literal macro, since it is joined to the file name at
    // compile time. The folder has to exist already, because save does not create it and returns
    // false.
    EXPECT_TRUE(shot.save(QStringLiteral(OST_SCREENSHOT_DIR "/effectpanels_second.png")));
}

}  // namespace
