#pragma once
// Row 1 of the global settings dialog ("编/解码"): the engine's render rate,
// multisample level, hardware decoding (shown unavailable, with the reason:
// the engine decodes on the processor only) and frame dropping, the switches that
// stop rendering of the edit canvas and of the output preview, and the stream
// output address. Read from the settings store once when built; on Ok the
// dialog asks it for the settings the operator changed.

#include <QVariantMap>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
namespace VUILIB {
class VToolButton;
}

class VGlobalSetDecodeSet : public QWidget
{
    Q_OBJECT

public:
    explicit VGlobalSetDecodeSet(QWidget* parent = nullptr);

    // Adds one entry per setting whose control differs from the store; writes nothing.
    void saveSettings(QVariantMap& changes);

    QSpinBox* fpsBox() const { return m_fps; }
    QComboBox* antiAliasingList() const { return m_antiAliasing; }
    VUILIB::VToolButton* hardwareDecodeBox() const { return m_hwDecode; }
    QLabel* hardwareDecodeReason() const { return m_hwDecodeReason; }
    VUILIB::VToolButton* editRenderOffBox() const { return m_editRenderOff; }
    VUILIB::VToolButton* dropFramesBox() const { return m_dropFrames; }
    VUILIB::VToolButton* echoRenderOffBox() const { return m_echoRenderOff; }
    QLineEdit* streamAddressField() const { return m_streamAddress; }

private:
    QSpinBox* m_fps = nullptr;
    QComboBox* m_antiAliasing = nullptr;
    VUILIB::VToolButton* m_hwDecode = nullptr;
    QLabel* m_hwDecodeReason = nullptr;
    VUILIB::VToolButton* m_editRenderOff = nullptr;
    VUILIB::VToolButton* m_dropFrames = nullptr;
    VUILIB::VToolButton* m_echoRenderOff = nullptr;
    QLineEdit* m_streamAddress = nullptr;
};
