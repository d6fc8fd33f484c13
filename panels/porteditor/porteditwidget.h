#pragma once
// The processor port editor: the page in which the operator reviews and
// changes the settings of the video processor's input and output ports and
// places the processor screens on the processor's output layout. It stands in
// for the display mapping editor while processor mode is on.
//
// Top left the port panel shows the processor's cards as columns of port
// buttons, top right the output-layout canvas holds one rect per processor
// screen, below them one settings page for the chosen output port and one for
// the chosen input port. Nothing reaches the card model or the processor
// while the operator edits: every change goes into a pending copy of the
// port's record (made on the first edit by the operator, never by showing a
// port), and a moved screen rect is only marked. Ok and Apply run the port
// and screen commands for everything gathered and send one commit to the
// processor; Cancel drops it all.
//
// The code is split by responsibility:
//   porteditwidget.cpp    ports, canvas, the current port, pending copies,
//                         the output ports' geometry
//   porteditform.cpp      the form: port panel, canvas frame, both pages
//   portsettings.cpp      filling the settings pages and their handlers, the
//                         output-resolution row
//   porteditapply.cpp     the apply routine

#include "display/monitorinfo.h"
#include "model/renderrect.h"
#include "ui/dialogcontentbase.h"

#include <QList>
#include <QSize>

#include <array>
#include <map>
#include <memory>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class R6MonitorItem;
class VDigitLineEdit;
class VRenderEditWidget;

namespace VUILIB {
class VCardWidget;
}

class VMonitorEditWidgetR6 : public VDialogContentBase, public VRenderRectOwner
{
    Q_OBJECT

public:
    using PortPtr = std::shared_ptr<st_R6Port>;
    using PortKey = std::pair<int, int>;  // (card id, port index)
    enum PortKind { InputKind = 0, OutputKind = 1 };
    // The smallest width or height the operator may give an output port.
    static constexpr int kMinSide = 20;

    explicit VMonitorEditWidgetR6(QWidget* parent = nullptr);
    ~VMonitorEditWidgetR6() override;

    // The frame keeps the page's own size.
    void getDialogSize(int& width, int& height) override;
    // After Ok: applies everything pending.
    void getParam(void* flag) override;
    void onApply() override;
    // The apply routine (porteditapply.cpp); the argument is not used.
    void getData(void* flag);

    // ---- what the tests and the opener reach ----
    VRenderEditWidget* surface() const { return m_surface; }
    // Input widgets 0-4 for cards 0-4, output widgets 5-9 for cards 0-4.
    VUILIB::VCardWidget* cardWidget(int index) const;
    VRenderRectBase* rectOfPort(int card, int port) const;
    const QList<PortPtr>& pendingInputs() const { return m_pendingInputs; }
    const QList<PortPtr>& pendingOutputs() const { return m_pendingOutputs; }
    const QList<VRenderRectBase*>& modifiedRects() const { return m_modifiedRects; }
    PortPtr currentPort() const { return m_currentPort; }
    bool changed() const { return m_changed; }

public slots:
    // Port buttons of input cards 0-4 and output cards 0-4.
    void onOutputWidgetClicked(int port);
    void onOutputWidget1Clicked(int port);
    void onOutputWidget2Clicked(int port);
    void onOutputWidget3Clicked(int port);
    void onOutputWidget4Clicked(int port);
    void onInputWidgetClicked(int port);
    void onInputWidget1Clicked(int port);
    void onInputWidget2Clicked(int port);
    void onInputWidget3Clicked(int port);
    void onInputWidget4Clicked(int port);

    // Settings pages (portsettings.cpp).
    void displayPortsIndexChanged(int index);
    void siganlModeIndexChanged(int index);
    void edid_cbStateChanged(int state);
    void hotbackup_cbStateChanged(int state);
    void setValiRect_cbStateChanged(int state);
    void backupPort_cbStateChanged(int state);
    void onRadioStateChanged(bool checked);
    void on_lineEdit_edidWidth_textEdited(const QString& text);
    void on_lineEdit_edidHeight_textEdited(const QString& text);
    void on_lineEditValidWidth_textEdited(const QString& text);
    void on_lineEditValidHeight_textEdited(const QString& text);
    void on_lineEditDisplayX_textEdited(const QString& text);
    void on_lineEditDisplayY_textEdited(const QString& text);
    void on_lineEditDisplayW_textEdited(const QString& text);
    void on_lineEditDisplayH_textEdited(const QString& text);
    void on_comboBox_Resolution_activated(int index);
    void on_comboBox_hotInPut_activated(int index);
    void on_slider_brightness_valueChanged(int value);
    void on_slider_contrast_valueChanged(int value);
    void on_checkBox_enableOutput_stateChanged(int state);
    void on_slider_brightnessOut_valueChanged(int value);
    void on_slider_contrastOut_valueChanged(int value);
    void on_lineEdit_ScreenName_textEdited(const QString& text);
    void on_lineEdit_ScreenName_2_textEdited(const QString& text);

    // Canvas.
    void onRenderRectGeometryChanged(VRenderRectBase* rect);
    void onCurrentRenderRectChanged(VRenderRectBase* rect);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // ---- form (porteditform.cpp) ----
    void buildForm();
    QWidget* buildPortPanel();
    QWidget* buildCanvasFrame();
    QWidget* buildOutputPage();
    QWidget* buildInputPage();
    QWidget* buildResolutionRow();
    void connectControls();
    // The signal modes and "无绑定" with one entry per display port.
    void fillInputCombos();
    void setPortImages();

    // ---- ports and canvas (porteditwidget.cpp) ----
    void updatePortStates();
    void initCanvas();
    void addScreenRect(R6MonitorItem* screen);
    void selectPortButton(VUILIB::VCardWidget* widget, int port);
    void showInputPort(int card, int port);
    void showOutputPort(int card, int port);
    // The model's record of the port; null when the card or port is missing.
    static PortPtr modelPort(PortKind kind, int card, int port);
    // The pending copy of the current port, made on the first call; null when
    // no port of the kind is current.
    PortPtr pendingPort(PortKind kind);
    // The pending copy of the record's port, made on the first call.
    PortPtr pendingCopyOf(PortKind kind, const PortPtr& record);
    PortPtr findPendingPort(const PortPtr& record, PortKind kind) const;
    // A full copy of the record, of its own kind; null for a record of neither kind.
    static PortPtr copyOf(const PortPtr& record);
    PortPtr pendingAt(PortKind kind, int card, int port) const;
    void markRectModified(VRenderRectBase* rect);
    // The pair a rect stands for; false when it stands for none.
    bool keyOfRect(VRenderRectBase* rect, PortKey& key) const;

    // ---- settings pages (portsettings.cpp) ----
    void fillOutputPage();
    void fillInputPage();
    void fillHotBackupCombo(const QString& name, int cardId, int portId);
    void resetHotBackupCombo();
    void setEdidRanges(int portType);
    void showResolution(const st_R6OutputPortInfo& port);
    void setResolutionFieldsEnabled(bool enabled);
    // The resolution row's size written into the current output port.
    void storeResolution(int width, int height);
    // A user edit of a digit field: the value when it is a number within
    // [low, high]; a number outside puts the record's value back; a text that
    // is no number (yet) stores nothing.
    bool editedValue(VDigitLineEdit* field, const QString& text, int low, int high, int current, int& value);
    // On editing finished: a text that is no number or lies outside [low, high]
    // is refused and the record's value put back, with a note at the field.
    void checkFinished(VDigitLineEdit* field, int low, int high, int current);
    void onDisplayWidthFinished();
    void onDisplayHeightFinished();
    void onValidWidthFinished();
    void onValidHeightFinished();
    void onDisplayXFinished();
    void onDisplayYFinished();
    void onEdidWidthFinished();
    void onEdidHeightFinished();
    void onResolutionWidthEdited(const QString& text);
    void onResolutionHeightEdited(const QString& text);
    void onResolutionWidthFinished();
    void onResolutionHeightFinished();
    // The current output or input record as it reads now (pending copy first).
    st_R6OutputPortInfo* shownOutput() const;
    st_R6InputPortInfo* shownInput() const;

    // ---- the form's controls ----
    VRenderEditWidget* m_surface = nullptr;
    QStackedWidget* m_stack = nullptr;
    std::array<VUILIB::VCardWidget*, 10> m_cardWidgets{};
    VUILIB::VCardWidget* m_controlCard = nullptr;
    // Output page.
    QLabel* m_outPortName = nullptr;
    QCheckBox* m_backUp = nullptr;
    QComboBox* m_backUpTarget = nullptr;
    QCheckBox* m_setValidRect = nullptr;
    VDigitLineEdit* m_validWidth = nullptr;
    VDigitLineEdit* m_validHeight = nullptr;
    QSlider* m_brightnessOut = nullptr;
    QSpinBox* m_brightnessOutSpin = nullptr;
    QSlider* m_contrastOut = nullptr;
    QSpinBox* m_contrastOutSpin = nullptr;
    QCheckBox* m_enableOutput = nullptr;
    QLineEdit* m_outScreenName = nullptr;
    VDigitLineEdit* m_displayX = nullptr;
    VDigitLineEdit* m_displayY = nullptr;
    VDigitLineEdit* m_displayW = nullptr;
    VDigitLineEdit* m_displayH = nullptr;
    // Input page.
    QLabel* m_inPortName = nullptr;
    QLabel* m_inResolution = nullptr;
    QRadioButton* m_normalMode = nullptr;
    QRadioButton* m_n2Mode = nullptr;
    QComboBox* m_displayPort = nullptr;
    QComboBox* m_signalMode = nullptr;
    QCheckBox* m_hotBackup = nullptr;
    QComboBox* m_hotInput = nullptr;
    QCheckBox* m_edid = nullptr;
    VDigitLineEdit* m_edidWidth = nullptr;
    VDigitLineEdit* m_edidHeight = nullptr;
    QLineEdit* m_inScreenName = nullptr;
    QSlider* m_brightness = nullptr;
    QSpinBox* m_brightnessSpin = nullptr;
    QSlider* m_contrast = nullptr;
    QSpinBox* m_contrastSpin = nullptr;
    // Output-resolution row.
    QComboBox* m_resolution = nullptr;
    VDigitLineEdit* m_resWidth = nullptr;
    VDigitLineEdit* m_resHeight = nullptr;

    // ---- state ----
    std::map<PortKey, VRenderRectBase*> m_rectByPort;
    QList<VRenderRectBase*> m_modifiedRects;
    bool m_shown = false;
    QList<PortPtr> m_pendingInputs;
    QList<PortPtr> m_pendingOutputs;
    PortPtr m_currentPort;
    bool m_changed = false;
    // The custom-EDID range of the port shown (by its connector type).
    int m_edidMaxWidth = 2048;
    int m_edidMaxHeight = 2048;
    // The size the output-resolution row shows (the current output port's).
    QSize m_resolutionShown{1920, 1080};
};
