/*
 * Builds the shadow and swirl editors from tables of rows, each naming its widgets, range,
 * parameter key and conversion rule. buildRows creates the controls, connects them and keeps a Row
 * for each in the body's Form; loadRows later walks those Rows to show loaded parameters. toParam
 * and toControl are the two directions of a rule and have to be changed together. The shadow's
 * "size" row stands outside the tables, because its slider and box use different scales.
 */
#include "panels/effects/shadowswirlpanels.h"

#include "panels/effects/effectpanelsinstall.h"
#include "panels/effects/panelrows.h"
#include "ui/uilib/slider.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace EffectPanelRows;

namespace {

// How a row turns a loaded parameter into its controls' value and a control value back.
enum class Rule { Byte, Percent, PercentTruncated, Whole };

// Byte maps 255 to 1.0 and 51 to 0.2. The two percent rules write alike, 37 as 0.37, and differ
// only on load. Whole stays an int.
QVariant toParam(Rule rule, int v)
{
    switch (rule) {
    case Rule::Byte:
        return QVariant(float(v) / 255.0f);
    case Rule::Percent:
    case Rule::PercentTruncated:
        return QVariant(float(v) / 100.0f);
    case Rule::Whole:
        break;
    }
    return QVariant(v);
}

// Shows how the rules part on 0.125: Percent gives 13, PercentTruncated 12. halvesUp matters for
// Percent alone, and only for negative halves: -12.5 becomes -12 with it and -13 without.
int toControl(Rule rule, float x, bool halvesUp)
{
    switch (rule) {
    case Rule::Byte:
        return roundAway(x * 255.0f);
    case Rule::Percent:
        return halvesUp ? roundUp(x * 100.0f) : roundAway(x * 100.0f);
    case Rule::PercentTruncated:
        return EffectPanelRows::truncate(x * 100.0f);
    case Rule::Whole:
        break;
    }
    return EffectPanelRows::truncate(x);
}

// One line of a constructor's table, needed only while the rows are built.
struct RowDef
{
    const char* frame;
    const char* layout;
    const char* label;
    QString text;
    const char* slider;
    const char* spin;
    int minimum;
    int maximum;
    const char* param;
    Rule rule;
};

// What remains of a row after building: its key, its rule and pointers to controls that it doesn't
// own.
struct Row
{
    QString param;
    Rule rule;
    VSlider* slider = nullptr;
    QSpinBox* spin = nullptr;
};

// Builds the rows of a table (whole-number spin boxes) and connects both controls of each row.
void buildRows(VEffectPanelBody* body, QVBoxLayout* column, const RowDef* defs, int count, int spacerWidth,
               std::vector<Row>& rows)
{
    for (int i = 0; i < count; ++i) {
        const RowDef& s = defs[i];
        const SliderSpin controls =
            addSliderRow(column, {s.frame, s.layout, s.label, s.slider, s.spin}, s.text, s.minimum, s.maximum,
                         spacerWidth);
        Row r{QString::fromLatin1(s.param), s.rule, controls.slider, controls.spin};
        // The lambdas hold copies of the key and rule, because the Row is a local that ends with
        // this pass of the loop.
        const QString param = r.param;
        const Rule rule = r.rule;
        // With the body as context object, Qt drops the connection when the body is destroyed.
        QObject::connect(r.slider, &QSlider::valueChanged, body,
                         [body, param, rule](int v) { body->onParamValueChanged(param, toParam(rule, v)); });
        QObject::connect(r.spin, qOverload<int>(&QSpinBox::valueChanged), body,
                         [body, param, rule](int v) { body->onParamValueChanged(param, toParam(rule, v)); });
        rows.push_back(r);
    }
}

// The load of a table of rows: values first, then every control with its signals blocked.
void loadRows(const std::vector<Row>& rows, const EffectParams& params, bool halvesUp)
{
    // Same order as the rows, so one index serves both lists in the loops below.
    std::vector<int> values;
    for (const Row& r : rows)
        values.push_back(toControl(r.rule, getEffectParamFloat(params, r.param), halvesUp));
    // Lives to the end of the function, so no control of any row can report a change until all
    // sliders and boxes are set.
    BlockedSignals blocked;
    for (const Row& r : rows) {
        blocked.add(r.slider);
        blocked.add(r.spin);
    }
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].slider->setValue(values[i]);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].spin->setValue(values[i]);
}

}  // namespace

// ---------------------------------------------------------------- Shadow

struct VShadowEffectPanelBody::Form
{
    QVBoxLayout* verticalLayout = nullptr;
    // The four rows above "size" and the three below it; loadRows handles them in one pass.
    std::vector<Row> rows;
    // The "size" row: a slider in hundredths beside a box in whole units.
    VSlider* sliderSize = nullptr;
    QDoubleSpinBox* spinSize = nullptr;
};

VShadowEffectPanelBody::VShadowEffectPanelBody(QWidget* parent)
    : VEffectPanelBody(parent), m_form(std::make_unique<Form>())
{
    m_form->verticalLayout = setUpBody(this, "VShadowEffectPanelBody", "verticalLayout");
    const RowDef top[] = {
        {"frame", "horizontalLayout", "label_2", tr("红："), "slider_r", "spin_r", 0, 255, "r", Rule::Byte},
        {"frame_2", "horizontalLayout_2", "label_3", tr("绿："), "slider_g", "spin_g", 0, 255, "g", Rule::Byte},
        {"frame_3", "horizontalLayout_3", "label_4", tr("蓝："), "slider_b", "spin_b", 0, 255, "b", Rule::Byte},
        {"frame_4", "horizontalLayout_4", "label_5", tr("透明度："), "slider_A", "spin_A", 0, 100, "a",
         Rule::PercentTruncated},
    };
    // The calls that fill the column run in display order: these four rows, then the size row,
    // then the last three.
    buildRows(this, m_form->verticalLayout, top, 4, 144, m_form->rows);

    QHBoxLayout* row = nullptr;
    addFrame(m_form->verticalLayout, "frame_5", &row, "horizontalLayout_5");
    addLabel(row, QStringLiteral("label_6"), tr("大小："));
    m_form->sliderSize = addSlider(row, "slider_Size", 0, 200);
    m_form->spinSize = addDoubleSpinBox(row, "spin_g_3", 0.0, 2.0, 0.1);
    addStretch(row);
    // The slider's 150 is written as 1.5, the same number the box shows and writes directly.
    connect(m_form->sliderSize, &QSlider::valueChanged, this,
            [this](int v) { onParamValueChanged(QStringLiteral("size"), QVariant(float(v) / 100.0f)); });
    connect(m_form->spinSize, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { onParamValueChanged(QStringLiteral("size"), QVariant(v)); });

    const RowDef bottom[] = {
        {"frame_6", "horizontalLayout_6", "label_7", tr("虚化值："), "slider_gram", "spin_gram", 0, 100, "gram",
         Rule::Whole},
        {"frame_7", "horizontalLayout_7", "label_8", tr("旋转角度："), "slider_angle", "spin_angle", 0, 359, "angle",
         Rule::Whole},
        {"frame_8", "horizontalLayout_8", "label_9", tr("距离："), "slider_distance", "spin_diatance", 0, 200,
         "distance", Rule::Whole},
    };
    buildRows(this, m_form->verticalLayout, bottom, 3, 144, m_form->rows);
}

VShadowEffectPanelBody::~VShadowEffectPanelBody()
{
    m_form.reset();
}

// Loads "size" by itself, then the table rows, and calls the base once the controls hold their
// values. A size of 1.5 sets the slider to 150 and the box to 1.5.
void VShadowEffectPanelBody::setParams(const EffectParams& params)
{
    const float size = getEffectParamFloat(params, QStringLiteral("size"));
    {
        const QSignalBlocker sliderBlocked(m_form->sliderSize);
        const QSignalBlocker spinBlocked(m_form->spinSize);
        m_form->sliderSize->setValue(roundAway(double(size) * 100.0));
        m_form->spinSize->setValue(double(size));
    }
    // The flag has no effect here, as no shadow row uses the Percent rule.
    loadRows(m_form->rows, params, false);
    VEffectPanelBody::setParams(params);
}

// ---------------------------------------------------------------- Swirl

struct VSwirlEffectPanelBody::Form
{
    QVBoxLayout* verticalLayout = nullptr;
    std::vector<Row> rows;
};

VSwirlEffectPanelBody::VSwirlEffectPanelBody(QWidget* parent)
    : VEffectPanelBody(parent), m_form(std::make_unique<Form>())
{
    m_form->verticalLayout = setUpBody(this, "VSwirlEffectPanelBody", "verticalLayout");
    // The centre rows round on load while the radius truncates: 0.125 shows as 13 for a centre and
    // 12 for the radius. The radius slider ends at 50, which stores 0.5.
    const RowDef rows[] = {
        {"frame_cut_top", "horizontalLayout_32", "label_2", tr("中心点X："), "slider_x", "spin_x", 0, 100, "cx",
         Rule::Percent},
        {"frame_cut_top_2", "horizontalLayout_28", "label_3", tr("中心点Y："), "slider_y", "spin_y", 0, 100, "cy",
         Rule::Percent},
        {"frame_cut_top_3", "horizontalLayout_29", "label_4", tr("半径："), "slider_radius", "spin_radius", 0, 50, "r",
         Rule::PercentTruncated},
        {"frame_cut_top_5", "horizontalLayout_31", "label_5", tr("角度："), "slider_angle", "spin_angle", -7200, 7200,
         "angle", Rule::Whole},
    };
    buildRows(this, m_form->verticalLayout, rows, 4, 40, m_form->rows);
}

VSwirlEffectPanelBody::~VSwirlEffectPanelBody()
{
    m_form.reset();
}

// Every swirl parameter is in the table, so one loadRows call covers the whole panel.
void VSwirlEffectPanelBody::setParams(const EffectParams& params)
{
    loadRows(m_form->rows, params, true);
    VEffectPanelBody::setParams(params);
}

// The numbers select the effect a body belongs to; both factories create the body without a
// parent.
void registerShadowSwirlPanels()
{
    registerEffectPanelBody(27, [] { return new VShadowEffectPanelBody; });
    registerEffectPanelBody(12, [] { return new VSwirlEffectPanelBody; });
}
