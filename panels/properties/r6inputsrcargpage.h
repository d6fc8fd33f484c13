#pragma once
// The right-hand property page of an input source of the video processor: a
// file item on a program of the processor canvases. It shows the item's name
// and lock, the layer-order buttons, what the processor shows when the
// input's signal is lost, the window's position and size on the canvas, its
// transparency (effect "Hsla") and the clipping of its four edges (effect
// "Clip"). The page binds itself to the file item picked in the program
// editor (bus 1002), listens to that item's notices only and re-reads the
// model on each of them; every edit goes to the model at once, through a
// command or the item's effect call, and never changes the model directly.
//
// The page is split by responsibility:
//   r6inputsrcargform.cpp  the form: rows, images, limits and connections
//   r6inputsrcargpage.cpp  binding, bus messages, refresh and the edits

#include "effects/effectcatalogue.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

class QButtonGroup;
class QDoubleSpinBox;
class QEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class VProgramFileItemBase;
class VSlider;
namespace VUILIB {
class VToolButton;
}

class R6InputSrcArgPage : public QWidget
{
    Q_OBJECT

public:
    // The clip modes of the "Clip" effect's "mode" parameter.
    enum ClipMode { ClipByProportion = 1, ClipByPixel = 2 };
    // The largest position and size the fields take, and the smallest size,
    // in canvas pixels.
    static constexpr int kMaxCoordinate = 15000;
    static constexpr int kMinSide = 20;

    explicit R6InputSrcArgPage(QWidget* parent = nullptr);
    ~R6InputSrcArgPage() override;

    // The named children of the page (object names as given).
    struct Ui
    {
        QScrollArea* scrollArea = nullptr;
        QWidget* scrollAreaWidgetContents = nullptr;

        QFrame* frame_name = nullptr;
        QLabel* label_name = nullptr;
        QLabel* label_nameText = nullptr;
        VUILIB::VToolButton* btn_Lock = nullptr;

        QFrame* frame_layer = nullptr;
        QLabel* label_15 = nullptr;
        QButtonGroup* buttonGroup_2 = nullptr;
        VUILIB::VToolButton* btnMoveToTopLayer = nullptr;
        VUILIB::VToolButton* btnMoveToButtonLayer = nullptr;
        VUILIB::VToolButton* btnMoveUpLayer = nullptr;
        VUILIB::VToolButton* btnMoveDownLayer = nullptr;

        QFrame* frame_sigLost = nullptr;
        QLabel* label_2 = nullptr;
        QRadioButton* radio_blackScreen = nullptr;
        QRadioButton* radio_stopLastFrame = nullptr;

        QFrame* frame_pos = nullptr;
        QLabel* label_pos = nullptr;
        QLabel* label_xPos = nullptr;
        QLineEdit* lineEdit_X = nullptr;
        QLabel* label_yPos = nullptr;
        QLineEdit* lineEdit_Y = nullptr;

        QFrame* frame_size = nullptr;
        QLabel* label_size = nullptr;
        QLabel* label_width = nullptr;
        QLineEdit* lineEdit_W = nullptr;
        QLabel* label_hight = nullptr;
        QLineEdit* lineEdit_H = nullptr;

        QFrame* frame_alpha = nullptr;
        QLabel* label = nullptr;
        VSlider* slider_alpha = nullptr;
        QSpinBox* spinBox_alpha = nullptr;

        QFrame* frame_cut = nullptr;
        QLabel* label_7 = nullptr;
        QButtonGroup* buttonGroup = nullptr;
        QRadioButton* radio_Rate = nullptr;
        QRadioButton* radio_Pixel = nullptr;
        VUILIB::VToolButton* btn_rstCut = nullptr;

        QFrame* frame_cutUp = nullptr;
        QLabel* label_3 = nullptr;
        VSlider* slider_Top = nullptr;
        QDoubleSpinBox* spin_Top = nullptr;
        QFrame* frame_cutDown = nullptr;
        QLabel* label_4 = nullptr;
        VSlider* slider_Bottom = nullptr;
        QDoubleSpinBox* spin_Bottom = nullptr;
        QFrame* frame_cutLeft = nullptr;
        QLabel* label_5 = nullptr;
        VSlider* slider_Left = nullptr;
        QDoubleSpinBox* spin_Left = nullptr;
        QFrame* frame_cutRight = nullptr;
        QLabel* label_6 = nullptr;
        VSlider* slider_Right = nullptr;
        QDoubleSpinBox* spin_Right = nullptr;
    };
    const Ui& ui() const { return m_ui; }

    // The bound file item while it lives, else null.
    VProgramFileItemBase* boundItem() const;
    int clipMode() const { return m_clipMode; }
    // The page's copies of the parameter lists of the bound item's effects;
    // empty while the item has no such effect.
    const EffectParams& hslaParams() const { return m_hsla; }
    const EffectParams& clipParams() const { return m_clip; }

    // Refills every control from the bound item, or clears and disables the
    // page when none is bound.
    void updatePage();

    // Slider press and release (the processor holds back geometry and effect
    // changes while a slider is held); the wheel over a spin box without
    // focus scrolls the page instead of changing the value.
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void onPositionChange();
    void onClipModeChange();
    void onLostSigSrcState();
    void onRstCut();
    void onBtnLockClicked();

protected:
    void customEvent(QEvent* event) override;

private:
    // The form (r6inputsrcargform.cpp).
    void setupUi();
    void setupTopRows();
    void setupPlacementRows();
    void setupClipRows();
    void setImages();
    void setInputLimits();
    void wireSlots();

    // Binding (bus 1002) and leaving the item.
    void bind(VProgramFileItemBase* item);
    void dropBinding();
    // The bound item after asking the object registry; an item that went
    // without its leaving notice drops the binding and disables the page.
    VProgramFileItemBase* liveItem();

    // Refresh parts.
    void setWatchedSignalsBlocked(bool blocked);
    void fillFromItem(VProgramFileItemBase* item);
    void clearControls();
    void loadClipParams();
    void setClipRanges();
    void showClipValues();
    void setRowsEnabled(bool locked);

    // Edits.
    void onSizeEdited();
    void onAlphaChanged(int percent);
    void onClipEdgeChanged(const QObject* control, double value);
    void sendClip();
    void postLayerAction(int action);

    Ui m_ui;
    // Not owned: the program model owns the item. The raw addresses are kept
    // apart so that the page can leave the bus filters after the item is gone.
    QPointer<VProgramFileItemBase> m_item;
    void* m_itemFilter = nullptr;
    void* m_rectFilter = nullptr;
    EffectParams m_hsla;
    EffectParams m_clip;
    int m_clipMode = ClipByProportion;
    bool m_updating = false;
    // A slider of the page is held with the mouse (the processor is held back).
    bool m_sliderHeld = false;
    // The editors whose signals a refresh blocks.
    QList<QObject*> m_watched;
    // The size fields the operator has typed into since their last entry.
    QSet<QLineEdit*> m_pendingSize;
};

// Fills the quick-settings panel's input-source page hook (start-up).
void installInputSourcePageServices();
