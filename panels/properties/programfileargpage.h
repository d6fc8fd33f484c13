#pragma once
// The right-hand property page of the file item picked in the program editor:
// name and lock, layer order, office page turning, the basic settings (time
// cut, play and end modes, volume, placement, switches) and one panel per
// applied effect. The page binds to one file item through bus 1002, listens to
// that item's notices only, re-reads the model on every notice and turns each
// edit into one command; it never changes the model itself.
//
// The page is split by responsibility:
//   programfileargform.cpp       the form and the wiring of its editors
//   programfileargpage.cpp       binding, bus messages, refresh machinery
//   programfileargtime.cpp       time cut, play and end modes, jump target
//   programfileargplacement.cpp  placement, switches, lock, layer order, volume
//   programfileargoffice.cpp     office pages and the effect panels

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class QEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;
class VComboBox;
class VDurationEdit;
class VEffectPanelBase;
class VMediaItemBase;
class VProgramFileItemBase;
class VSlider;
namespace VUILIB {
class VToolButton;
}

class VProgramFileArgPage : public QWidget
{
    Q_OBJECT

public:
    explicit VProgramFileArgPage(QWidget* parent = nullptr);
    ~VProgramFileArgPage() override;

    // The named children of the page (object names as given).
    struct Ui
    {
        QScrollArea* scrollArea = nullptr;
        QWidget* scrollAreaWidgetContents = nullptr;

        // Top rows.
        QFrame* frame_name = nullptr;
        QLabel* label_13 = nullptr;
        QLabel* label_mediaName = nullptr;
        VUILIB::VToolButton* btn_Lock = nullptr;
        QFrame* frame_layer = nullptr;
        QLabel* label_15 = nullptr;
        VUILIB::VToolButton* btnMoveToTopLayer = nullptr;
        VUILIB::VToolButton* btnMoveToButtonLayer = nullptr;
        VUILIB::VToolButton* btnMoveUpLayer = nullptr;
        VUILIB::VToolButton* btnMoveDownLayer = nullptr;
        QFrame* frame_pageTurning = nullptr;
        QLabel* label_58 = nullptr;
        VUILIB::VToolButton* btnPrevPage = nullptr;
        VUILIB::VToolButton* btnNextPage = nullptr;
        QLabel* label_59 = nullptr;
        QLineEdit* lineEdit_page = nullptr;
        QLabel* label_60 = nullptr;

        // The basic group.
        QFrame* frame = nullptr;
        VUILIB::VToolButton* btnBaseGroup = nullptr;
        QLabel* label_baseGroup = nullptr;
        QWidget* container_base = nullptr;
        QFrame* frame_continuePlayProgress = nullptr;
        VUILIB::VToolButton* checkBox_continuePlayProgress = nullptr;
        QFrame* frame_enableTimeCut = nullptr;
        VUILIB::VToolButton* checkBox_enableTimeCut = nullptr;
        QFrame* frame_startPage = nullptr;
        QLabel* label_62 = nullptr;
        VUILIB::VToolButton* btnAutoStartPage = nullptr;
        VUILIB::VToolButton* btnSpecifyStartPage = nullptr;
        QLabel* label_24 = nullptr;
        QSpinBox* spinBox_startPage = nullptr;
        QLabel* label_35 = nullptr;
        QFrame* frame_playstart = nullptr;
        QLabel* label_2 = nullptr;
        VDurationEdit* timeEdit_PlayPos = nullptr;
        VUILIB::VToolButton* btnAcquireStartTime = nullptr;
        VUILIB::VToolButton* btnRestoreStartTime = nullptr;
        QFrame* frame_playEnd = nullptr;
        QLabel* label_4 = nullptr;
        VDurationEdit* timeEdit_PlayEnd = nullptr;
        VUILIB::VToolButton* btnAcquireEndTime = nullptr;
        VUILIB::VToolButton* btnRestoreEndTime = nullptr;
        QFrame* frame_playMode = nullptr;
        QLabel* label_38 = nullptr;
        VComboBox* cmbPlayMode = nullptr;
        QFrame* frame_playMode_2 = nullptr;
        QLabel* label_49 = nullptr;
        QSpinBox* spinBox_playCount = nullptr;
        VDurationEdit* timeEdit_PlayTime = nullptr;
        QFrame* frame_endMode = nullptr;
        QLabel* label_21 = nullptr;
        VComboBox* cmbEndMode = nullptr;
        QFrame* frame_endMode_2 = nullptr;
        QLabel* label_26 = nullptr;
        VComboBox* cmbPreplanList = nullptr;
        QFrame* frame_volume = nullptr;
        QLabel* label_10 = nullptr;
        VUILIB::VToolButton* btnVolumCtrl = nullptr;
        VSlider* slider_volume = nullptr;
        QLineEdit* lineEdit_Volume = nullptr;
        QFrame* frame_position = nullptr;
        QLabel* label_5 = nullptr;
        QLineEdit* lineEdit_XAxis = nullptr;
        QLineEdit* lineEdit_YAxis = nullptr;
        QFrame* frame_size = nullptr;
        QLabel* label_11 = nullptr;
        QLineEdit* lineEdit_Width = nullptr;
        QLineEdit* lineEdit_Height = nullptr;
        QFrame* frame_rotate = nullptr;
        QLabel* label_14 = nullptr;
        QLineEdit* lineEdit_Angle = nullptr;
        QLabel* label_36 = nullptr;
        VUILIB::VToolButton* btnRestoreRotate = nullptr;
        QFrame* frame_2 = nullptr;
        VUILIB::VToolButton* Chk_keepAspect = nullptr;
        VUILIB::VToolButton* Chk_transparent = nullptr;
        QFrame* frame_filealpha_enabled_2 = nullptr;
        VUILIB::VToolButton* checkBox_YC = nullptr;
        QFrame* frame_filealpha_enabled = nullptr;
        VUILIB::VToolButton* checkBox_fileAlpha = nullptr;

        // The effect group.
        QWidget* effectGroup = nullptr;
        QVBoxLayout* layout_EffectGroup = nullptr;
    };
    const Ui& ui() const { return m_ui; }

    // The bound file item (null when unbound).
    VProgramFileItemBase* boundItem() const { return m_item; }
    // The panels of every effect id shown so far.
    const QMap<int, VEffectPanelBase*>& effectPanels() const { return m_effectPanels; }

    // Swallows the wheel over combo boxes and spin boxes without focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Refresh machinery (programfileargpage.cpp).
    void setEditorSignalsBlocked(bool blocked);
    void refreshAll(bool withEffectPanels);
    void refreshByChange(int code, bool withEffectPanels);
    void refreshName();
    void refreshEnabledState();
    void clearPage();

    // Time and play rows (programfileargtime.cpp).
    void refreshTimeRows();
    void refreshPlayRows();
    void fillJumpTargets();
    void selectJumpTarget(const QString& resourceId);
    // A preplan's settings changed: its jump-target entry takes its new label.
    void updateJumpTargetLabel(VMediaItemBase* preplan);

    // Placement, switches and locks (programfileargplacement.cpp).
    void refreshPlacement();
    void refreshSwitches();
    void refreshKeyFrameLocks();
    // The volume row: the mute button, the slider and the field.
    void refreshVolume();

    // Office rows and effect panels (programfileargoffice.cpp).
    void refreshOfficeRows();
    VEffectPanelBase* effectPanel(int effectId);
    void refreshEffectPanels();

public slots:
    void onVolumeChanged();
    void onRotateAngleChanged();
    void onTimeChange();
    void onTimeCutEffectiveDetector();
    void onPositionChange();
    void onBtnVolumeClicked();
    void onBtnLockClicked();
    void onFileAlphaClicked();
    void onBtnMoveToTopLayerClicked();
    void onBtnMoveToButtonLayerClicked();
    void onBtnMoveUpLayerClicked();
    void onBtnMoveDownLayerClicked();
    void onComboBoxEndModeCurIndexChanged(int index);
    void onComboBoxJumpResourceNameCurIndexChanged(int index);
    void onComboBoxPlayModeCurIndexChanged(int index);
    void onContinuePlayProgressClicked();
    void onBtnPrevPageClicked();
    void onBtnNextPageClicked();
    void onLineEditPageChanged();
    void onPlayCountChanged();
    void onStartPageChanged();
    void onStartPageSettingModeChanged();
    void onBtnRestoreRotateClicked();
    void onBtnAcquireStartTimeClicked();
    void onBtnAcquireEndTimeClicked();
    void onCheckBox_enableTimeCutClicked();
    void onBtnRestoreStartTimeClicked();
    void onBtnRestoreEndTimeClicked();
    void onCheckBoxKeepAspect();
    void onCheckBoxTransparent();

protected:
    void customEvent(QEvent* event) override;

private:
    // Construction (programfileargpage.cpp).
    void setupUi();
    void setupTopRows(QVBoxLayout* content);
    void setupBaseGroup(QVBoxLayout* content);
    void setInputLimits();
    void fillModeLists();
    void installWheelGuard();
    void wireSlots();
    // Binding (bus 1002) and unbinding.
    void bind(VProgramFileItemBase* item);
    void dropFilteredSubscriptions();
    void unbind();
    // The bound item while the object registry still holds it; an item that
    // went without its leaving notice unbinds the page and gives null.
    VProgramFileItemBase* liveItem();
    void onMediaSettingsChanged(VMediaItemBase* media);

    // Y/C stretch clicked (programfileargplacement.cpp).
    void onYCClicked();
    // Detaches the bound item's engine media when it is shared with the output
    // program (the current program of the edit canvas).
    void detachSharedMedia();

    // Effect bus messages of the bound item (programfileargoffice.cpp).
    void onEffectAdded(int effectId);
    void onEffectRemoved(int effectId);
    void onEffectChanged(int effectId);
    void onDefaultEffectsAttached();

    Ui m_ui;
    // Not owned; compared by address with bus payloads and filters.
    VProgramFileItemBase* m_item = nullptr;
    // The item whose values the editors still show: the bound one, or the
    // one picking nothing left them from. Its removal clears the page.
    VProgramFileItemBase* m_shownItem = nullptr;
    // The render rect the page listens to for placement (1451), or null.
    void* m_rectFilter = nullptr;
    bool m_updating = false;
    bool m_locked = false;
    int m_previousPlayMode = 0;
    qint64 m_lastStart = 0;
    qint64 m_lastEnd = 0;
    QMap<int, VEffectPanelBase*> m_effectPanels;
    // The editors whose signals a refresh blocks.
    QList<QWidget*> m_mutedEditors;
};
