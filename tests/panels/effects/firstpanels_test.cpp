// The editors of RGB, kaleidoscope, blur, feather, border, clip, fisheye,
// mosaic, offset, scale-shake and screen-blink: what a load shows (silently),
// what each control writes (and only its own parameter), the colour rows, the
// clip units, and a sheet of all of them for a person to look at.

#include "tests/keepservices.h"
#include "tests/panels/effects/firstpanelhelpers.h"

#include "ui/uilib/toolbutton.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace firstpanels;

namespace {

// The widget library and the effect catalogue are set up once for the whole suite. Tests build
// their own panels, so no editor state passes from one to the next.
class FirstPanels : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        VUILIB::init();
        initEffectCatalogue();
    }
};

// One row of an editor as it should look after a load. The number is in the units of the controls,
// not of the parameter: a stored 0.5 may be shown as 50.
struct ShownValue
{
    const char* slider;
    const char* spin;  // nullptr: the row has no integer spin box
    int value;
};

// Begins with the catalogue's list and overwrites only the named values, so a case states just
// what differs from the defaults.
EffectParams withValues(int effectId, const QList<QPair<QString, QVariant>>& values)
{
    EffectParams params = getEffectParams(effectId);
    for (const auto& v : values)
        setEffectParamValue(params, v.first, v.second);
    return params;
}

// Equal values; two infinities (a block count of 0) count as equal too.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // Two values of the same floating type are compared exactly as doubles, and infinity equals
    // itself there. A float against a double goes on to QVariant's own comparison.
    const bool floats = a.userType() == QMetaType::Float || a.userType() == QMetaType::Double;
    if (floats && a.userType() == b.userType())
        return a.toDouble() == b.toDouble();
    return a == b;
}

// Order counts as well as content, since names are compared index by index.
void expectSameList(const EffectParams& actual, const EffectParams& expected, const QString& where)
{
    // A fatal failure leaves only this helper, not the test that called it. It is needed here
    // because the loop reads both lists up to the size of one.
    ASSERT_EQ(actual.size(), expected.size()) << where.toStdString();
    for (int i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name) << where.toStdString();
        EXPECT_TRUE(sameValue(actual[i].value, expected[i].value)) << where.toStdString() << " " << qPrintable(actual[i].name);
    }
}

// The label is part of the messages because many cases run through this helper in one test.
void expectShown(const QWidget* body, const ShownValue& shown, const QString& where)
{
    auto* slider = control<QSlider>(body, shown.slider);
    ASSERT_TRUE(slider) << where.toStdString() << " " << shown.slider;
    EXPECT_EQ(slider->value(), shown.value) << where.toStdString() << " " << shown.slider;
    // Rows with a double spin box are skipped here and have their own tests near the end.
    if (shown.spin) {
        auto* spin = control<QSpinBox>(body, shown.spin);
        ASSERT_TRUE(spin) << where.toStdString() << " " << shown.spin;
        EXPECT_EQ(spin->value(), shown.value) << where.toStdString() << " " << shown.spin;
    }
}

}  // namespace

TEST_F(FirstPanels, EveryEditorIsRegisteredUnderItsCatalogueId)
{
    // The class names are written out so that an editor registered under a wrong id is noticed,
    // which a mere check for presence would miss.
    const QList<QPair<int, QString>> cases = {
        {14, "VAdjustRGBEffectPanelBody"},   {13, "KaleidoscopeEffectPanelBody"}, {16, "VBlurZoomEffectPanelBody"},
        {17, "VBlurRadialEffectPanelBody"},  {18, "VBlurEffectPanelBody"},        {24, "VFeatherEffectPanelBody"},
        {10, "VBorderEffectPanelBody"},      {11, "VFisheyeEffectPanelBody"},     {26, "VClipEffectPanelBody"},
        {9, "VMosaicEffectPanelBody"},       {23, "VOffsetEffectPanelBody"},      {21, "VScaleshakeEffectPanelBody"},
        {19, "VScreenblinkEffectPanelBody"},
    };
    for (const auto& c : cases) {
        // value() gives an empty function for an unknown id, and calling that would throw, so it
        // is tested first.
        ASSERT_TRUE(effectPanelBodyFactory().value(c.first)) << c.first;
        // The factory makes the body without a parent, so the test owns it and deletes it.
        std::unique_ptr<VEffectPanelBody> body(effectPanelBodyFactory().value(c.first)());
        EXPECT_EQ(body->parentWidget(), nullptr);
        EXPECT_EQ(QString(body->metaObject()->className()), c.second);
        EXPECT_EQ(body->objectName(), c.second);
        EXPECT_EQ(body->windowTitle(), c.second);
    }
}

// A load shows the list's values in both controls of each row and says nothing.
TEST_F(FirstPanels, LoadShowsEveryRowWithoutAnnouncingIt)
{
    struct Case
    {
        int id;
        // An empty list loads the plain defaults.
        QList<QPair<QString, QVariant>> values;  // over the catalogue defaults
        QList<ShownValue> shown;
    };
    // How a value is shown depends on its row. The channels of effect 14 round, so -0.125 shows
    // -13, and clamp, so 3.0 shows 100, while text that is no number shows 0. The angle of effect
    // 13 is cut, 45.9 to 45, and so is the speed of effect 18 in tenths, 2.99 to 29. In effect 9
    // an infinite ph shows 0. In effect 21 a period of 3520 shows 19, cut from (5500 - 3520) / 100
    // = 19.8, and 6000 would fall below zero and shows 0.
    const QList<Case> cases = {
        {14, {}, {{"slider_r", "spin_r", 0}, {"slider_g", "spin_g", 0}, {"slider_b", "spin_b", 0}}},
        {14, {{"r", 0.5f}, {"g", -0.125f}, {"b", 0.125f}},
         {{"slider_r", "spin_r", 50}, {"slider_g", "spin_g", -13}, {"slider_b", "spin_b", 13}}},
        {14, {{"r", 3.0f}, {"g", "not a number"}}, {{"slider_r", "spin_r", 100}, {"slider_g", "spin_g", 0}}},
        {13, {}, {{"slider_CenterX", "spin_CenterX", 50}, {"slider_CenterY", "spin_CenterY", 50},
                  {"slider_AngleIn", "spin_AngleIn", 50}, {"slider_OffsetAngle", "spin_OffsetAngle", 180}}},
        {13, {{"angleIn", 45.9f}, {"centerx", 0.125f}},
         {{"slider_AngleIn", "spin_AngleIn", 45}, {"slider_CenterX", "spin_CenterX", 13}}},
        {18, {}, {{"slider_sampleSpeed", "spin_sampleSpeed", 30}}},
        {18, {{"sampleSpeed", 2.99f}}, {{"slider_sampleSpeed", "spin_sampleSpeed", 29}}},
        {18, {{"sampleSpeed", 12.0f}}, {{"slider_sampleSpeed", "spin_sampleSpeed", 100}}},
        {17, {}, {{"slider_centerx", "spin_centerx", 50}, {"slider_centery", "spin_centery", 50},
                  {"slider_sampleSpeed", "spin_sampleSpeed", 100}}},
        {16, {}, {{"slider_centerx", "spin_centerx", 50}, {"slider_centery", "spin_centery", 50},
                  {"slider_sampleSpeed", "spin_sampleSpeed", 100}}},
        {24, {}, {{"slider_Feather", "spin_Feather", 20}}},
        {11, {}, {{"slider_centerx", "spin_centerx", 50}, {"slider_centery", "spin_centery", 50},
                  {"slider_Banjing", "spin_Banjng", 20}, {"slider_Shuliang", nullptr, 300}}},
        {11, {{"amount", 2.345f}}, {{"slider_Shuliang", nullptr, 235}}},
        {9, {}, {{"slider_left", "spin_left", 0}, {"slider_bottom", "spin_bottom", 0},
                 {"slider_width", "spin_width", 100}, {"slider_height", "spin_height", 100},
                 {"slider_ph", "spin_ph", 10}, {"slider_pv", "spin_pv", 10}}},
        {9, {{"width", 0.125f}, {"ph", std::numeric_limits<float>::infinity()}, {"pv", 0.0f}},
         {{"slider_width", "spin_width", 13}, {"slider_ph", "spin_ph", 0}, {"slider_pv", "spin_pv", 0}}},
        {23, {}, {{"slider_XOffset", "spin_XOffset", 20}, {"slider_YOffset", "spin_YOffset", 20},
                  {"slider_blend", "spin_blend", 0}}},
        {21, {}, {{"slider_period", "spin_period", 10}, {"slider_intensity", nullptr, 20}}},
        {21, {{"period", 3520}, {"intensity", 0.125f}},
         {{"slider_period", "spin_period", 19}, {"slider_intensity", nullptr, 13}}},
        {21, {{"period", 6000}}, {{"slider_period", "spin_period", 0}}},
        {19, {}, {{"slider_red", "spin_red", 255}, {"slider_green", "spin_green", 255},
                  {"slider_blue", "spin_blue", 255}, {"slider_period", "spin_period", 10},
                  {"slider_durration", "spin_durration", 10}, {"slider_gradual", "spin_gradual", 20}}},
        {19, {{"r", 0.5f}, {"gradual", 80}}, {{"slider_red", "spin_red", 128}, {"slider_gradual", "spin_gradual", 50}}},
        {10, {}, {{"slider_width", "sb_W", 0}, {"slider_R", "sb_R", 255}, {"slider_G", "sb_G", 255},
                  {"slider_B", "sb_B", 255}, {"slider_A", "sb_A", 100}}},
        {10, {{"color_a", 0.5f}, {"border", 0.7f}}, {{"slider_A", "sb_A", 50}, {"slider_width", "sb_W", 50}}},
    };
    for (const Case& c : cases) {
        HostedPanel panel(c.id);
        VEffectPanelBody* body = panel.body();
        ASSERT_TRUE(body) << c.id;
        // Set up before the load, so that a signal sent while the controls are being filled is
        // counted.
        QSignalSpy changed(body, &VEffectPanelBody::paramChanged);
        const EffectParams params = withValues(c.id, c.values);
        body->setParams(params);
        const QString where = QStringLiteral("id %1").arg(c.id);
        for (const ShownValue& shown : c.shown)
            expectShown(body, shown, where);
        EXPECT_EQ(changed.count(), 0) << c.id;
        // Showing a clamped value must not write it back: a red of 3.0 shows 100 and stays 3.0 in
        // the list.
        expectSameList(body->params(), params, where + " keeps the list as loaded, clamped values too");
    }
}

// Each control writes its own parameter by its row's rule, announces it once
// and leaves the other control of its row alone.
TEST_F(FirstPanels, EachControlWritesItsOwnParameter)
{
    // The value has to differ from the default shown, because a control reports only a real
    // change.
    struct Case
    {
        int id;
        const char* control;  // a slider or a spin box
        const char* partner;  // the other control of the row
        int value;
        const char* param;
        // The type counts too: 0.37f demands a float and 90 an int, so a row that changes its
        // stored type fails.
        QVariant expected;
    };
    // Effect 18 stores tenths, so 45 gives 4.5, while effect 17 stores hundredths and gives 0.45.
    // Effect 9 stores the inverse for ph and pv: 4 gives 0.25 and 0 gives infinity. Effect 21
    // stores 5500 - 100 * value, so 20 gives 3500 and 50 gives 500. Colour channels are parts of
    // 255, so 51 gives 0.2. The angles of effect 13 and the period and duration of effect 19 stay
    // integers.
    const QList<Case> cases = {
        {14, "slider_r", "spin_r", 37, "r", 0.37f},
        {14, "spin_b", "slider_b", -100, "b", -1.0f},
        {13, "spin_AngleIn", "slider_AngleIn", 90, "angleIn", 90},
        {13, "slider_OffsetAngle", "spin_OffsetAngle", 359, "offsetAngle", 359},
        {13, "spin_CenterY", "slider_CenterY", 7, "centery", 0.07f},
        {18, "slider_sampleSpeed", "spin_sampleSpeed", 45, "sampleSpeed", 4.5f},
        {17, "spin_sampleSpeed", "slider_sampleSpeed", 45, "sampleSpeed", 0.45f},
        {16, "slider_centerx", "spin_centerx", 12, "centerx", 0.12f},
        {24, "spin_Feather", "slider_Feather", 64, "feather", 0.64f},
        {10, "slider_width", "sb_W", 33, "border", 0.33f},
        {10, "sb_A", "slider_A", 40, "color_a", 0.4f},
        {11, "slider_Banjing", "spin_Banjng", 45, "radius", 0.45f},
        {11, "spin_centery", "slider_centery", 80, "centery", 0.8f},
        {9, "slider_ph", "spin_ph", 4, "ph", 0.25f},
        {9, "spin_pv", "slider_pv", 0, "pv", std::numeric_limits<float>::infinity()},
        {9, "spin_bottom", "slider_bottom", 30, "bottom", 0.3f},
        {23, "slider_blend", "spin_blend", 37, "blend", 0.37f},
        {21, "slider_period", "spin_period", 20, "period", 3500.0f},
        {21, "spin_period", "slider_period", 50, "period", 500.0f},
        {19, "slider_period", "spin_period", 42, "period", 42},
        {19, "spin_durration", "slider_durration", 99, "duration", 99},
        {19, "spin_green", "slider_green", 51, "g", 0.2f},
    };
    for (const Case& c : cases) {
        HostedPanel panel(c.id);
        VEffectPanelBody* body = panel.body();
        // A list has to be loaded first, since an editor without one writes nothing.
        body->setParams(getEffectParams(c.id));
        auto* partner = body->findChild<QWidget*>(c.partner);
        ASSERT_TRUE(partner) << c.partner;
        // Sliders and spin boxes both have a "value" property, so one piece of code reads and sets
        // either kind.
        const int partnerBefore = partner->property("value").toInt();
        // A copy taken before the change, against which the other parameters are compared at the
        // end.
        const EffectParams before = body->params();
        QSignalSpy changed(body, &VEffectPanelBody::paramChanged);

        auto* widget = body->findChild<QWidget*>(c.control);
        ASSERT_TRUE(widget) << c.control;
        // Sets the value in one step, so exactly one announcement is expected. Typing would give
        // one for each digit.
        widget->setProperty("value", c.value);

        const QVariant written = valueOf(body->params(), c.param);
        EXPECT_EQ(written.userType(), c.expected.userType()) << c.control;
        EXPECT_TRUE(sameValue(written, c.expected)) << c.control << " wrote " << qPrintable(written.toString());
        EXPECT_EQ(changed.count(), 1) << c.control;
        // The two controls of a row are brought together by a load, not by each other.
        EXPECT_EQ(partner->property("value").toInt(), partnerBefore) << c.control << " moved its partner";
        for (const EffectParam& param : before) {
            if (param.name != c.param) {
                EXPECT_TRUE(sameValue(valueOf(body->params(), param.name), param.value))
                    << c.control << " wrote " << qPrintable(param.name);
            }
        }
    }
}

// Writing any control value and loading the list written shows the value again.
TEST_F(FirstPanels, EveryValueOfTheSliderRowsSurvivesALoad)
{
    // Only rows whose stored value leads back to the same position are listed. The border's
    // colours are left out, and so are the rows of effect 21 and others that have tests of their
    // own.
    const QList<QPair<int, QStringList>> bodies = {
        {14, {"slider_r", "slider_g", "slider_b"}},
        {13, {"slider_CenterX", "slider_CenterY", "slider_AngleIn", "slider_OffsetAngle"}},
        {18, {"slider_sampleSpeed"}},
        {17, {"slider_centerx", "slider_centery", "slider_sampleSpeed"}},
        {16, {"slider_centerx", "slider_centery", "slider_sampleSpeed"}},
        {24, {"slider_Feather"}},
        {9, {"slider_left", "slider_bottom", "slider_width", "slider_height", "slider_ph", "slider_pv"}},
        {23, {"slider_XOffset", "slider_YOffset", "slider_blend"}},
        {21, {"slider_period"}},
    };
    for (const auto& entry : bodies) {
        HostedPanel writer(entry.first);
        // A second panel does the reading. The writer's slider already stands at the value, so a
        // wrong load would not show there.
        HostedPanel reader(entry.first);
        writer.body()->setParams(getEffectParams(entry.first));
        for (const QString& name : entry.second) {
            auto* slider = control<QSlider>(writer.body(), name.toLatin1().constData());
            auto* shown = control<QSlider>(reader.body(), name.toLatin1().constData());
            ASSERT_TRUE(slider && shown) << qPrintable(name);
            // Goes through the whole range with both ends. For slider_ph this includes 0, which is
            // stored as infinity and has to come back as 0.
            for (int v = slider->minimum(); v <= slider->maximum(); ++v) {
                slider->setValue(v);
                reader.body()->setParams(writer.body()->params());
                // Fatal, so one bad row does not report a failure for every position left.
                ASSERT_EQ(shown->value(), v) << entry.first << " " << qPrintable(name);
            }
        }
    }
}

TEST_F(FirstPanels, TypingIntoASpinBoxWritesAtEveryKeystroke)
{
    HostedPanel panel(14);
    VEffectPanelBody* body = panel.body();
    body->setParams(getEffectParams(14));
    auto* spin = control<QSpinBox>(body, "spin_g");
    QSignalSpy changed(body, &VEffectPanelBody::paramChanged);
    spin->setFocus();
    // Selects the old text so that the first digit replaces it and the box holds 4, not 04 or 40.
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, "42");
    // The first digit writes 0.04 and the second 0.42, each with its own signal.
    EXPECT_EQ(changed.count(), 2) << "4, then 42";
    EXPECT_EQ(valueOf(body->params(), "g"), QVariant(0.42f));
    // The slider keeps the default it was loaded with, as typing does not move it.
    EXPECT_EQ(control<QSlider>(body, "slider_g")->value(), 0);
}

TEST_F(FirstPanels, ClickingASliderGrooveWritesTheValueUnderTheClick)
{
    HostedPanel panel(24);
    VEffectPanelBody* body = panel.body();
    body->setParams(getEffectParams(24));
    auto* slider = control<QSlider>(body, "slider_Feather");
    QSignalSpy changed(body, &VEffectPanelBody::paramChanged);
    clickSlider(slider, 0.75);
    // A lower limit, because one click may move the slider more than once.
    EXPECT_GE(changed.count(), 1);
    // No exact value is asked for, as the handle's width and the style shift the mapping from
    // pixel to value. The written parameter is then checked against the position really reached.
    EXPECT_GT(slider->value(), 60);
    EXPECT_EQ(valueOf(body->params(), "feather"), QVariant(float(slider->value()) / 100.0f));
}

TEST_F(FirstPanels, ChangesBeforeTheFirstLoadWriteNothingButAreAnnounced)
{
    for (int id : {14, 9, 10, 11, 19}) {
        std::unique_ptr<VEffectPanelBody> body(effectPanelBodyFactory().value(id)());
        QSignalSpy changed(body.get(), &VEffectPanelBody::paramChanged);
        // Takes the second slider of the editor. value() gives null if there are fewer than two.
        auto* slider = body->findChildren<QSlider*>().value(1);
        ASSERT_TRUE(slider) << id;
        // Chooses 1 when the slider stands at 0 and otherwise 0, so that the value really changes
        // and a signal follows.
        slider->setValue(slider->value() == 0 ? 1 : 0);
        // At least one, since a colour slider announces its change twice.
        EXPECT_GE(changed.count(), 1) << id;
        EXPECT_TRUE(body->params().isEmpty()) << id;
    }
}

// ------------------------------------------------------------------ colours

TEST_F(FirstPanels, BorderColourRowFollowsTheRulesOfTheColourText)
{
    HostedPanel panel(10);
    VEffectPanelBody* body = panel.body();
    auto* text = control<QLineEdit>(body, "lineEdit_picColor");
    auto* swatch = control<QPushButton>(body, "btnChooseColor");
    ASSERT_TRUE(text && swatch);
    // What the text holds before any list is loaded.
    EXPECT_EQ(text->text(), "0");

    body->setParams(getEffectParams(10));
    EXPECT_EQ(text->text(), "#ffffff");
    EXPECT_TRUE(swatch->styleSheet().contains("background:rgb(255,255,255);"));

    // A red slider move rewrites the text, whose echo brings every colour control in step.
    body->setParams(withValues(10, {{"color_a", 0.5f}}));
    // The half-transparent colour loaded above makes the next step visible. The text holds only
    // red, green and blue, so parsing "#80ffff" gives an opaque colour and the alpha goes from 0.5
    // to 1.0.
    QSignalSpy changed(body, &VEffectPanelBody::paramChanged);
    control<QSlider>(body, "slider_R")->setValue(128);
    // The slider's own write is the first signal and the colour applied from the rewritten text is
    // the second.
    EXPECT_EQ(changed.count(), 2);
    // 128 is 0x80, and the other two channels are still at 255.
    EXPECT_EQ(text->text(), "#80ffff");
    EXPECT_EQ(control<QSpinBox>(body, "sb_R")->value(), 128);
    EXPECT_EQ(control<QSlider>(body, "slider_A")->value(), 100);
    EXPECT_EQ(valueOf(body->params(), "color_r"), QVariant(128 / 255.0f));
    EXPECT_EQ(valueOf(body->params(), "color_a"), QVariant(1.0f));

    // A spin box alone writes once; swatch and text wait for the reload.
    body->setParams(getEffectParams(10));
    // Drops the signals of the slider move, so that only the spin box is counted.
    changed.clear();
    control<QSpinBox>(body, "sb_G")->setValue(0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(valueOf(body->params(), "color_g"), QVariant(0.0f));
    EXPECT_EQ(text->text(), "#ffffff");
}

TEST_F(FirstPanels, TypedColourNamesApplyOnlyWhenTheyParse)
{
    struct Case
    {
        int id;
        const char* typed;
        bool applies;
        // A name that parses is rewritten as "#rrggbb", and one that does not stays as typed.
        const char* shownText;
        // Only the parameters that matter for the case. For a refused text they are the defaults,
        // which shows that nothing was written.
        QList<QPair<QString, float>> written;
    };
    // Qt reads three digits by doubling them, so "#abc" becomes "#aabbcc", and eight digits with
    // the alpha first. In "#8000ff00" the alpha 0x80 is 128 / 255, about 0.502. It is stored as
    // 0.5, the whole percent, and the text shows only "#00ff00". "transparent" is black with alpha
    // 0.
    const QList<Case> cases = {
        {10, "#ff", false, "#ff", {{"color_r", 1.0f}, {"color_g", 1.0f}, {"color_b", 1.0f}}},
        {10, "#f00", true, "#ff0000", {{"color_r", 1.0f}, {"color_g", 0.0f}, {"color_b", 0.0f}, {"color_a", 1.0f}}},
        {10, "#8000ff00", true, "#00ff00", {{"color_g", 1.0f}, {"color_a", 0.5f}}},
        {10, "transparent", true, "#000000", {{"color_r", 0.0f}, {"color_a", 0.0f}}},
        {19, "red", true, "#ff0000", {{"r", 1.0f}, {"g", 0.0f}, {"b", 0.0f}}},
        {19, "no colour", false, "no colour", {{"r", 1.0f}, {"g", 1.0f}, {"b", 1.0f}}},
        {19, "#abc", true, "#aabbcc", {{"r", 0xaa / 255.0f}, {"g", 0xbb / 255.0f}, {"b", 0xcc / 255.0f}}},
    };
    for (const Case& c : cases) {
        HostedPanel panel(c.id);
        VEffectPanelBody* body = panel.body();
        body->setParams(getEffectParams(c.id));
        auto* text = control<QLineEdit>(body, "lineEdit_picColor");
        QSignalSpy changed(body, &VEffectPanelBody::paramChanged);
        text->setText(c.typed);
        EXPECT_EQ(text->text(), c.shownText) << c.typed;
        // Rewriting the text after it was applied must not count as a second change, so one signal
        // is expected.
        EXPECT_EQ(changed.count(), c.applies ? 1 : 0) << c.typed;
        for (const auto& w : c.written)
            EXPECT_EQ(valueOf(body->params(), w.first), QVariant(w.second)) << c.typed << " " << qPrintable(w.first);
    }
}

TEST_F(FirstPanels, TypingAShortColourAppliesItAtTheThirdDigit)
{
    HostedPanel panel(10);
    VEffectPanelBody* body = panel.body();
    body->setParams(getEffectParams(10));
    auto* text = control<QLineEdit>(body, "lineEdit_picColor");
    // The typed characters replace the text shown, so the editor sees "#", "#f" and "#ff" in turn,
    // none of which is a colour.
    text->selectAll();
    QTest::keyClicks(text, "#ff");
    EXPECT_EQ(text->text(), "#ff");
    EXPECT_EQ(control<QSlider>(body, "slider_G")->value(), 255);
    QTest::keyClicks(text, "0");
    // "#ff0" is complete as a three digit colour and is at once written out in full, so a user who
    // means to type six digits meets the longer text here.
    EXPECT_EQ(text->text(), "#ffff00");
    EXPECT_EQ(control<QSpinBox>(body, "sb_B")->value(), 0);
}

// A channel above 1.0 shows at the clamped 255, and the text and swatch show
// the colour as the sliders do rather than a colour of no meaning.
TEST_F(FirstPanels, ChannelsOutOfRangeShowClampedInTextAndSwatch)
{
    for (int id : {10, 19}) {
        HostedPanel panel(id);
        VEffectPanelBody* body = panel.body();
        // The two editors name their channels differently, hence the choice by id. Red at 1.2
        // would be 306 and is held at 255, green at -0.5 is held at 0, and blue keeps its default
        // of 1.0, which together give "#ff00ff".
        body->setParams(withValues(id, {{id == 10 ? "color_r" : "r", 1.2f}, {id == 10 ? "color_g" : "g", -0.5f}}));
        EXPECT_EQ(control<QSlider>(body, id == 10 ? "slider_R" : "slider_red")->value(), 255);
        EXPECT_EQ(control<QLineEdit>(body, "lineEdit_picColor")->text(), "#ff00ff") << id;
        EXPECT_TRUE(control<QPushButton>(body, "btnChooseColor")->styleSheet().contains("rgb(255,0,255)")) << id;
    }
}

TEST_F(FirstPanels, ScreenBlinkColourSliderBringsItsSpinBoxesInStep)
{
    HostedPanel panel(19);
    VEffectPanelBody* body = panel.body();
    body->setParams(getEffectParams(19));
    QSignalSpy changed(body, &VEffectPanelBody::paramChanged);
    control<QSlider>(body, "slider_blue")->setValue(0);
    // One signal for the slider's write and one for the colour taken back from the text, as in the
    // border's editor.
    EXPECT_EQ(changed.count(), 2);
    // The spin box follows only because the text is applied again. A plain slider row leaves its
    // partner where it was.
    EXPECT_EQ(control<QSpinBox>(body, "spin_blue")->value(), 0);
    EXPECT_EQ(control<QLineEdit>(body, "lineEdit_picColor")->text(), "#ffff00");
    EXPECT_EQ(valueOf(body->params(), "b"), QVariant(0.0f));

    // A colour spin box alone leaves text and swatch until the reload.
    changed.clear();
    control<QSpinBox>(body, "spin_red")->setValue(0);
    // The parameter is written although the text still shows the former colour, so the two agree
    // again only after a load.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(control<QLineEdit>(body, "lineEdit_picColor")->text(), "#ffff00");
}

TEST_F(FirstPanels, ScreenBlinkLoadNeedsAFrameWithAFileItem)
{
    HostedPanel panel(19);
    auto* body = panel.body();
    // The body stays in its frame and only the item is taken away, which is enough for the load to
    // be refused: the list stays empty and the controls keep their first state.
    panel.frame->setFileItem(nullptr);
    body->setParams(withValues(19, {{"period", 55}}));
    EXPECT_TRUE(body->params().isEmpty());
    EXPECT_EQ(control<QSlider>(body, "slider_period")->value(), 0);
    EXPECT_EQ(control<QLineEdit>(body, "lineEdit_picColor")->text(), "0");

    // The second way to be without an item: a body that was never placed in a frame.
    std::unique_ptr<VEffectPanelBody> loose(effectPanelBodyFactory().value(19)());
    loose->setParams(getEffectParams(19));
    EXPECT_TRUE(loose->params().isEmpty());
}

// ------------------------------------------------------------------ clip

struct ModifyRecorder
{
    // Puts a recording command in place of the real one, so a unit switch can be observed without
    // changing an applied effect. The closure holds this object's address, so the recorder has to
    // outlive its use by the panel.
    ModifyRecorder()
    {
        VFileItemEffectCommands commands;
        commands.modifyEffect = [this](const QString&, int id, const EffectParams& params, const QString&) {
            calls.append({id, params});
        };
        setFileItemEffectCommands(commands);
    }
    // Initialised before the constructor's body runs, so it is given the former commands and not
    // the recording ones.
    KeepServices<VFileItemEffectCommands> saved{fileItemEffectCommands(), setFileItemEffectCommands};
    QList<QPair<int, EffectParams>> calls;
};

TEST_F(FirstPanels, ClipLoadsUnitsStretchAndMargins)
{
    struct Case
    {
        QList<QPair<QString, QVariant>> values;
        bool proportional;
        bool stretch;
        // Slider and spin box have separate expectations because they treat the fraction
        // differently: the slider cuts it and the spin box rounds it.
        int sliderTop;
        double spinTop;
        int topMaximum;
    };
    // As a float 0.53 lies just below its decimal value, so times 100 the slider cuts it to 52
    // while the spin box shows 53. In the same way 100 / 1080 comes back as 99 and 100. Mode 2
    // means pixels, so 0.25 of a height of 1080 is 270. The stretch text is read in either case of
    // letters.
    const QList<Case> cases = {
        {{}, true, true, 0, 0.0, 100},
        {{{"up", 0.53f}}, true, true, 52, 53.0, 100},
        {{{"up", 0.25f}, {"mode", 2}, {"stretch", "FALSE"}}, false, false, 270, 270.0, 1080},
        {{{"up", float(100.0 / 1080.0)}, {"mode", 2}}, false, true, 99, 100.0, 1080},
        {{{"stretch", "false"}, {"mode", 1}}, true, false, 0, 0.0, 100},
    };
    for (const Case& c : cases) {
        HostedPanel panel(26);
        VEffectPanelBody* body = panel.body();
        QSignalSpy changed(body, &VEffectPanelBody::paramChanged);
        body->setParams(withValues(26, c.values));
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(control<QRadioButton>(body, "radio_Rate")->isChecked(), c.proportional);
        EXPECT_EQ(control<QRadioButton>(body, "radio_Pixel")->isChecked(), !c.proportional);
        EXPECT_EQ(control<VUILIB::VToolButton>(body, "btnCutStretch")->isChecked(), c.stretch);
        EXPECT_EQ(control<QSlider>(body, "slider_Top")->value(), c.sliderTop);
        EXPECT_DOUBLE_EQ(control<QDoubleSpinBox>(body, "spin_Top")->value(), c.spinTop);
        EXPECT_EQ(control<QSlider>(body, "slider_Top")->maximum(), c.topMaximum);
        // Left is measured against the width and top against the height, so the pixel ranges end
        // at 1920 and 1080.
        EXPECT_EQ(control<QSlider>(body, "slider_Left")->maximum(), c.proportional ? 100 : 1920);
    }

    // Without "mode" the list loads in pixels.
    HostedPanel panel(26);
    EffectParams noMode = getEffectParams(26);
    // Runs from the end, so that removing an entry does not shift those still to be visited.
    for (int i = noMode.size() - 1; i >= 0; --i)
        if (noMode[i].name == "mode")
            noMode.removeAt(i);
    panel.body()->setParams(noMode);
    EXPECT_TRUE(control<QRadioButton>(panel.body(), "radio_Pixel")->isChecked());
}

TEST_F(FirstPanels, ClipMarginsAreWrittenInTheUnitShown)
{
    struct Case
    {
        int mode;
        const char* control;
        double value;
        const char* param;
        // The type tells which control wrote: sliders store a float and the double spin boxes a
        // double.
        QVariant expected;
    };
    // In mode 1 the value is a percentage, so 12.5 gives 0.125. In mode 2 it is divided by the
    // media's size in that direction: 960 of 1920 and 540 of 1080 both give 0.5.
    const QList<Case> cases = {
        {1, "slider_Top", 53, "up", 0.53f},
        {1, "spin_Left", 12.5, "left", 0.125},
        {2, "spin_Top", 100, "up", 100.0 / double(1080.0f)},
        {2, "slider_Right", 960, "right", 0.5f},
        {2, "slider_Bottom", 540, "down", 0.5f},
    };
    for (const Case& c : cases) {
        HostedPanel panel(26);
        VEffectPanelBody* body = panel.body();
        body->setParams(withValues(26, {{"mode", c.mode}}));
        QSignalSpy changed(body, &VEffectPanelBody::paramChanged);
        // The property takes the double for both kinds of control, and a slider turns 53.0 into
        // the integer 53.
        body->findChild<QWidget*>(c.control)->setProperty("value", c.value);
        EXPECT_EQ(changed.count(), 1) << c.control;
        EXPECT_EQ(valueOf(body->params(), c.param), c.expected) << c.control;
    }
}

TEST_F(FirstPanels, ClipStretchWritesTheCheckAsText)
{
    HostedPanel panel(26);
    VEffectPanelBody* body = panel.body();
    body->setParams(getEffectParams(26));
    auto* stretch = control<VUILIB::VToolButton>(body, "btnCutStretch");
    QSignalSpy changed(body, &VEffectPanelBody::paramChanged);
    QTest::mouseClick(stretch, Qt::LeftButton);
    // Stretch is on by default, so the first click turns it off. The value is written as upper
    // case text and not as a bool.
    EXPECT_EQ(valueOf(body->params(), "stretch"), QVariant("FALSE"));
    QTest::mouseClick(stretch, Qt::LeftButton);
    EXPECT_EQ(valueOf(body->params(), "stretch"), QVariant("TRUE"));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(FirstPanels, ClipUnitSwitchIsAppliedAtOnceAndKeepsTheFractions)
{
    // Installed before the panel is made and, being declared first, destroyed after it.
    ModifyRecorder recorder;
    HostedPanel panel(26);
    VEffectPanelBody* body = panel.body();
    body->setParams(withValues(26, {{"up", 0.25f}}));
    QSignalSpy changed(body, &VEffectPanelBody::paramChanged);
    control<QRadioButton>(body, "radio_Pixel")->click();

    // The switch goes straight to the modify command and not through the signal that the other
    // controls use.
    EXPECT_EQ(changed.count(), 0);
    ASSERT_EQ(recorder.calls.size(), 1);
    EXPECT_EQ(recorder.calls[0].first, 26);
    EXPECT_EQ(valueOf(recorder.calls[0].second, "mode"), QVariant(2));
    // Only the way of showing changes: the stored 0.25 is sent on untouched, and is 270 pixels of
    // 1080 or 25 percent.
    EXPECT_EQ(valueOf(recorder.calls[0].second, "up"), QVariant(0.25f));
    EXPECT_EQ(control<QSlider>(body, "slider_Top")->value(), 270);
    EXPECT_DOUBLE_EQ(control<QDoubleSpinBox>(body, "spin_Top")->value(), 270.0);
    EXPECT_EQ(control<QDoubleSpinBox>(body, "spin_Top")->maximum(), 1080.0);
    // Pixels are whole numbers, while percentages are shown with four decimals.
    EXPECT_EQ(control<QDoubleSpinBox>(body, "spin_Top")->decimals(), 0);

    control<QRadioButton>(body, "radio_Rate")->click();
    ASSERT_EQ(recorder.calls.size(), 2);
    EXPECT_EQ(valueOf(recorder.calls[1].second, "mode"), QVariant(1));
    EXPECT_DOUBLE_EQ(control<QDoubleSpinBox>(body, "spin_Top")->value(), 25.0);
    EXPECT_EQ(control<QDoubleSpinBox>(body, "spin_Top")->decimals(), 4);
}

TEST_F(FirstPanels, ClipIgnoresLoadsAndUnitSwitchesWithoutAFileItem)
{
    ModifyRecorder recorder;
    // A body without a frame has no file item, and so no size from which pixels could be worked
    // out.
    std::unique_ptr<VEffectPanelBody> loose(effectPanelBodyFactory().value(26)());
    loose->setParams(withValues(26, {{"mode", 2}}));
    EXPECT_TRUE(loose->params().isEmpty());
    // The mode 2 in the refused list has no effect, so the button still stands at its first state.
    EXPECT_TRUE(control<QRadioButton>(loose.get(), "radio_Rate")->isChecked());
    control<QRadioButton>(loose.get(), "radio_Pixel")->click();
    EXPECT_TRUE(recorder.calls.isEmpty());
    // The range stays at percent, as the refused switch must not leave the margins in another unit
    // than before.
    EXPECT_EQ(control<QSlider>(loose.get(), "slider_Top")->maximum(), 100);
}

// Media of no known size in pixel units: every margin shows 0 on ranges of 0 to 0.
TEST_F(FirstPanels, ClipOnMediaWithoutSizeShowsEmptyRanges)
{
    // With a width and height of 0, any fraction gives 0 pixels. The sliders cannot move, and
    // filling them must not write that 0 over the stored values.
    HostedPanel panel(26, 0, 0);
    VEffectPanelBody* body = panel.body();
    body->setParams(withValues(26, {{"mode", 2}, {"up", 0.3f}, {"left", 0.5f}}));
    for (const char* name : {"slider_Top", "slider_Left"}) {
        EXPECT_EQ(control<QSlider>(body, name)->maximum(), 0) << name;
        EXPECT_EQ(control<QSlider>(body, name)->value(), 0) << name;
    }
    EXPECT_EQ(control<QDoubleSpinBox>(body, "spin_Top")->value(), 0.0);
    EXPECT_EQ(valueOf(body->params(), "up"), QVariant(0.3f)) << "the stored fraction stays";
}

// ------------------------------------------------------------------ double spin boxes

TEST_F(FirstPanels, DoubleSpinBoxesWriteTheirValueWhenTheTypingIsDone)
{
    // Covers the two rows whose spin box holds decimals and which the integer tests above leave
    // out.
    struct Case
    {
        int id;
        const char* box;
        const char* typed;
        const char* param;
        double expected;
        const char* slider;  // not moved by the box
    };
    const QList<Case> cases = {
        {11, "doubleSpin_shualing", "2.5", "amount", 2.5, "slider_Shuliang"},
        {21, "dSpinBox_intensity", "0.75", "intensity", 0.75, "slider_intensity"},
    };
    for (const Case& c : cases) {
        HostedPanel panel(c.id);
        VEffectPanelBody* body = panel.body();
        body->setParams(getEffectParams(c.id));
        auto* box = control<QDoubleSpinBox>(body, c.box);
        const int sliderBefore = control<QSlider>(body, c.slider)->value();
        QSignalSpy changed(body, &VEffectPanelBody::paramChanged);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, c.typed);
        // Unlike the integer boxes, which write at each digit, these wait until the input is
        // finished. Otherwise "2.5" would first be written as 2.
        EXPECT_EQ(changed.count(), 0) << c.box << ": nothing before Enter";
        QTest::keyClick(box, Qt::Key_Enter);
        EXPECT_EQ(changed.count(), 1) << c.box;
        const QVariant written = valueOf(body->params(), c.param);
        // The box stores a double where the slider of the same row deals in whole hundredths.
        EXPECT_EQ(written.userType(), int(QMetaType::Double)) << c.box;
        EXPECT_DOUBLE_EQ(written.toDouble(), c.expected) << c.box;
        // Looks at the slider before any reload, as only a load would move it.
        EXPECT_EQ(control<QSlider>(body, c.slider)->value(), sliderBefore) << c.box;
    }
}

TEST_F(FirstPanels, DoubleSpinBoxesShowTheRoundedSliderValue)
{
    struct Case
    {
        int id;
        QList<QPair<QString, QVariant>> values;
        const char* box;
        double shown;
    };
    // The box takes its number from the rounded slider position and not from the parameter. An
    // amount of 2.345 gives 234.5, rounds to 235 and shows 2.35, and an intensity of 0.125 gives
    // 13 and shows 0.13.
    const QList<Case> cases = {
        {11, {}, "doubleSpin_shualing", 3.0},
        {11, {{"amount", 2.345f}}, "doubleSpin_shualing", 2.35},
        {21, {}, "dSpinBox_intensity", 0.2},
        {21, {{"intensity", 0.125f}}, "dSpinBox_intensity", 0.13},
    };
    for (const Case& c : cases) {
        HostedPanel panel(c.id);
        panel.body()->setParams(withValues(c.id, c.values));
        // Compared within a small tolerance, because most of these decimals have no exact binary
        // form.
        EXPECT_NEAR(control<QDoubleSpinBox>(panel.body(), c.box)->value(), c.shown, 1e-9) << c.box;
    }
}

// ------------------------------------------------------------------ screenshot

TEST_F(FirstPanels, SheetOfAllEditors)
{
    QWidget sheet;
    auto* grid = new QGridLayout(&sheet);
    // Held through pointers, because HostedPanel declares a destructor and owns unique pointers,
    // so it can be neither copied nor moved when the vector grows.
    std::vector<std::unique_ptr<HostedPanel>> panels;
    const int ids[] = {14, 13, 18, 17, 16, 24, 10, 26, 11, 9, 23, 21, 19};
    for (int id : ids) {
        panels.push_back(std::make_unique<HostedPanel>(id));
        HostedPanel& panel = *panels.back();
        // The load comes before the body leaves its frame, as the clip and screen-blink editors
        // refuse a list when they have no frame with a file item.
        panel.frame->setParams(getEffectParams(id));
        // Fills rows of four, so the thirteenth editor, index 12, stands alone in row 3, column 0.
        const int index = int(panels.size()) - 1;
        // Loaded in its frame, shown on the sheet.
        panel.body()->setParent(&sheet);
        // Keeps short editors at the top of their cell instead of centring them beside taller
        // ones.
        grid->addWidget(panel.body(), index / 4, index % 4, Qt::AlignTop);
    }
    sheet.show();
    // The picture is taken only once the window is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const QImage shot = sheet.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    shot.save(QStringLiteral(OST_SCREENSHOT_DIR "/first_effect_panels.png"));
    // Gives the bodies back so that their frames delete them. The panels are destroyed before the
    // sheet, and a body left on it would outlive its frame and file item.
    for (auto& panel : panels)
        panel->body()->setParent(panel->frame.get());
}
