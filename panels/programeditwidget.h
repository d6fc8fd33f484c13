#pragma once
// The program edit panel: the central panel of the play page. A header bar
// with the work-mode buttons and the black-screen button, the render-rect
// editing surface showing the canvas the operator works on, and a bottom bar
// with the screen-manager button, play, pause and stop, the global mute button
// and the global volume slider. The panel changes the show only through
// commands, the program manager or settings; what it shows follows the bus.
//
// The code is split by responsibility:
//   programeditwidget.cpp    construction, controls, canvas binding, current rect,
//                            work mode, screen manager, shortcuts
//   programeditactions.cpp   the stage menu: visibility, checked state, actions
//   programeditmessages.cpp  the bus messages, display-port, screen and region rects
//   programeditdrop.cpp      dropping and placing media, the tablet's placement

#include "core/pointrect.h"
#include "model/renderrect.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QFrame;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class VCanvasItem;
class VMediaItemBase;
class VMonitorItem;
class VProgramFileItemBase;
class VRenderEditWidget;
class VShortCutHandler;
class VSlider;
namespace VUILIB {
class VToolButton;
}
using VUILIB::VToolButton;

// What the panel needs from panels and pages built elsewhere (the preplan
// group list, the save-as-preplan page, the screen-manager pages, the video
// production page). Whoever provides them sets the hooks; an unset hook logs
// when it is called and answers as if nothing were there.
struct VProgramEditServices
{
    // The preplan-group list: is the current group the main key-visual group,
    // its main key-visual mode (0 not, 1 main KV, 2 picture main KV), its
    // current row, and showing new preplans in the preplan library.
    std::function<bool()> isMainKvGroupCurrent;
    std::function<int()> mainKvMode;
    std::function<int()> currentPrePlanGroupRow;
    std::function<void(const QList<VMediaItemBase*>& preplans)> selectPrePlans;
    // The video-production page is editing a custom region.
    std::function<bool()> isRegionEditing;

    // ---- programeditwidget.cpp ----
    // The screen-manager page (a VDialogContentBase) for the canvas size: the
    // processor-screen editor when r6 is set, else the display mapping editor.
    std::function<QWidget*(bool r6, int canvasWidth, int canvasHeight)> createMonitorEditPage;
};


class VProgramEditWidget : public QWidget, public VRenderRectOwner
{
    Q_OBJECT

public:
    // Bits of the operation mask that the panel reads.
    enum EditOp : int {
        EditOpAddAtPoint = 0x08,
        EditOpDelete = 0x10,
        EditOpReplace = 0x20,
    };

    // Target of the drag in progress.
    enum DropTarget : int {
        DropNone = 0,
        DropAtPoint = 1,
        DropOnScreen = 2,
        DropOnFileItem = 3,
        DropEffect = 4,
    };

    // Roles of the rects the panel puts on the surface.
    enum RectRole : int { RolePort = 1, RoleScreen = 2, RoleFileItem = 4 };

    static VProgramEditServices& services();
    // The black-screen button's tip: what a click does while the output is black or not.
    static QString blackScreenTip(bool black);

    explicit VProgramEditWidget(QWidget* parent = nullptr);
    ~VProgramEditWidget() override;

    // ---- canvas and mode -----------------------------------------------------------
    void setCanvas(VCanvasItem* canvas);
    VCanvasItem* canvas() const { return m_canvas; }
    void setCanvasMode(int mode);
    int canvasMode() const { return m_canvasMode; }
    int operationMask() const { return m_operationMask; }
    VRenderEditWidget* renderEditWidget() const { return m_ui.renderEditWidget; }

    // ---- stage menu and actions -------------------------------------------------------
    bool executeAction(int id);
    bool isActionVisible(int id);
    bool isActionChecked(int id);

    // ---- dropping and placing media ------------------------------------------------------
    // The tablet's drop at a surface point: preparation (0 nothing to place,
    // -1 continue with dropMedia) and placement.
    int addMediaAt(const QString& guid, const QPointF& point);
    void dropMedia(const QString& guid, const QPointF& point, const QPointF& canvasPoint);
    // Places one dropped item at a surface point: 0 done or nothing to do, 1 locked.
    int placeMedia(VMediaItemBase* item, const QPointF& point);
    VProgramFileItemBase* addMediaAtPoint(VMediaItemBase* item, const QPointF& canvasPoint);
    VProgramFileItemBase* addMediaInQuad(VMediaItemBase* item, const PointRect& quad);
    // Fills the screen's quadrilateral with the item; a document's page fills
    // it at the page's own aspect, centred (a page whose size comes with its
    // conversion is fitted so once the conversion ends).
    VProgramFileItemBase* addMediaOnScreen(VMediaItemBase* item, const PointRect& screen);
    // Files dropped from outside the program at a surface point: each media
    // file joins the library's media group (a file the group holds already is
    // taken from there) and is placed at the point once it has opened.
    // Answers how many files were taken.
    int dropFiles(const QStringList& paths, const QPointF& point);
    // The local media files a drag from outside the program carries.
    static QStringList droppedMediaFiles(const QMimeData* data);
    // Saves the current program as a new preplan (mode 0) or main key visual
    // (1, 2 a picture one) under the name and guid, in the preplan group of the
    // row, through the preplan commands; answers the new preplan or null.
    static VMediaItemBase* saveCurrentProgramAsPrePlan(int mode, const QString& name, const QString& guid, int row,
                                                       bool startTime);

    // ---- rects the panel makes itself ---------------------------------------------------
    void addMonitorRects(VMonitorItem* monitor);
    void createRegionRect();
    VRenderRectBase* regionRect() const { return m_regionRect; }

    // ---- state, for the tablet and tests ------------------------------------------------
    VRenderRectBase* currentRect() const { return m_currentRect; }
    bool isLocked() const { return m_locked; }
    int dropTarget() const { return m_dropTarget; }
    bool selectAddedItems() const { return m_selectAddedItems; }
    QLabel* overlayLabel() const { return m_overlayLabel; }

public slots:
    void onPlay();
    void onPause();
    void onStop();
    // Play or pause pressed in as the shown canvas's main program plays or is paused.
    void showPlayState();
    void onBlackScreen();
    void onVolumeChanged(int value);
    void onDisableGlobalVoluneStateChanged(bool checked);
    void onEditMonitor();
    void onBtnOutputClicked();
    void onCurRenderRectChanged(VRenderRectBase* rect);
    void onRenderRectDoubleClicked(VRenderRectBase* rect);
    void onBtnAutoFillScreen();
    void onDragMoveCanvas();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void customEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The named children of the panel (object names as given).
    struct Ui
    {
        QFrame* frame_head = nullptr;
        QFrame* frame_3 = nullptr;
        QFrame* frame_4 = nullptr;
        VToolButton* btnMonitorEdit = nullptr;
        VToolButton* btn_N2 = nullptr;
        VToolButton* btn_R6 = nullptr;
        QButtonGroup* N2R6Group = nullptr;
        VToolButton* realModeButton = nullptr;
        VToolButton* preModeButton = nullptr;
        QButtonGroup* projectModeGroup = nullptr;
        VToolButton* btnKVRed = nullptr;
        VToolButton* btnKVGreen = nullptr;
        VToolButton* btnKVBlue = nullptr;
        VToolButton* btnOutput_Keepprogress = nullptr;
        VToolButton* pBtnBlack = nullptr;
        QFrame* frame_2 = nullptr;
        VRenderEditWidget* renderEditWidget = nullptr;
        QFrame* frame = nullptr;
        QFrame* frame_5 = nullptr;
        QFrame* frame_6 = nullptr;
        QFrame* frame_7 = nullptr;
        VToolButton* btnMonitorList = nullptr;
        VToolButton* m_pBtnPause = nullptr;
        VToolButton* m_pBtnPlay = nullptr;
        VToolButton* m_pBtnPlayStop = nullptr;
        VToolButton* btnVolumCtrl = nullptr;
        VSlider* volumSlider = nullptr;
        QPushButton* btnPushStream = nullptr;
        VToolButton* btnOutput_PreplanMode = nullptr;
    };

    // Construction (programeditwidget.cpp).
    // The panel tests reach the work-mode update through this.
    friend struct ProgramEditPanelAccess;
    // Keeps the black cover the size of the surface and the black-screen tip with its state.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void setupUi();
    void wireControls();
    void addSurfaceTools();
    void registerShortcuts();
    // The work-mode update after bus 1107 (and its callers).
    void updateWorkMode(bool realMode);
    // Shows or hides the black cover over the surface and tells bus 1280.
    void setCovered(bool covered, bool announce);

    // Stage menu (programeditactions.cpp).
    QMenu* buildStageMenu();
    void deleteRects(int id);
    void resetRotation();
    void resetScale();
    void saveAsPrePlan(int kind);
    // The four callbacks of the stage menus, in the menu manager's order
    // (enabled, visible, checked, triggered), bound to this panel.
    struct StageMenuCallbacks
    {
        std::function<bool(int)> enabled;
        std::function<bool(int)> visible;
        std::function<bool(int)> checked;
        std::function<bool(int)> triggered;
    };
    StageMenuCallbacks stageMenuCallbacks();
    // The rect the visibility rules judge: the one under the cursor while the
    // cursor is over the panel, else the current rect. overEmptySpot: the
    // cursor is over the panel and no rect is under it.
    VRenderRectBase* menuTarget(bool& overEmptySpot) const;
    void toggleLock(VRenderRectBase* target);
    void toggleAudio(VProgramFileItemBase* item);
    void changeStacking(int id, VProgramFileItemBase* item);
    void postProgramShown(bool async);

    // Bus messages (programeditmessages.cpp).
    void subscribeMessages();
    void onLockChanged();
    void onProjectReady(int id);
    void onProjectClosed();
    void onMonitorChanged(VMonitorItem* monitor);
    void onFileItemAdded(VProgramFileItemBase* item);
    void onReplaceByDoubleClick(VMediaItemBase* media);
    void onStackingFromProgram(VProgramFileItemBase* item);
    void onReplacementFinished(VProgramFileItemBase* item);
    void onScreenMoved(VRenderRectBase* rect);
    void onPrePlanSwitchFromLan(bool force, bool toOutput, const QString& guid);
    void onRegionEditing(bool on);
    void onRegionShown(bool shown);
    void destroyRegionRect();
    // Clears the surface's selection and leaves it without a current rect.
    void clearSurfaceSelection();
    // Makes rect the only selected rect (forced) and the current one.
    void selectOnly(VRenderRectBase* rect);
    // Shows the black cover over the surface (and disables the surface) when
    // the black output, real-time mode and "BlackForbidEdit" all hold.
    void applyBlackCover(bool black);
    void updateKeyVisualButtons();
    void showLayerMenu(const QString& text);
    void tabletLayerAdjust(VProgramFileItemBase* item, const std::string& text);
    friend class ProgramEditMessagesTest;

    // Dropping (programeditdrop.cpp). False when the batch was refused (no
    // target, not confirmed): the drop is then left unaccepted.
    bool generateBatch(const QList<VMediaItemBase*>& batch, int formatCount, VRenderRectBase* target,
                       const QPointF& point);
    // Places a library item dropped from outside once it has left its opening
    // state (at once when it has).
    void placeWhenOpened(VMediaItemBase* item, const QPointF& point);

    Ui m_ui;

    VCanvasItem* m_canvas = nullptr;
    int m_canvasWidth = 0;
    int m_canvasHeight = 0;
    int m_canvasMode = 0;
    int m_operationMask = 0xFFFF;
    VRenderRectBase* m_currentRect = nullptr;
    bool m_locked = false;
    int m_dropTarget = DropNone;
    bool m_selectAddedItems = false;
    bool m_fitOnPortAdded = false;
    QLabel* m_overlayLabel = nullptr;
    VRenderRectBase* m_regionRect = nullptr;
    VRenderRectBase* m_replaceRect = nullptr;
    int m_replaceIndex = -1;
    VShortCutHandler* m_shortcutHandler = nullptr;
};
