/*
 * Builds the title bar and turns its clicks into either signals for the main window or popup
 * menus. Each menu is requested when its button is clicked and calls back into menuEnabled,
 * menuVisible and, for some menus, menuChecked, which answer from the shared Sources, the display
 * topology and m_quvMode. Messages from VMsgEngine arrive in customEvent and change which buttons
 * show or react. The owners of the project and the media library have to fill sources() before a
 * menu opens, or the entries that depend on them show disabled.
 */
#include "shell/captionwidget.h"

#include "core/appfolders.h"
#include "core/configer.h"
#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "network/pages/connectsettings.h"
#include "shell/mainwindow.h"
#include "ui/dynamicmenu.h"
#include "ui/menumanager.h"
#include "ui/uilib/toolbutton.h"

#include <QDebug>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const QString kMaxStrip = QStringLiteral(":/header/Resources/header/btn_top_quanping_nor_hot_press.png");
const QString kRestoreStrip = QStringLiteral(":/header/Resources/header/btn_top_chuangkouhua_nor_hot_press.png");
const QString kLockStrip = QStringLiteral(":/control/Resources/control/btn_suoding_dis_nor_hot_press.png");

// The selectors match object names, so renaming frame, frame_2 or frame_3 in buildTree loses their
// styling. The sheet is set on m_frame and reaches the buttons below it, but not the lock button,
// which is a child of the caption itself.
const char kFrameStyle[] =
    "QFrame#frame{background:#2b2a2a;}"
    "QFrame#frame_2,QFrame#frame_3{border:none;}"
    "QPushButton{font-size:12pt;border:none;border-radius:0px;background:#2b2a2a;color:#dcdcdc;}"
    "QPushButton:hover,QPushButton:pressed{background:#323232;}"
    "QPushButton:disabled{color:grey;}";

// The parent owns the button, and the caller still has to put it in a layout. Its width is not
// settled here: resizeEvent fits it to the text.
QPushButton* menuButton(const char* name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumHeight(24);
    return button;
}

VUILIB::VToolButton* windowButton(const char* name, QWidget* parent)
{
    auto* button = new VUILIB::VToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(40, 40);
    button->setText(QString());
    return button;
}

}  // namespace

VCaptionWidget::Sources& VCaptionWidget::sources()
{
    // A local static is built on first use, so code that runs during static initialisation can
    // already set or register the hooks. All captions share this one object.
    static Sources s;
    return s;
}

// The order matters: buildTree creates the widgets that the following lines hide, decorate and
// connect, and the bus subscription comes last.
VCaptionWidget::VCaptionWidget(QWidget* parent) : QWidget(parent)
{
    buildTree();

    // The lock button is in no layout; resizeEvent centres it. Being created after m_frame, its
    // sibling, it is stacked above the frame, which would otherwise cover it.
    m_lockButton = new VUILIB::VToolButton(this);
    m_lockButton->setObjectName(QStringLiteral("lockButton"));
    m_lockButton->setCheckBox(QImage(kLockStrip), QImage(kLockStrip));
    m_lockButton->setFixedSize(32, 32);
    m_lockButton->setToolTip(tr("全局锁定"));
    m_lockButton->setFocusPolicy(Qt::NoFocus);
    // Stays null for a caption without a parent, and the developer tools button then does nothing.
    m_topLevel = parent ? parent->window() : nullptr;

    m_btnWindowMenu->hide();
    m_btnEditMenu->hide();
    m_btnProgramMenu->hide();
    m_padControlWidget->hide();
    m_btnShowPerformence->hide();
    m_btnSettingMenu->show();
    m_btnHelp->setImage(QStringLiteral(":/header/Resources/header/btn_top_bangzhu_nor_hot_press.png"));
    m_btnMiniSize->setImage(QStringLiteral(":/header/Resources/header/btn_top_zuixiaohua_nor_hot_press.png"));
    m_btnMaxSize->setImage(kMaxStrip);
    m_btnClose->setImage(QStringLiteral(":/header/Resources/header/btn_top_guanbi_nor_hot_press.png"));

    loadLogo();
    // This is only the starting value. Later changes come as QuvModeToggled messages, which flip
    // it, so a wrong start would stay wrong.
    m_quvMode = VConfiger::instance()->getBool(QStringLiteral("enableQuvMode"));

    connect(m_btnClose, &QPushButton::clicked, this, &VCaptionWidget::windowCloseSignal);
    connect(m_btnMaxSize, &QPushButton::clicked, this, &VCaptionWidget::windowMaxSizeSignal);
    connect(m_btnMiniSize, &QPushButton::clicked, this, &VCaptionWidget::windowMiniSizeSignal);
    connect(m_btnHelp, &QPushButton::clicked, this, &VCaptionWidget::slotOnHelp);
    connect(m_btnFileMenu, &QPushButton::clicked, this, &VCaptionWidget::slotOnFileMenu);
    connect(m_btnCanvarsMenu, &QPushButton::clicked, this, &VCaptionWidget::slotOnCanvarsMenu);
    connect(m_btnMediasMenu, &QPushButton::clicked, this, &VCaptionWidget::slotOnMediaMenu);
    connect(m_btnSettingMenu, &QPushButton::clicked, this, &VCaptionWidget::slotOnSettingMenu);
    connect(m_btnShowPerformence, &QPushButton::clicked, this, [this] {
        if (m_topLevel)
            OstrevaneWindow::instance()->showDevelopmentTools();
    });

    // Subscribing last means every widget that customEvent touches exists before a message can
    // arrive. The list has to match the cases there: a new case also needs its id here.
    auto* bus = VMsgEngine::instance();
    for (int id : {int(MsgId::MediaBatchAddStarted), int(MsgId::MediaBatchAddFinished), int(MsgId::TabletConnected),
                   int(MsgId::TabletDisconnect), int(MsgId::TabletLost), int(MsgId::ProjectLoadFinished),
                   int(MsgId::ProjectOpened), int(MsgId::ProjectClosing), int(MsgId::QuvModeToggled)})
        bus->subscribe(this, id);
}

VCaptionWidget::~VCaptionWidget()
{
    // The bus was given a pointer to this widget, so the subscriptions have to end before the
    // widget does.
    VMsgEngine::instance()->unsubscribeAll(this);
}

// Lays out one row inside m_frame: logo, frame_2, a fixed gap and the menu buttons on the left,
// then a stretching gap, then frame_3 with the tablet notice and the window buttons. The menu
// buttons are children of m_frame and the window buttons of m_frame3, so their positions are in
// different coordinates, which the popup code has to allow for.
void VCaptionWidget::buildTree()
{
    setObjectName(QStringLiteral("VCaptionWidget"));
    // The widget is not shown yet, so Qt holds the resize event back until it is. That matters
    // because resizeEvent uses m_lockButton, which the constructor creates only after buildTree.
    resize(1319, 54);
    setMouseTracking(true);
    setWindowTitle(QString());
    setFocusPolicy(Qt::StrongFocus);

    auto* verticalLayout2 = new QVBoxLayout(this);
    verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout2->setSpacing(0);
    verticalLayout2->setContentsMargins(0, 0, 0, 0);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    m_frame->setStyleSheet(QLatin1String(kFrameStyle));
    m_frame->setMouseTracking(true);
    verticalLayout2->addWidget(m_frame);

    auto* horizontalLayout3 = new QHBoxLayout(m_frame);
    horizontalLayout3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout3->setSpacing(6);
    horizontalLayout3->setContentsMargins(0, 0, 0, 0);

    auto* horizontalLayout2 = new QHBoxLayout();
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout2->setSpacing(0);
    horizontalLayout2->setContentsMargins(5, 0, 10, 0);

    auto* horizontalLayout4 = new QHBoxLayout();
    horizontalLayout4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout4->setSpacing(6);
    m_labelIcon = new QLabel(m_frame);
    m_labelIcon->setObjectName(QStringLiteral("label_Icon"));
    m_labelIcon->setStyleSheet(QStringLiteral("background:transparent;"));
    m_labelIcon->setText(QString());
    horizontalLayout4->addWidget(m_labelIcon);
    horizontalLayout2->addLayout(horizontalLayout4);

    m_frame2 = new QFrame(m_frame);
    m_frame2->setObjectName(QStringLiteral("frame_2"));
    m_frame2->setFrameShape(QFrame::StyledPanel);
    m_frame2->setFrameShadow(QFrame::Raised);
    horizontalLayout2->addWidget(m_frame2);
    horizontalLayout2->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

    m_btnFileMenu = menuButton("btnFileMenu", m_frame);
    m_btnEditMenu = menuButton("btnEditMenu", m_frame);
    m_btnCanvarsMenu = menuButton("btnCanvarsMenu", m_frame);
    m_btnMediasMenu = menuButton("btnMediasMenu", m_frame);
    m_btnProgramMenu = menuButton("btnProgramMenu", m_frame);
    m_btnWindowMenu = menuButton("btnWindowMenu", m_frame);
    m_btnSettingMenu = menuButton("btnSettingMenu", m_frame);
    m_btnShowPerformence = menuButton("btnShowPerformence", m_frame);
    m_btnShowPerformence->setMinimumHeight(26);
    m_btnShowPerformence->setMaximumWidth(95);
    m_btnFileMenu->setText(tr("文件"));
    m_btnEditMenu->setText(tr("编辑"));
    m_btnCanvarsMenu->setText(tr("画布"));
    m_btnMediasMenu->setText(tr("资源"));
    m_btnProgramMenu->setText(tr("节目"));
    m_btnWindowMenu->setText(tr("窗口"));
    m_btnSettingMenu->setText(tr("设置"));
    m_btnShowPerformence->setText(tr("研发工具"));
    // The order of this list is the order of the buttons from left to right. Hidden ones take no
    // room in the layout.
    for (QPushButton* b : {m_btnFileMenu, m_btnEditMenu, m_btnCanvarsMenu, m_btnMediasMenu, m_btnProgramMenu,
                           m_btnWindowMenu, m_btnSettingMenu, m_btnShowPerformence})
        horizontalLayout2->addWidget(b);
    horizontalLayout3->addLayout(horizontalLayout2);
    horizontalLayout3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_frame3 = new QFrame(m_frame);
    m_frame3->setObjectName(QStringLiteral("frame_3"));
    m_frame3->setFrameShape(QFrame::StyledPanel);
    m_frame3->setFrameShadow(QFrame::Raised);
    m_frame3->setMaximumWidth(1060);
    auto* horizontalLayout = new QHBoxLayout(m_frame3);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_padControlWidget = new QWidget(m_frame3);
    m_padControlWidget->setObjectName(QStringLiteral("padControlWidget"));
    m_padControlWidget->setMinimumSize(100, 40);
    // The notice of a connected tablet, shown while one is.
    auto* padLayout = new QHBoxLayout(m_padControlWidget);
    padLayout->setContentsMargins(0, 0, 0, 0);
    padLayout->addWidget(new VIPadConnectWidget(m_padControlWidget));
    horizontalLayout->addWidget(m_padControlWidget);
    m_btnHelp = windowButton("btnHelp", m_frame3);
    m_btnMiniSize = windowButton("btnMiniSize", m_frame3);
    m_btnMaxSize = windowButton("btnMaxSize", m_frame3);
    m_btnClose = windowButton("btnClose", m_frame3);
    for (QWidget* w : {static_cast<QWidget*>(m_btnHelp), static_cast<QWidget*>(m_btnMiniSize),
                       static_cast<QWidget*>(m_btnMaxSize), static_cast<QWidget*>(m_btnClose)})
        horizontalLayout->addWidget(w);
    horizontalLayout3->addWidget(m_frame3);
}

// Tries the picture named by the "logo" setting first. A missing path, a missing file or one that
// fails to decode leaves the image null, and the built-in logo is loaded instead; if that fails
// too, the label stays empty.
void VCaptionWidget::loadLogo()
{
    QImage logo;
    const QString custom = VFileIniManager::instance()->value(QStringLiteral("logo"), 0);
    if (!custom.isEmpty() && QFileInfo::exists(custom))
        logo.load(custom);
    if (logo.isNull())
        logo.load(QStringLiteral(":/header/Resources/header/%1").arg(QStringLiteral("logo-m7.png")));
    if (logo.isNull())
        return;
    m_labelIcon->resize(logo.size());
    m_labelIcon->setPixmap(QPixmap::fromImage(logo));
}

// Mode 0 leaves the file menu on and turns the five project menus off; modes 1 and 2 turn them all
// on. Other values return early and keep the current state. The settings button is not touched.
void VCaptionWidget::setPageMode(int mode)
{
    if (mode != 0 && mode != 1 && mode != 2)
        return;
    const bool projectPages = mode != 0;
    m_btnFileMenu->setEnabled(true);
    for (QPushButton* b : {m_btnEditMenu, m_btnCanvarsMenu, m_btnMediasMenu, m_btnProgramMenu, m_btnWindowMenu})
        b->setEnabled(projectPages);
}

bool VCaptionWidget::menuEnabled(int id) const
{
    const Sources& s = sources();
    // Entries 260 to 264 need an open project. The hook is tested first because calling an empty
    // std::function throws.
    if (id >= 260 && id <= 264) {
        if (!s.isProjectOpen) {
            qWarning() << "VCaptionWidget: no project manager is connected; project menu items show disabled";
            return false;
        }
        return s.isProjectOpen();
    }
    const bool groupRule = (id >= 1362 && id <= 1365) || id == 1375 || id == 1376 || id == 1379 || id == 1396;
    if (groupRule || id == 1395) {
        if (!s.currentMediaGroupType) {
            qWarning() << "VCaptionWidget: no media library is connected; media menu items show disabled";
            return false;
        }
        const int type = s.currentMediaGroupType();
        if (type < 0)
            return false;
        // The group-rule entries are refused when the type has any of the bits 2, 4, 8, 16 or 64,
        // while entry 1395 needs exactly 2. Type 1 thus enables 1362 but not 1395, type 2 does the
        // reverse, and type 66 enables neither.
        return groupRule ? (type & (2 | 4 | 8 | 16 | 64)) == 0 : type == 2;
    }
    return true;
}

bool VCaptionWidget::menuVisible(int) const
{
    // Every entry shows; the remote-connection settings (2086) and the slave
    // management (2087) open from the settings menu as from the status strip.
    return true;
}

// Entries 2083 and 2084 exclude each other: topology 2 ticks the first and any other value ticks
// the second, so exactly one is ticked.
bool VCaptionWidget::menuChecked(int id) const
{
    switch (id) {
    case 1030:
        return m_quvMode;
    case 2083:
        return currentDisplayTopology() == 2;
    case 2084:
        return currentDisplayTopology() != 2;
    default:
        return false;
    }
}

// Opens the menu of the given kind under a button. Callbacks not asked for stay empty. This
// function owns the menu it gets and deletes it once popup returns, so nothing may keep a pointer
// to it.
void VCaptionWidget::popupMenu(QPushButton* button, int kind, bool withChecked, bool withTriggered, int xOffset)
{
    MenuCallback enabled = [this](int id) { return menuEnabled(id); };
    MenuCallback visible = [this](int id) { return menuVisible(id); };
    MenuCallback checked;
    if (withChecked)
        checked = [this](int id) { return menuChecked(id); };
    MenuCallback triggered;
    if (withTriggered)
        triggered = [](int id) { return OstrevaneWindow::instance()->execMenuCommand(id); };
    VDynamicMenu* menu = VMenuManager::instance()->createAppMenu(this, enabled, visible, checked, triggered, kind);
    if (!menu)
        return;
    QPoint corner = button->pos();
    corner.rx() += xOffset;
    // A button's pos() is relative to its parent, so the parent does the mapping; adding the
    // height moves the point to the lower left corner. A button at (100, 10) with height 30, in a
    // frame at the screen's origin, opens its menu at (100, 40).
    const QPoint global = button->parentWidget()->mapToGlobal(corner) + QPoint(0, button->height());
    menu->popup(global);
    delete menu;
}

void VCaptionWidget::slotOnFileMenu()
{
    // Of the five menu slots only this one passes a trigger handler, which sends the chosen id to
    // the main window's execMenuCommand.
    popupMenu(m_btnFileMenu, VMenuManager::FileMenu, false, true);
}

void VCaptionWidget::slotOnCanvarsMenu()
{
    popupMenu(m_btnCanvarsMenu, VMenuManager::CanvasMenu, true, false);
}

void VCaptionWidget::slotOnMediaMenu()
{
    popupMenu(m_btnMediasMenu, VMenuManager::MediaMenu, false, false);
}

void VCaptionWidget::slotOnSettingMenu()
{
    popupMenu(m_btnSettingMenu, VMenuManager::SettingsMenu, true, false);
}

void VCaptionWidget::slotOnHelp()
{
    // The help button lies inside "frame_3": its position there plus the frame's x, in "frame" coordinates.
    QPoint corner = m_btnHelp->pos() + QPoint(m_frame3->x(), 0);
    // Only the x of frame_3 was added, so the height comes out right as long as that frame starts
    // at the top of "frame".
    const QPoint global = m_frame->mapToGlobal(corner) + QPoint(0, m_btnHelp->height());
    MenuCallback enabled = [this](int id) { return menuEnabled(id); };
    MenuCallback visible = [this](int id) { return menuVisible(id); };
    VDynamicMenu* menu = VMenuManager::instance()->createAppMenu(this, enabled, visible, {}, {}, VMenuManager::HelpMenu);
    if (!menu)
        return;
    menu->popup(global);
    delete menu;
}

void VCaptionWidget::slotWindowStateChanged(int state)
{
    qDebug() << "stateChange : " << Qt::WindowStates(state);
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        m_btnMaxSize->setImage(kMaxStrip);
    else
        m_btnMaxSize->setImage(kRestoreStrip);
}

// The bus delivers its messages as events whose type is the message id. Types not listed here go
// on to the base class.
void VCaptionWidget::customEvent(QEvent* event)
{
    switch (int(event->type())) {
    case MsgId::TabletConnected:
        m_padControlWidget->show();
        break;
    case MsgId::TabletDisconnect:
    case MsgId::TabletLost:
        m_padControlWidget->hide();
        break;
    case MsgId::ProjectClosing:
    case MsgId::ProjectOpened:
        // The lock button shows from the moment a project opens, goes when loading has finished
        // and comes back when the project closes.
        m_lockButton->show();
        break;
    case MsgId::ProjectLoadFinished:
        m_lockButton->hide();
        break;
    case MsgId::MediaBatchAddStarted:
        // While media files are being added in a batch, neither the file menu nor the close button
        // reacts. No count is kept, so a single finished message enables both again.
        m_btnFileMenu->setEnabled(false);
        m_btnClose->setEnabled(false);
        break;
    case MsgId::MediaBatchAddFinished:
        m_btnFileMenu->setEnabled(true);
        m_btnClose->setEnabled(true);
        break;
    case MsgId::QuvModeToggled:
        // The message's content is not read, only its arrival counts: each one must reach this
        // widget exactly once for the flag to stay in step.
        m_quvMode = !m_quvMode;
        break;
    default:
        QWidget::customEvent(event);
        break;
    }
}

void VCaptionWidget::focusInEvent(QFocusEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QWidget::focusInEvent(event);
}

void VCaptionWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 46, 58));
    // Qt allows one active painter per widget, so this one ends before the base class gets its
    // turn. The fill shows only where m_frame does not cover the caption.
    painter.end();
    QWidget::paintEvent(event);
}

void VCaptionWidget::resizeEvent(QResizeEvent* event)
{
    // Centres the lock button by hand: at 1319 by 54 with a 32 pixel button, whole-number division
    // gives x 643 and y 11.
    m_lockButton->move((width() - m_lockButton->width()) / 2, (height() - m_lockButton->height()) / 2);
    // Each button becomes as wide as its text plus 30 pixels, so a text of 40 gives 70.
    // setFixedWidth replaces both width limits, including the maximum of 95 set in buildTree. A
    // new text or font takes effect only at the next resize.
    for (QPushButton* b : {m_btnFileMenu, m_btnEditMenu, m_btnCanvarsMenu, m_btnMediasMenu, m_btnWindowMenu,
                           m_btnProgramMenu, m_btnSettingMenu, m_btnShowPerformence})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 30);
    QWidget::resizeEvent(event);
}


// The hooks above, in the hook ledger.
namespace {

// The lambda returns decltype(auto) to pass on the reference; plain auto would return a copy, and
// the ledger would not see the hooks in use. A new hook in Sources needs its own entry here.
const VHookGroup kShellCaptionHooks(
    "shell.caption",
    []() -> decltype(auto) { return VCaptionWidget::sources(); },
    OST_HOOK(VCaptionWidget::Sources, isProjectOpen),
    OST_HOOK(VCaptionWidget::Sources, currentMediaGroupType),
    OST_HOOK(VCaptionWidget::Sources, execMenuCommand));

}  // namespace
