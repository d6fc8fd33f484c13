#pragma once
// What the tests of the first group of effect editors share: a file item kind
// that needs no engine, a frame hosting an editor for such an item, and the
// look-up of an editor's widgets and parameter values.

#include "panels/effects/effectpanelbase.h"
#include "model/programfileitem.h"
#include "panels/effects/effectpanelbody.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QPoint>
#include <QSpinBox>
#include <QTest>

#include <memory>

namespace firstpanels {

class PanelFileItem : public VProgramFileItemBase
{
public:
    using VProgramFileItemBase::VProgramFileItemBase;
    void setAudioEnabled(bool on, bool) override { fileInfo().enableaudio = on; }
};

// A frame of the effect, hosting its editor, with a file item of the given pixel size.
struct HostedPanel
{
    HostedPanel(int effectId, int width = 1920, int height = 1080);
    ~HostedPanel();
    VEffectPanelBody* body() const { return frame->body(); }

    std::unique_ptr<PanelFileItem> item;
    std::unique_ptr<VEffectPanelBase> frame;
};

template <typename T>
T* control(const QWidget* body, const char* name)
{
    return body->findChild<T*>(QString::fromLatin1(name));
}

QVariant valueOf(const EffectParams& params, const QString& name);

// Presses a slider where the value is about `fraction` of its range, as a user would.
inline void clickSlider(QAbstractSlider* slider, double fraction)
{
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(slider->width() * fraction), slider->height() / 2));
}

// Types a new value into a spin box: select all, the digits, Enter.
inline void typeInto(QAbstractSpinBox* box, const QString& text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Enter);
}

}  // namespace firstpanels
