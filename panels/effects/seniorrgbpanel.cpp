/*
 * Shows a grid of five rows by three spin boxes and ties each box to one parameter through its row
 * and channel index. An edit travels from the box's valueChanged to onParamValueChanged as a
 * fraction. A load travels the other way through setParams, with signals blocked so that it
 * doesn't count as an edit. paramName is the single source of the keys for building, looking up
 * and loading.
 */
#include "panels/effects/seniorrgbpanel.h"

#include "panels/effects/effectpanelsinstall.h"
#include "panels/effects/panelrows.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace EffectPanelRows;

// Holds plain pointers to the widgets; deleting a Form doesn't delete them.
struct VSeniorRGBEffectPanelBody::Form
{
    QVBoxLayout* verticalLayout = nullptr;
    // Row-major: centre, left top, right top, left bottom, right bottom; R, G, B.
    QSpinBox* boxes[5][3] = {};
};

namespace {

// Corner 3 and channel 1 give "p3_g". The corner is the row index of the boxes, so both must keep
// the same order.
QString paramName(int corner, int channel)
{
    static const char* const channels[] = {"r", "g", "b"};
    return QStringLiteral("p%1_%2").arg(corner).arg(QLatin1String(channels[channel]));
}

}  // namespace

VSeniorRGBEffectPanelBody::VSeniorRGBEffectPanelBody(QWidget* parent)
    : VEffectPanelBody(parent), m_form(std::make_unique<Form>())
{
    m_form->verticalLayout = setUpBody(this, "VSeniorRGBEffectPanelBody", "verticalLayout");

    struct Row
    {
        const char* frame;
        const char* layout;
        // The title takes this number and the three channel labels the next ones: 22 gives
        // label_22, then label_23 to label_25.
        int firstLabel;
        QString title;
        const char* boxes[3];
    };
    // The position in this table is the corner number in the key, so moving a line would bind its
    // boxes to another corner's parameters.
    const Row rows[] = {
        {"frame", "horizontalLayout", 2, tr("中心点："), {"spin_CeterR", "spin_CeterG", "spin_CeterB"}},
        {"frame_6", "horizontalLayout_6", 22, tr("左上角："), {"spin_LTR", "spin_LTG", "spin_LTB"}},
        {"frame_7", "horizontalLayout_7", 26, tr("右上角："), {"spin_RTR", "spin_RTG", "spin_RTB"}},
        {"frame_8", "horizontalLayout_8", 30, tr("左下角："), {"spin_LBR", "spin_LBG", "spin_LBB"}},
        {"frame_9", "horizontalLayout_9", 34, tr("右下角："), {"spin_RBR", "spin_RBG", "spin_RBB"}},
    };
    const QString channelTexts[] = {tr("R"), tr("G"), tr("B")};
    for (int corner = 0; corner < 5; ++corner) {
        const Row& r = rows[corner];
        QHBoxLayout* row = nullptr;
        addFrame(m_form->verticalLayout, r.frame, &row, r.layout, 4);
        addLabel(row, QStringLiteral("label_%1").arg(r.firstLabel), r.title);
        for (int channel = 0; channel < 3; ++channel) {
            QLabel* l = addLabel(row, QStringLiteral("label_%1").arg(r.firstLabel + 1 + channel), channelTexts[channel], 20);
            l->setAlignment(Qt::AlignCenter);
            QSpinBox* s = addSpinBox(row, r.boxes[channel], -100, 100, 50);
            m_form->boxes[corner][channel] = s;
            // Copied into the lambda, since this local is gone by the time the signal fires. A box
            // at -35 writes -0.35.
            const QString name = paramName(corner, channel);
            connect(s, qOverload<int>(&QSpinBox::valueChanged), this,
                    [this, name](int v) { onParamValueChanged(name, QVariant(float(v) / 100.0f)); });
        }
        addStretch(row);
    }
}

// Defined here because the unique_ptr can delete a Form only where the type is complete.
VSeniorRGBEffectPanelBody::~VSeniorRGBEffectPanelBody()
{
    m_form.reset();
}

QSpinBox* VSeniorRGBEffectPanelBody::box(const QString& param) const
{
    for (int corner = 0; corner < 5; ++corner) {
        for (int channel = 0; channel < 3; ++channel) {
            if (paramName(corner, channel) == param)
                return m_form->boxes[corner][channel];
        }
    }
    return nullptr;
}

// Reads and rounds all fifteen values before touching a box: 0.256 shows as 26 and -0.256 as -26.
// QSpinBox clamps what lies outside its range.
void VSeniorRGBEffectPanelBody::setParams(const EffectParams& params)
{
    int values[5][3];
    for (int corner = 0; corner < 5; ++corner) {
        for (int channel = 0; channel < 3; ++channel)
            values[corner][channel] = roundAway(getEffectParamFloat(params, paramName(corner, channel)) * 100.0f);
    }
    for (int corner = 0; corner < 5; ++corner) {
        for (int channel = 0; channel < 3; ++channel) {
            QSpinBox* s = m_form->boxes[corner][channel];
            // Without this, setValue would emit valueChanged and write the rounded number back,
            // turning a loaded 0.256 into 0.26.
            const QSignalBlocker blocked(s);
            s->setValue(values[corner][channel]);
        }
    }
    VEffectPanelBody::setParams(params);
}

void registerSeniorRgbPanel()
{
    registerEffectPanelBody(28, [] { return new VSeniorRGBEffectPanelBody; });
}
