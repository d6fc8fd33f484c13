/*
 * Builds the program editing panel in code and joins it to the managers, commands and settings
 * behind it. The constructor lays out the widgets first, then subscribes to messages, wires the
 * controls and registers the shortcuts, since the later steps use the widgets of the first.
 * Control clicks become commands or manager calls. updateWorkMode fetches the current canvas,
 * setCanvas exchanges the rects on the editing surface, and the surface reports its current rect
 * back to onCurRenderRectChanged, which passes the selection on. The slots share m_canvas,
 * m_currentRect and the cached canvas size. The hooks in services() may be empty, so they are
 * tested before they are called.
 */
#include "panels/programeditwidget.h"

#include "commands/globalcommands.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "display/monitoritem.h"
#include "display/monitormanager.h"
#include "display/monitormark.h"
#include "media/mediaitembase.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/engineapi.h"
#include "model/fileswitchdetector.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/renderrectmanager.h"
#include "ui/dialogcontentbase.h"
#include "ui/framedialog.h"
#include "renderedit/rendereditwidget.h"
#include "ui/shortcutmanager.h"
#include "ui/uilib/slider.h"
#include "ui/uilib/toolbutton.h"

#include <QButtonGroup>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const QString kControl = QStringLiteral(":/control/Resources/control/");
const QString kCanvas = QStringLiteral(":/canvas/Resources/canvas/");

// Gives the resource path of a button strip from its bare name: "btn_zanting" becomes
// ":/control/Resources/control/btn_zanting_dis_nor_hot_press.png". The suffix tells the order of
// the four frames, on which inEffectStrip relies.
QString controlImage(const char* name)
{
    return kControl + QLatin1String(name) + QStringLiteral("_dis_nor_hot_press.png");
}

// The strip of a play or pause button while its program is in that state:
// every frame but the disabled one shows the pressed face, so that the
// operator sees which of the two is in effect.
QImage inEffectStrip(const QString& path)
{
    // A path that does not load gives a null image of width 0. The test below then returns it as
    // it is, before a painter could be opened on it.
    const QImage strip(path);
    // The four faces lie side by side at equal width, so an 88-pixel strip has frames of 22,
    // starting at 0, 22, 44 and 66.
    const int frame = strip.width() / 4;
    if (strip.isNull() || frame <= 0)
        return strip;
    QImage lit = strip.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // copy() takes the pressed face out as an image of its own, so drawing into the strip cannot
    // change the source while it is read.
    const QImage pressed = lit.copy(3 * frame, 0, frame, lit.height());
    QPainter painter(&lit);
    // Source mode replaces pixels together with their alpha. With the default mode, the normal
    // face would show through the transparent parts of the pressed one.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Only frames 1 and 2 are overwritten. Frame 0 stays the disabled face and frame 3 is already
    // the pressed one.
    for (int i = 1; i < 3; ++i)
        painter.drawImage(i * frame, 0, pressed);
    return lit;
}

QString canvasImage(const char* name)
{
    return kCanvas + QLatin1String(name) + QStringLiteral("_dis_nor_hot_press.png");
}

// Logs an empty hook once per distinct text for the whole run, however many panels or clicks ask
// for it. The set has no lock, so call this from the GUI thread only.
void noteUnset(const char* what)
{
    static QSet<QByteArray> said;
    if (said.contains(what))
        return;
    said.insert(what);
    qInfo() << "VProgramEditWidget: nothing provides" << what << "yet";
}

// Returns a new item on each call. The layout it is added to takes ownership, so one spacer must
// not be added to two layouts.
QSpacerItem* hSpacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// The object name is more than a label: the "QFrame#name" style rules in setupUi match on it, so
// renaming a frame here means changing its rule too.
QFrame* makeFrame(const char* name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

QFrame* transparentFrame(const char* name, QWidget* parent)
{
    QFrame* frame = makeFrame(name, parent);
    // The rule names the frame by id, so the transparent background does not spread to the frames
    // and labels inside it.
    frame->setStyleSheet(QStringLiteral("QFrame#%1{background:transparent;}").arg(QLatin1String(name)));
    return frame;
}

// Passing the owner to the constructor installs the layout on that widget. The margins stay at the
// style's defaults, which is why several callers then set the top and bottom ones to 0.
QHBoxLayout* hLayout(const char* name, QWidget* owner, int spacing)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(spacing);
    return layout;
}

VToolButton* toolButton(const char* name, QWidget* parent, int width, int height)
{
    auto* button = new VToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(width, height);
    // Without focus of its own, a clicked button leaves the keyboard with the widget that had it,
    // so key handling on the panel goes on as before the click.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The two work-mode buttons show text only: a flat face, accent-filled while checked.
void paintModeButton(VToolButton* button)
{
    // The text and checked state are read at each paint, not when the painter is set. That is why
    // wireControls can set the text of btn_N2 and btn_R6 first and the mode can change later.
    button->setPainter([button](QPainter& painter, int) {
        const QRect r = button->rect();
        painter.setRenderHint(QPainter::Antialiasing);
        // Only the bottom three rows take the accent colour: on a button 34 high the top edge
        // moves down by 31, leaving rows 31 to 33.
        if (button->isChecked())
            painter.fillRect(r.adjusted(0, r.height() - 3, 0, 0), QColor(0x26, 0x87, 0xfe));
        painter.setPen(button->isChecked() ? QColor(0xff, 0xff, 0xff) : QColor(0x96, 0x9a, 0xa6));
        painter.drawText(r, Qt::AlignCenter, button->text());
    });
}

}  // namespace

// One set of hooks serves all panels. It is created on first use, so the hook group at the end can
// reach it during static initialization, and it is returned by reference so that what a caller
// assigns is kept.
VProgramEditServices& VProgramEditWidget::services()
{
    static VProgramEditServices s;
    return s;
}

VProgramEditWidget::VProgramEditWidget(QWidget* parent) : QWidget(parent)
{
    setupUi();
    setAcceptDrops(true);

    VRenderEditWidget* surface = m_ui.renderEditWidget;
    surface->setContextMenuProvider([this] { return buildStageMenu(); });
    surface->setFreeMove(true);
    // The tablet's preview is captured from the picture of this surface.
    if (VEngineApi* api = VEngineApi::current(); api && surface->renderTarget())
        api->targetSetCaptureToMobile(surface->renderTarget(), 1);

    m_ui.btnKVRed->hide();
    m_ui.btnKVGreen->hide();
    m_ui.btnKVBlue->hide();

    // The widgets exist by now, so a message handler that touches them finds valid pointers.
    subscribeMessages();

    wireControls();
    addSurfaceTools();
    // This is the starting state only: updateWorkMode shows btnOutput_Keepprogress again when real
    // mode is off.
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui.btnMonitorList, m_ui.btnOutput_Keepprogress,
                                                      m_ui.btnOutput_PreplanMode, m_ui.btnPushStream})
        w->hide();
    // The label is a child of the surface but sits in no layout, so nothing resizes it by itself.
    // setCovered, the resize and show events and eventFilter each copy the surface's size to it.
    m_overlayLabel = new QLabel(surface);
    m_overlayLabel->setObjectName(QStringLiteral("overlayLabel"));
    m_overlayLabel->setStyleSheet(
        QStringLiteral("color: rgb(96,100,112);; background-color: black; border: none; font: 100px;"));
    m_overlayLabel->setAlignment(Qt::AlignCenter);
    // The render area is a native window the engine draws into: the cover
    // stands over it only as a native window of its own.
    m_overlayLabel->setAttribute(Qt::WA_NativeWindow);
    m_overlayLabel->hide();
    surface->installEventFilter(this);

    registerShortcuts();
}

VProgramEditWidget::~VProgramEditWidget()
{
    // Comes first, so that no message reaches a panel that is already being taken apart.
    VMsgEngine::instance()->unsubscribeAll(this);
    // The rects the panel made itself (the region rect); a pointer already
    // gone is left alone by the manager.
    VRenderRectBase* region = m_regionRect;
    // The member is emptied before the rects go, so code that runs during their destruction finds
    // null and not a dangling pointer. The local copy still names the region rect for the last
    // call.
    m_regionRect = nullptr;
    VRenderRectManager::instance()->destroyRenderRectsOf(this);
    VRenderRectManager::instance()->destroyRenderRect(region);
}

// ---- user interface ------------------------------------------------------------------

void VProgramEditWidget::setupUi()
{
    // Builds three bands from top to bottom: header, editing surface and bottom bar. It only
    // creates and places widgets, while images, tips and most connections follow in wireControls.
    setObjectName(QStringLiteral("uiProgramEditWidget"));
    resize(910, 553);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QString());

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    // Header: display-card button, the two work-mode buttons, the output buttons.
    m_ui.frame_head = makeFrame("frame_head", this);
    m_ui.frame_head->setMinimumHeight(20);
    m_ui.frame_head->setStyleSheet(
        QStringLiteral("QFrame#frame_head{\nbackground:#1d1d1d;\nborder-left:0px solid rgb(0,0,0);}"));
    QHBoxLayout* horizontalLayout_4 = hLayout("horizontalLayout_4", m_ui.frame_head, 0);
    // Only the top and bottom margins are removed. The left and right ones keep the style's
    // default, which is read back from the layout.
    horizontalLayout_4->setContentsMargins(horizontalLayout_4->contentsMargins().left(), 0,
                                           horizontalLayout_4->contentsMargins().right(), 0);

    m_ui.frame_3 = transparentFrame("frame_3", m_ui.frame_head);
    QHBoxLayout* horizontalLayout_5 = hLayout("horizontalLayout_5", m_ui.frame_3, 6);
    m_ui.btnMonitorEdit = toolButton("btnMonitorEdit", m_ui.frame_3, 24, 23);
    m_ui.btn_N2 = toolButton("btn_N2", m_ui.frame_3, 37, 24);
    m_ui.btn_R6 = toolButton("btn_R6", m_ui.frame_3, 37, 24);
    // A button group is exclusive by default, so once wireControls makes the pair checkable,
    // checking one button unchecks the other.
    m_ui.N2R6Group = new QButtonGroup(this);
    m_ui.N2R6Group->setObjectName(QStringLiteral("N2R6Group"));
    m_ui.N2R6Group->addButton(m_ui.btn_N2);
    m_ui.N2R6Group->addButton(m_ui.btn_R6);
    horizontalLayout_5->addWidget(m_ui.btnMonitorEdit);
    horizontalLayout_5->addWidget(m_ui.btn_N2);
    horizontalLayout_5->addWidget(m_ui.btn_R6);
    horizontalLayout_5->addItem(hSpacer());
    horizontalLayout_4->addWidget(m_ui.frame_3);
    horizontalLayout_4->addItem(hSpacer());

    m_ui.realModeButton = toolButton("realModeButton", m_ui.frame_head, 165, 34);
    m_ui.preModeButton = toolButton("preModeButton", m_ui.frame_head, 165, 34);
    m_ui.realModeButton->setText(tr("实时模式"));
    m_ui.preModeButton->setText(tr("预编模式"));
    // The exclusive group keeps at most one of the two modes checked. updateWorkMode sets both
    // buttons explicitly to match the mode.
    m_ui.projectModeGroup = new QButtonGroup(this);
    m_ui.projectModeGroup->setObjectName(QStringLiteral("projectModeGroup"));
    for (VToolButton* b : {m_ui.realModeButton, m_ui.preModeButton}) {
        b->setCheckable(true);
        // The buttons show the work mode; a click changes nothing.
        b->setAttribute(Qt::WA_TransparentForMouseEvents);
        paintModeButton(b);
        m_ui.projectModeGroup->addButton(b);
        horizontalLayout_4->addWidget(b);
    }
    horizontalLayout_4->addItem(hSpacer());

    m_ui.frame_4 = transparentFrame("frame_4", m_ui.frame_head);
    QHBoxLayout* horizontalLayout_6 = hLayout("horizontalLayout_6", m_ui.frame_4, 22);
    horizontalLayout_6->addItem(hSpacer());
    m_ui.btnKVRed = toolButton("btnKVRed", m_ui.frame_4, 25, 21);
    m_ui.btnKVGreen = toolButton("btnKVGreen", m_ui.frame_4, 25, 21);
    m_ui.btnKVBlue = toolButton("btnKVBlue", m_ui.frame_4, 25, 21);
    m_ui.btnOutput_Keepprogress = toolButton("btnOutput_Keepprogress", m_ui.frame_4, 38, 23);
    m_ui.pBtnBlack = toolButton("pBtnBlack", m_ui.frame_4, 38, 23);
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui.btnKVRed, m_ui.btnKVGreen, m_ui.btnKVBlue,
                                                      m_ui.btnOutput_Keepprogress, m_ui.pBtnBlack})
        horizontalLayout_6->addWidget(w);
    horizontalLayout_4->addWidget(m_ui.frame_4);
    verticalLayout->addWidget(m_ui.frame_head);

    // The editing surface.
    m_ui.frame_2 = makeFrame("frame_2", this);
    m_ui.frame_2->setStyleSheet(QStringLiteral("QFrame#frame_2{background:#2C2D2E;}"));
    QHBoxLayout* horizontalLayout = hLayout("horizontalLayout", m_ui.frame_2, 6);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    auto* gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    m_ui.renderEditWidget = new VRenderEditWidget(m_ui.frame_2);
    m_ui.renderEditWidget->setObjectName(QStringLiteral("renderEditWidget"));
    // The surface is in column 1. Column 0 is empty and the grid has no spacing, so nothing is
    // lost on the left.
    gridLayout->addWidget(m_ui.renderEditWidget, 0, 1);
    horizontalLayout->addLayout(gridLayout);
    // The stretch of 1 gives the surface the spare height when the panel grows, while the header
    // and the 40-high bottom bar stay small.
    verticalLayout->addWidget(m_ui.frame_2, 1);

    // Bottom bar: screen list, transport, global volume, output buttons.
    m_ui.frame = makeFrame("frame", this);
    m_ui.frame->setFixedHeight(40);
    m_ui.frame->setStyleSheet(QStringLiteral("QFrame#frame{background:#1d1d1d;border-top:1px solid black;}"));
    QHBoxLayout* horizontalLayout_3 = hLayout("horizontalLayout_3", m_ui.frame, 6);
    horizontalLayout_3->setContentsMargins(horizontalLayout_3->contentsMargins().left(), 0,
                                           horizontalLayout_3->contentsMargins().right(), 0);

    m_ui.frame_5 = makeFrame("frame_5", m_ui.frame);
    QHBoxLayout* horizontalLayout_2 = hLayout("horizontalLayout_2", m_ui.frame_5, 6);
    m_ui.btnMonitorList = toolButton("btnMonitorList", m_ui.frame_5, 30, 30);
    horizontalLayout_2->addWidget(m_ui.btnMonitorList);
    horizontalLayout_2->addItem(hSpacer());
    horizontalLayout_3->addWidget(m_ui.frame_5);

    m_ui.frame_6 = makeFrame("frame_6", m_ui.frame);
    QHBoxLayout* horizontalLayout_7 = hLayout("horizontalLayout_7", m_ui.frame_6, 16);
    // The bar is 40 high: the 32-high play button fits only without the
    // layout's default margins above and below it.
    horizontalLayout_7->setContentsMargins(horizontalLayout_7->contentsMargins().left(), 0,
                                           horizontalLayout_7->contentsMargins().right(), 0);
    // This spacer and the one after the volume controls share the free width equally, which keeps
    // the transport buttons in the middle of their frame.
    horizontalLayout_7->addItem(hSpacer());
    m_ui.m_pBtnPause = toolButton("m_pBtnPause", m_ui.frame_6, 22, 22);
    m_ui.m_pBtnPlay = toolButton("m_pBtnPlay", m_ui.frame_6, 32, 32);
    m_ui.m_pBtnPlayStop = toolButton("m_pBtnPlayStop", m_ui.frame_6, 22, 22);
    horizontalLayout_7->addWidget(m_ui.m_pBtnPause);
    horizontalLayout_7->addWidget(m_ui.m_pBtnPlay);
    horizontalLayout_7->addWidget(m_ui.m_pBtnPlayStop);
    auto* horizontalLayout_9 = new QHBoxLayout;
    horizontalLayout_9->setObjectName(QStringLiteral("horizontalLayout_9"));
    horizontalLayout_9->setSpacing(3);
    m_ui.btnVolumCtrl = toolButton("btnVolumCtrl", m_ui.frame_6, 18, 18);
    m_ui.volumSlider = new VSlider(m_ui.frame_6);
    m_ui.volumSlider->setObjectName(QStringLiteral("volumSlider"));
    m_ui.volumSlider->setFixedWidth(100);
    m_ui.volumSlider->setOrientation(Qt::Horizontal);
    // The slider works in whole steps from 0 to 100, and onVolumeChanged hands that number on
    // without scaling.
    m_ui.volumSlider->setRange(0, 100);
    m_ui.volumSlider->setFocusPolicy(Qt::NoFocus);
    m_ui.volumSlider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal{height:4px;background:#424A61;border-radius:2px;}"
                       "QSlider::sub-page:horizontal{background:#218AFB;border-radius:2px;}"
                       "QSlider::add-page:horizontal{background:#424A61;border-radius:2px;}"
                       "QSlider::sub-page:horizontal:disabled{background:gray;}"
                       "QSlider::handle:horizontal{width:12px;margin:-4px 0;"
                       "image:url(%1btn_yinliangtiaojie_02.png);}")
            .arg(kControl));
    horizontalLayout_9->addWidget(m_ui.btnVolumCtrl);
    horizontalLayout_9->addWidget(m_ui.volumSlider);
    horizontalLayout_7->addLayout(horizontalLayout_9);
    horizontalLayout_7->addItem(hSpacer());
    horizontalLayout_3->addWidget(m_ui.frame_6);

    m_ui.frame_7 = makeFrame("frame_7", m_ui.frame);
    QHBoxLayout* horizontalLayout_8 = hLayout("horizontalLayout_8", m_ui.frame_7, 6);
    horizontalLayout_8->setContentsMargins(horizontalLayout_8->contentsMargins().left(), 0,
                                           horizontalLayout_8->contentsMargins().right(), 0);
    horizontalLayout_8->addItem(hSpacer());
    m_ui.btnPushStream = new QPushButton(tr("开始推流"), m_ui.frame_7);
    m_ui.btnPushStream->setObjectName(QStringLiteral("btnPushStream"));
    m_ui.btnOutput_PreplanMode = toolButton("btnOutput_PreplanMode", m_ui.frame_7, 48, 32);
    horizontalLayout_8->addWidget(m_ui.btnPushStream);
    horizontalLayout_8->addWidget(m_ui.btnOutput_PreplanMode);
    horizontalLayout_3->addWidget(m_ui.frame_7);
    verticalLayout->addWidget(m_ui.frame);
}

void VProgramEditWidget::wireControls()
{
    // Play and pause show which of them is in effect (checked: pressed face).
    m_ui.m_pBtnPlay->setImage(QImage(controlImage("btn_bofang")), inEffectStrip(controlImage("btn_bofang")));
    m_ui.m_pBtnPlay->setToolTip(tr("播放"));
    connect(m_ui.m_pBtnPlay, &QPushButton::clicked, this, &VProgramEditWidget::onPlay);
    m_ui.m_pBtnPause->setImage(QImage(controlImage("btn_zanting")), inEffectStrip(controlImage("btn_zanting")));
    m_ui.m_pBtnPause->setToolTip(tr("暂停"));
    connect(m_ui.m_pBtnPause, &QPushButton::clicked, this, &VProgramEditWidget::onPause);
    m_ui.m_pBtnPlayStop->setImage(controlImage("btn_tingzhi"));
    m_ui.m_pBtnPlayStop->setToolTip(tr("停止"));
    connect(m_ui.m_pBtnPlayStop, &QPushButton::clicked, this, &VProgramEditWidget::onStop);

    m_ui.btnVolumCtrl->setCheckable(true);
    m_ui.btnVolumCtrl->setImage(controlImage("btn_yinliang"), controlImage("btn_jingyin"));
    // toggled also fires when code changes the checked state, so restoring the mute button from a
    // setting runs the mute command unless its signals are blocked.
    connect(m_ui.btnVolumCtrl, &QPushButton::toggled, this, &VProgramEditWidget::onDisableGlobalVoluneStateChanged);
    // valueChanged fires for values set in code as well as for dragging. updateWorkMode blocks it
    // for this reason.
    connect(m_ui.volumSlider, &QSlider::valueChanged, this, &VProgramEditWidget::onVolumeChanged);

    // A missing registry value counts as 0 and selects the pictures without the "_en" ending.
    const bool english = readRegistryValue(QStringLiteral("Language"), 0).toInt() == 1;
    m_ui.pBtnBlack->setCheckable(true);
    if (english)
        m_ui.pBtnBlack->setImage(controlImage("btn_heiping_en"), controlImage("btn_heiping_en_sel"));
    else
        m_ui.pBtnBlack->setImage(controlImage("btn_heiping"), controlImage("btn_heiping_sel"));
    // Uses clicked and not toggled, so code may set the button's checked state without starting
    // the black screen command.
    connect(m_ui.pBtnBlack, &QPushButton::clicked, this, &VProgramEditWidget::onBlackScreen);
    // Its picture has no word on it: the tip says what a click does now
    // (eventFilter keeps it with the state, which also changes quietly).
    m_ui.pBtnBlack->setToolTip(blackScreenTip(false));
    m_ui.pBtnBlack->installEventFilter(this);

    m_ui.btnMonitorEdit->setImage(controlImage("btn_xianka"));
    m_ui.btnMonitorEdit->setToolTip(tr("屏幕管理"));
    connect(m_ui.btnMonitorEdit, &QPushButton::clicked, this, &VProgramEditWidget::onEditMonitor);

    // The processor-mode pair: a click runs the processor-mode command; the
    // mode message then checks the button of the mode in force.
    m_ui.btn_N2->setText(QStringLiteral("N2"));
    m_ui.btn_R6->setText(QStringLiteral("R6"));
    const bool processorMode = VConfiger::instance()->getBool(QStringLiteral("R6Mode"));
    for (VToolButton* b : {m_ui.btn_N2, m_ui.btn_R6}) {
        b->setCheckable(true);
        // Checks the button whose side matches the setting. With R6Mode false, btn_N2 gives false
        // == false and is checked, and btn_R6 gives true == false and is not.
        b->setChecked((b == m_ui.btn_R6) == processorMode);
        paintModeButton(b);
    }
    connect(m_ui.btn_N2, &QPushButton::clicked, this,
            [] { VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SetR6Mode>(false, false)); });
    connect(m_ui.btn_R6, &QPushButton::clicked, this,
            [] { VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SetR6Mode>(true, false)); });

    m_ui.btnOutput_Keepprogress->setImage(controlImage("btn_baochijindu"));
    m_ui.btnOutput_Keepprogress->setToolTip(tr("保持进度输出"));
    // btnOutput_PreplanMode below is connected to the same slot, which does not look at its
    // sender, so both buttons do the same thing.
    connect(m_ui.btnOutput_Keepprogress, &QPushButton::clicked, this, &VProgramEditWidget::onBtnOutputClicked);
    m_ui.btnOutput_PreplanMode->setImage(controlImage("btn_anyuanqiehuan"));
    m_ui.btnOutput_PreplanMode->setToolTip(tr("按预案切换方式输出"));
    connect(m_ui.btnOutput_PreplanMode, &QPushButton::clicked, this, &VProgramEditWidget::onBtnOutputClicked);
    m_ui.btnMonitorList->setImage(controlImage("btn_pingmuliebiao"));
    m_ui.btnMonitorList->setToolTip(tr("屏幕列表"));

    VRenderEditWidget* surface = m_ui.renderEditWidget;
    connect(surface, &VRenderEditWidget::currentRenderRectChanged, this, &VProgramEditWidget::onCurRenderRectChanged);
    connect(surface, &VRenderEditWidget::rectDoubleClicked, this, &VProgramEditWidget::onRenderRectDoubleClicked);
}

void VProgramEditWidget::addSurfaceTools()
{
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    surface->addToolButton(canvasImage("btn_tianchong"), tr("自动填充屏幕"), [this] { onBtnAutoFillScreen(); });
    surface->createAlignButtons(255);
    surface->addToolSeparator();
    auto* pan = new VToolButton(surface);
    pan->setObjectName(QStringLiteral("btnDragMoveCanvas"));
    pan->setCheckable(true);
    pan->setImage(canvasImage("btn_tuozhuai"), canvasImage("btn_tuozhuai_sel"));
    pan->setToolTip(tr("拖拽画布"));
    pan->resize(28, 28);
    connect(pan, &QPushButton::toggled, this, &VProgramEditWidget::onDragMoveCanvas);
    surface->addToolWidget(pan);
    surface->createToolButtons();
}

// ---- canvas and mode -------------------------------------------------------------------

void VProgramEditWidget::setCanvas(VCanvasItem* canvas)
{
    // Setting the canvas that is already shown does nothing, so this call cannot be used to
    // refresh the rects of an unchanged canvas.
    if (canvas == m_canvas)
        return;
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    VRenderRectManager* rects = VRenderRectManager::instance();

    if (m_canvas) {
        VEngineObject* oldTarget = m_canvas->renderTarget();
        // Gathers the rects to take off before any is removed, so that the loop over the surface's
        // own rects below does not run while they are being taken away.
        QList<VRenderRectBase*> leaving =
            rects->renderRectsMatching([oldTarget](VRenderRectBase* r) { return r->targetObject() == oldTarget; });
        for (VRenderRectBase* r : surface->renderRects()) {
            // Some rects on the surface are not bound to the old canvas's target and the search
            // above misses them. They are found by owner kind and frame placement, and disabled as
            // well as removed.
            if (r->ownerKind() == 0 && r->info().framePlacement == 1) {
                r->setEnabled(false);
                leaving.append(r);
            }
        }
        for (VRenderRectBase* r : leaving) {
            r->setFrameVisible(false, false);
            surface->removeRenderRect(r);
        }
    }

    // The surface changes canvas between the two steps: after the old rects have left and before
    // the new ones are added.
    surface->setCanvas(canvas);
    m_canvas = canvas;
    // Reads m_canvas, so it must follow the assignment. It also runs for a null canvas, where it
    // releases both the play and pause buttons.
    showPlayState();
    // With no canvas the surface stays empty, and m_canvasWidth and m_canvasHeight keep the values
    // of the last one.
    if (!canvas)
        return;

    VEngineObject* target = canvas->renderTarget();
    QList<VRenderRectBase*> shown =
        rects->renderRectsMatching([target](VRenderRectBase* r) { return r->targetObject() == target; });
    QSet<VRenderRectBase*> audioRects;
    // Audio items are looked up through the current program, because their rects need not belong
    // to this canvas's target. With no current program only the target's rects are shown.
    if (VProgramItem* program = VProgramManager::instance()->currentProgram()) {
        for (VProgramFileItemBase* item : program->fileItems()) {
            if (item->mediaType() != MediaType::Audio)
                continue;
            for (VRenderRectBase* r : item->rectsMatching()) {
                r->setEnabled(true);
                audioRects.insert(r);
                // An audio rect can already be in the list through its target. The test keeps it
                // from being added to the surface twice.
                if (!shown.contains(r))
                    shown.append(r);
            }
        }
    }

    for (VRenderRectBase* r : shown) {
        // 0xFE9F is 0xFFFF without the bits of 0x0160, so an audio rect gets three interaction
        // flags fewer than the others.
        int flags = audioRects.contains(r) ? 0xFE9F : 0xFFFF;
        // While the canvas's state flag is set, no rect on it may be rotated, whatever its kind.
        if (canvas->stateFlag())
            flags &= ~VRenderEditWidget::RectRotatable;
        surface->addRenderRect(r, RoleFileItem, flags, false);
        if (auto* monitor = dynamic_cast<VMonitorItem*>(r->owner())) {
            // A monitor's rect is frozen on the surface, and its frame shows only while the
            // monitor is not closed. Every other rect gets a visible frame.
            surface->setRenderRectFrozen(r, true);
            r->setFrameVisible(!monitor->getInfo().bClosed, false);
        } else {
            r->setFrameVisible(true, false);
        }
        // Sent to the engine last, once the rect is on the surface and its frame state is settled.
        r->applyToEngine(false);
    }
    // Kept for onEditMonitor, which passes the size to the page it creates.
    m_canvasWidth = canvas->width();
    m_canvasHeight = canvas->height();
}

void VProgramEditWidget::setCanvasMode(int mode)
{
    m_canvasMode = mode;
    // Mode 0 gives 0xE6FF and mode 1 gives 0xE7FF, which adds the single bit 0x0100. Any other
    // mode, negative ones included, clears the mask completely.
    m_operationMask = mode == 0 ? 0xE6FF : mode == 1 ? 0xE7FF : 0;
}

// ---- controls ------------------------------------------------------------------------------

namespace {

void playControl(E_PlayCommand command)
{
    // The mode is read at each press, so a change of work mode takes effect without wiring the
    // buttons again.
    const bool realMode = VConfiger::instance()->getBool(QStringLiteral("RealMode"));
    VProgramManager::instance()->playControl(realMode, command, 2, true, true, false);
}

}  // namespace

void VProgramEditWidget::onPlay()
{
    playControl(PlayCommandPlay);
    // A click alone does not tell whether playback started, so the buttons are set again from the
    // program's own state. onPause and onStop do the same.
    showPlayState();
}

void VProgramEditWidget::onPause()
{
    playControl(PlayCommandPause);
    showPlayState();
}

void VProgramEditWidget::onStop()
{
    playControl(PlayCommandStop);
    showPlayState();
}

void VProgramEditWidget::showPlayState()
{
    // The canvas's main program decides, as it does for Space.
    VProgramItem* shown = nullptr;
    // The first non-null program is the fallback and a main one replaces it. For A, main B, C the
    // loop takes A, then B, and C is passed over because it is not main. If several are main, the
    // last one counts.
    if (m_canvas)
        for (VProgramItem* program : m_canvas->programs())
            if (program && (program->isMain() || !shown))
                shown = program;
    const bool playing = shown && shown->isPlaying();
    // Playing goes before paused, so the two buttons are not pressed together. A stopped program,
    // or none, leaves both released.
    const bool paused = shown && !playing && shown->lastStatus() == pellumar::kStatusPaused;
    for (auto [button, on] : {std::pair{m_ui.m_pBtnPlay, playing}, std::pair{m_ui.m_pBtnPause, paused}}) {
        // Blocks the signals of the button for the length of one loop step, so showing a state
        // cannot set off anything that listens to the button.
        const QSignalBlocker quiet(button);
        button->setChecked(on);
    }
}

void VProgramEditWidget::onBlackScreen()
{
    // The new state is the opposite of the stored setting, not of the button. A click therefore
    // does the right thing even if the button's own checked state differs from the setting.
    const bool black = VConfiger::instance()->getBool(QStringLiteral("RT_BlackOutput"));
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::BlackScreen>(!black));
}

void VProgramEditWidget::onVolumeChanged(int value)
{
    // With no current program the slider still moves, but no command is run for its new value.
    if (VProgramManager::instance()->currentProgram())
        VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SetVolume>(value));
}

void VProgramEditWidget::onDisableGlobalVoluneStateChanged(bool checked)
{
    VCMD::runCommand(std::make_shared<CmdImpl::GlobalCtrl::SetMute>(checked));
}

// Opens the screen editor as a modal dialog. The hook creates a different page for each processor
// mode, and the clean-up after the dialog applies to the mapping editor alone.
void VProgramEditWidget::onEditMonitor()
{
    const bool r6 = VConfiger::instance()->getBool(QStringLiteral("R6Mode"));
    VProgramEditServices& s = services();
    // An empty hook and a hook that returns null end in the same way: a note in the log and no
    // dialog. In R6 mode the height is passed as 0, otherwise both cached canvas sizes are passed.
    QWidget* page = s.createMonitorEditPage ? s.createMonitorEditPage(r6, m_canvasWidth, r6 ? 0 : m_canvasHeight)
                                            : nullptr;
    if (!page) {
        noteUnset(r6 ? "the processor-screen editor" : "the display mapping editor");
        return;
    }
    // The processor port editor keeps its own size; the mapping editor's frame resizes.
    VFrameDialog dialog(r6 ? tr("R6屏幕管理") : tr("屏幕管理"), page, this,
                        VFrameDialog::Ok | VFrameDialog::Cancel | VFrameDialog::Apply, VFrameDialog::Ok, r6 ? 0 : 10,
                        true, QMargins(16, 20, 16, 20));
    // Apply applies the page's edits and keeps the dialog open; Ok and Cancel close it.
    const QPointer<VDialogContentBase> content = qobject_cast<VDialogContentBase*>(page);
    dialog.setButtonHandler([content](VFrameDialog::StandardButton code) {
        if (code != VFrameDialog::Apply || !content)
            return false;
        content->onApply();
        return true;
    });
    // The page's data is collected only when the dialog ends with Ok. Cancel does not undo what an
    // earlier Apply has done.
    if (dialog.exec(this, true) == VFrameDialog::Ok)
        dialog.getContentData(nullptr);
    if (r6)
        return;
    // From here on the steps run after Cancel too, because the marks may be showing and Apply may
    // have changed the ports.
    if (VMonitorMark::instance()->isMarking())
        VMonitorMark::instance()->clearMarks();
    VMonitorManager* monitors = VMonitorManager::instance();
    for (const auto& port : monitors->getMonitors()) {
        // One port without a binding is enough to lay out the analog monitors again. The loop
        // stops right after the call, so it does not go on over ports that have just been
        // rearranged.
        if (port->getInfo().iBindPort == -1) {
            monitors->relayoutAnalogMonitors();
            break;
        }
    }
}

void VProgramEditWidget::onBtnOutputClicked()
{
    // The output buttons and Ctrl+Return all come through here, so this one test holds back every
    // one of them while a switch is not possible.
    if (VFileSwitchDetector::instance()->canSwitch())
        VProgramManager::instance()->outputProgramDefault();
}

void VProgramEditWidget::onRenderRectDoubleClicked(VRenderRectBase* rect)
{
    // A current rect must exist, but it need not be the one double-clicked. The item comes from
    // the clicked rect.
    if (m_locked || !rect || !m_currentRect)
        return;
    auto* item = dynamic_cast<VProgramFileItemBase*>(rect->owner());
    if (!item || item->isLocked())
        return;
    const int kind = item->mediaType();
    // These three kinds have no settings opened from here. A double click on any other kind posts
    // its media.
    if (kind == MediaType::Video || kind == MediaType::Audio || kind == MediaType::Picture)
        return;
    VMsgEngine::instance()->postAny(MsgId::OpenMediaSettings, item->media(), true);
}

void VProgramEditWidget::onDragMoveCanvas()
{
    // sender() is null when the slot is called directly and not through a signal. That case turns
    // pan mode off.
    auto* button = qobject_cast<QAbstractButton*>(sender());
    m_ui.renderEditWidget->setPanMode(button && button->isChecked());
}

// ---- current rect ----------------------------------------------------------------------------

void VProgramEditWidget::onCurRenderRectChanged(VRenderRectBase* rect)
{
    if (rect == m_currentRect)
        return;
    VMsgEngine* bus = VMsgEngine::instance();
    auto* fileItem = rect ? dynamic_cast<VProgramFileItemBase*>(rect->owner()) : nullptr;
    auto* monitor = rect ? dynamic_cast<VMonitorItem*>(rect->owner()) : nullptr;
    // The previous owner is examined before m_currentRect is overwritten. It decides which
    // selection to clear, and the old rect must still exist at this point.
    const bool wasFileItem = m_currentRect && dynamic_cast<VProgramFileItemBase*>(m_currentRect->owner());
    const bool wasMonitor = m_currentRect && dynamic_cast<VMonitorItem*>(m_currentRect->owner());
    // A new selection posts its own message and no clearing message for the old one. If the
    // selection becomes empty after a file item, FileItemSelected goes out with null, and after a
    // monitor MonitorItemSelected does. A rect with another kind of owner posts nothing.
    if (fileItem)
        bus->postData(MsgId::FileItemSelected, fileItem, false);
    else if (monitor)
        bus->postData(MsgId::MonitorItemSelected, monitor, true);
    else if (!rect && wasFileItem)
        bus->postData(MsgId::FileItemSelected, nullptr, false);
    else if (!rect && wasMonitor)
        bus->postData(MsgId::MonitorItemSelected, nullptr, false);
    m_currentRect = rect;
    // Going from a file item to a monitor leaves the manager's selected file item as it was, since
    // rect is not null and fileItem is. Only a new file item, or an empty selection after one,
    // changes it.
    if (fileItem || (!rect && wasFileItem))
        VProgramManager::instance()->setSelectedFileItem(fileItem);
}

// ---- work mode and cover ----------------------------------------------------------------------

void VProgramEditWidget::updateWorkMode(bool realMode)
{
    VConfiger* settings = VConfiger::instance();
    // Does nothing if the current canvas is already shown, so repeated calls for the same mode are
    // cheap.
    setCanvas(VCanvasManager::instance()->currentCanvas());
    if (realMode) {
        // Loading the stored volume must only move the handle. Without the blocker,
        // onVolumeChanged would run a volume command for a value that came from the settings.
        const QSignalBlocker blocker(m_ui.volumSlider);
        m_ui.volumSlider->setValue(settings->getInt(QStringLiteral("Volume")));
    }
    m_ui.realModeButton->setChecked(realMode);
    m_ui.preModeButton->setChecked(!realMode);
    m_ui.btnOutput_Keepprogress->setVisible(!realMode);
    m_ui.btnVolumCtrl->setVisible(realMode);
    m_ui.volumSlider->setVisible(realMode);
    m_ui.pBtnBlack->setVisible(realMode);
    // The cover needs all three: real mode, black output on, and the setting that forbids editing
    // during black. In preplan mode the surface stays open whatever the other two say.
    const bool cover = realMode && settings->getBool(QStringLiteral("RT_BlackOutput")) &&
                       settings->getBool(QStringLiteral("BlackForbidEdit"));
    setCovered(cover, true);
}

void VProgramEditWidget::setCovered(bool covered, bool announce)
{
    // Sized before it is shown, so that the cover does not appear for a moment at an old size.
    m_overlayLabel->resize(m_ui.renderEditWidget->size());
    m_overlayLabel->setVisible(covered);
    if (covered)
        m_overlayLabel->raise();
    // The label only hides the picture. Disabling the surface is what stops mouse and keyboard
    // editing underneath it.
    m_ui.renderEditWidget->setEnabled(!covered);
    if (announce)
        VMsgEngine::instance()->postData(MsgId::BlackCoverChanged, covered, false);
}

// ---- shortcuts ------------------------------------------------------------------------------------

void VProgramEditWidget::registerShortcuts()
{
    VShortCutManager* manager = VShortCutManager::instance();
    m_shortcutHandler = manager->createHandler(this);
    // Each row ties a key sequence to the action number given to executeAction. The key text also
    // serves as the shortcut's name, so it must stay unique within the handler.
    const struct
    {
        const char* key;
        int action;
    } own[] = {{"Delete", 1541},       {"Ctrl+Delete", 1564},  {"Ctrl+]", 1561},
               {"Ctrl+[", 1560},       {"Ctrl+Shift+]", 1558}, {"Ctrl+Shift+[", 1559}};
    for (const auto& entry : own) {
        const QString name = QLatin1String(entry.key);
        const int action = entry.action;
        // The action number is captured by value, because the lambda runs long after this loop and
        // its variables are gone.
        m_shortcutHandler->addShortcut(name, QKeySequence(name), [this, action] { executeAction(action); });
    }

    manager->addShortcut(QStringLiteral("Ctrl+D"), QKeySequence(QStringLiteral("Ctrl+D")), [this] {
        // The hook is looked up at each key press, so it may be filled after the panel is built.
        // While it is empty, or answers false, Ctrl+D runs action 1398, and when it answers true,
        // 1418.
        const auto& isMainKv = services().isMainKvGroupCurrent;
        if (!isMainKv)
            noteUnset("the preplan-group list");
        executeAction(isMainKv && isMainKv() ? 1418 : 1398);
    });
    VRenderEditWidget* surface = m_ui.renderEditWidget;
    manager->addShortcut(QStringLiteral("Ctrl+-"), QKeySequence(QStringLiteral("Ctrl+-")),
                         [surface] { surface->onBtnScaleSub(); });
    // Named after the plus sign but bound to the equals key, which carries plus on common keyboard
    // layouts, so Shift is not needed.
    manager->addShortcut(QStringLiteral("Ctrl++"), QKeySequence(QStringLiteral("Ctrl+=")),
                         [surface] { surface->onBtnScaleAdd(); });
    for (int n = 1; n <= 6; ++n) {
        const QString name = QStringLiteral("Ctrl+%1").arg(n);
        // Ctrl+1 gives 1144 and Ctrl+6 gives 1149. These are posted as messages for others to
        // handle and do not go through executeAction.
        const int action = 1143 + n;
        manager->addShortcut(name, QKeySequence(name),
                             [action] { VMsgEngine::instance()->postAny(MsgId::UiActionTriggered, action, false); });
    }
    manager->addShortcut(QStringLiteral("Ctrl+R"), QKeySequence(QStringLiteral("Ctrl+R")),
                         [this] { executeAction(1026); });
    manager->addShortcut(QStringLiteral("Ctrl+Return"), QKeySequence(QStringLiteral("Ctrl+Return")),
                         [this] { onBtnOutputClicked(); });
}

// ---- overrides ------------------------------------------------------------------------------------

void VProgramEditWidget::paintEvent(QPaintEvent* event)
{
    // Qt repaints only its own part, so the engine is asked to draw its picture again whenever the
    // panel is painted. Without a current engine the step is skipped.
    if (VEngineApi* api = VEngineApi::current())
        api->requestRedraw();
    QWidget::paintEvent(event);
}

void VProgramEditWidget::resizeEvent(QResizeEvent* event)
{
    // The cover is created late in the constructor, so the pointer is tested before use.
    if (m_overlayLabel)
        m_overlayLabel->resize(m_ui.renderEditWidget->size());
    QWidget::resizeEvent(event);
}

void VProgramEditWidget::showEvent(QShowEvent* event)
{
    if (m_overlayLabel)
        m_overlayLabel->resize(m_ui.renderEditWidget->size());
    QWidget::showEvent(event);
}

// The tip names the effect of the next click, so it is the opposite of the current state: while
// the screen is black it offers to show the picture again.
QString VProgramEditWidget::blackScreenTip(bool black)
{
    return black ? tr("取消黑屏：点击后输出画面重新显示") : tr("黑屏：点击后输出画面变黑");
}

bool VProgramEditWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the button handles the event, so the tip set here is the one that
    // appears. The event is then passed on, not consumed.
    if (watched == m_ui.pBtnBlack && event->type() == QEvent::ToolTip)
        m_ui.pBtnBlack->setToolTip(blackScreenTip(m_ui.pBtnBlack->isChecked()));
    // The surface settles its size after the panel's own resize.
    if (watched == m_ui.renderEditWidget && event->type() == QEvent::Resize && m_overlayLabel)
        m_overlayLabel->resize(m_ui.renderEditWidget->size());
    return QWidget::eventFilter(watched, event);
}

void VProgramEditWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Lets the cursor go when the keyboard goes elsewhere, so that a drag cut short by a change of
    // focus cannot leave it confined to the surface.
    m_ui.renderEditWidget->releaseCursorConfinement();
}

void VProgramEditWidget::keyPressEvent(QKeyEvent* event)
{
    const bool fileItemCurrent = m_currentRect && dynamic_cast<VProgramFileItemBase*>(m_currentRect->owner());
    // Keys travel on to the parent only while a file item is current and the panel is unlocked,
    // because the base class ignores them. In all other cases, and for R at any time, the key is
    // accepted and ends here.
    if (fileItemCurrent && !m_locked && event->key() != Qt::Key_R) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}


// The hooks above, in the hook ledger.
namespace {

// The lambda's decltype(auto) keeps the reference that services() returns. With plain auto it
// would return a copy, and the ledger would look at hooks that nobody fills. A new hook in
// VProgramEditServices needs a line of its own here to be listed.
const VHookGroup kPanelsProgramEditHooks(
    "panels.programEdit",
    []() -> decltype(auto) { return VProgramEditWidget::services(); },
    OST_HOOK(VProgramEditServices, isMainKvGroupCurrent),
    OST_HOOK(VProgramEditServices, mainKvMode),
    OST_HOOK(VProgramEditServices, currentPrePlanGroupRow),
    OST_HOOK(VProgramEditServices, selectPrePlans),
    OST_HOOK(VProgramEditServices, isRegionEditing),
    OST_HOOK(VProgramEditServices, createMonitorEditPage));

}  // namespace
