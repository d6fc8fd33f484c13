/*
 * Builds a tabbed property panel and keeps it in step with the program through messages from
 * VMsgEngine. The constructor builds the tabs and the stack of property pages, then subscribes to
 * a fixed set of message ids. From then on control arrives in customEvent, which reads the payload
 * of the message and either brings one stack page to the front or enables and disables the tab
 * pages. Stack pages are found by position, so they must be added in the order of PropertyPage.
 * Two pages come from hooks in the shared services() object, which a panel reads once while it is
 * built.
 */
#include "panels/properties/progfilequicksettingdlg.h"

#include "core/configer.h"
#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/canvasitem.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "panels/medialib/mediadisplaywidget.h"
#include "panels/properties/playprogresspage.h"
#include "panels/properties/programfileargpage.h"
#include "panels/properties/preplaninfopage.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QFrame>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Compared for equality with media->type(), not tested as a flag, so a type with further bits set
// does not bring up the preplan page.
constexpr int kPrePlanMediaType = 0x20000;

// The ids the constructor subscribes to. Keep them in step with the cases of customEvent: an id
// that stands only here ends in the default branch.
const int kPanelMessages[] = {MsgId::FileItemSelected, MsgId::ProjectLoadFinished, MsgId::LibraryItemChosen,
                              MsgId::PreplanSnapshotTaken, MsgId::ShowPreplanPage, MsgId::BlackCoverChanged,
                              MsgId::WorkModeChanged};

// A tab bar that takes drags and switches to the tab under the cursor, so a
// drag can reach the page of another tab.
class DragSwitchTabBar : public QTabBar
{
public:
    explicit DragSwitchTabBar(QWidget* parent) : QTabBar(parent) { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        switchTo(event->pos());
        // Accepted even between tabs: Qt sends no move events to a widget that refused the enter
        // event, so the drag could not switch tabs later.
        event->accept();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        switchTo(event->pos());
        event->accept();
    }

private:
    void switchTo(const QPoint& pos)
    {
        const int index = tabAt(pos);
        // tabAt() gives -1 beside the tabs, which leaves the current page in place. The second
        // test skips the many moves within the current tab.
        if (index >= 0 && index != currentIndex())
            setCurrentIndex(index);
    }
};

class QuickSettingsTabWidget : public QTabWidget
{
public:
    // QTabWidget::setTabBar() is protected, hence the subclass, and Qt requires the call before
    // the first tab is added.
    explicit QuickSettingsTabWidget(QWidget* parent) : QTabWidget(parent) { setTabBar(new DragSwitchTabBar(this)); }

    // The parent to build a tab page in: the widget stack the tab widget keeps
    // its pages in, so that adding the page does not move it (a page moved
    // into another parent has all its widgets styled a second time).
    QWidget* pageParent()
    {
        // The name is the one Qt gives its internal stack. If the lookup finds nothing, the tab
        // widget itself serves as parent and addTab() moves the page.
        auto* stack = findChild<QStackedWidget*>(QStringLiteral("qt_tabwidget_stackedwidget"), Qt::FindDirectChildrenOnly);
        return stack ? static_cast<QWidget*>(stack) : this;
    }
};

// The tab titles are padded with three spaces on each side.
QString tabTitle(const QString& word)
{
    return QStringLiteral("   ") + word + QStringLiteral("   ");
}

// The handle margin of -4px lets it reach past the 4px groove on both sides: 4 + 4 + 4 makes its
// 12px height, which is also the fixed height of the slider.
const char* const kPanelStyle = R"(
QLabel { color: #BBBBBB; background: transparent; }
QCheckBox { color: #969AA6; background: transparent; }
QLineEdit, QTimeEdit { background: #0b0b0b; border: none; color: #BBBBBB; }
QSlider::groove:horizontal { height: 4px; background: #2b2b2d; }
QSlider::sub-page:horizontal { background: #49494b; }
QSlider::handle:horizontal { width: 12px; height: 12px; margin: -4px 0; image: url(:/control/Resources/control/btn_yinliangtiaojie_02.png); }
QSlider:horizontal { min-height: 12px; max-height: 12px; }
)";

// Stands in for a page that has no provider, so that its index in the stack stays taken.
QWidget* emptyPage(QWidget* parent, const char* name)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

// The pages of the panel.
QWidget* createProgramFilePage(QWidget* parent)
{
    return new VProgramFileArgPage(parent);
}
QWidget* createPrePlanPage(QWidget* parent)
{
    return new VPrePlanInfoPage(parent);
}
QWidget* createPlayProgressPage(QWidget* parent)
{
    return new VPlayProgressPage(parent);
}

}  // namespace

VQuickSettingsServices& VProgFileQuickSettingDlg::services()
{
    // Built on the first call, so it can be used during static initialisation. A hook set after a
    // panel was built does not change that panel.
    static VQuickSettingsServices s;
    return s;
}

VProgFileQuickSettingDlg::VProgFileQuickSettingDlg(QWidget* parent) : QWidget(parent)
{
    // The form comes before the subscriptions, because the message handlers use m_stack and m_tabs
    // without a null check.
    buildForm();
    VMsgEngine* bus = VMsgEngine::instance();
    for (int id : kPanelMessages)
        bus->subscribe(this, id);
}

VProgFileQuickSettingDlg::~VProgFileQuickSettingDlg()
{
    VMsgEngine::instance()->unsubscribeAll(this);
}

void VProgFileQuickSettingDlg::buildForm()
{
    setObjectName(QStringLiteral("VProgFileQuickSettingDlg"));
    resize(389, 772);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The panel's style sheet before its children: set afterwards it would
    // style every widget below once more.
    setStyleSheet(QString::fromLatin1(kPanelStyle));
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameShape(QFrame::NoFrame);
    m_frame->setStyleSheet(QStringLiteral("QFrame#frame { background: #1d1d1d; }"));
    outer->addWidget(m_frame);
    auto* frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setSpacing(0);
    frameLayout->setContentsMargins(0, 0, 0, 0);

    auto* tabs = new QuickSettingsTabWidget(m_frame);
    m_tabs = tabs;
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_tabs->setStyleSheet(QStringLiteral("QTabWidget::pane { border: none; border-top: 1px solid black; }"));
    frameLayout->addWidget(m_tabs);

    m_settingTab = new QWidget(tabs->pageParent());
    m_settingTab->setObjectName(QStringLiteral("tab_setting"));
    auto* settingLayout = new QVBoxLayout(m_settingTab);
    settingLayout->setSpacing(0);
    settingLayout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(m_settingTab);
    m_stack->setObjectName(QStringLiteral("stackedWidget_setting"));
    m_stack->setStyleSheet(QStringLiteral("QStackedWidget#stackedWidget_setting { background: #0B0B0B; }"));
    settingLayout->addWidget(m_stack);
    m_tabs->addTab(m_settingTab, tabTitle(tr("参数设置")));

    // The order of these three addWidget() calls gives the indexes 0, 1 and 2 of PropertyPage; a
    // page inserted between them would shift the later ones.
    m_stack->addWidget(createProgramFilePage(m_stack));
    m_stack->addWidget(createPrePlanPage(m_stack));
    const VQuickSettingsServices& s = services();
    QWidget* inputSource = s.createInputSourcePage ? s.createInputSourcePage(m_stack) : nullptr;
    // Covers both an unset hook and a hook that returns null, so InputSourcePage is a valid index
    // either way.
    m_stack->addWidget(inputSource ? inputSource : emptyPage(m_stack, "inputSourcePage"));
    m_stack->setCurrentIndex(ProgramFilePage);

    m_progressPage = createPlayProgressPage(tabs->pageParent());
    m_tabs->addTab(m_progressPage, tabTitle(tr("播放进度")));
    m_makeVideoPage = s.createMakeVideoPage ? s.createMakeVideoPage(tabs->pageParent()) : nullptr;
    if (m_makeVideoPage)
        m_tabs->addTab(m_makeVideoPage, tabTitle(tr("合成")));
    m_tabs->setCurrentIndex(0);
}

// Gives null for an index outside the stack, as QStackedWidget::widget() does.
QWidget* VProgFileQuickSettingDlg::propertyPage(int index) const
{
    return m_stack->widget(index);
}

void VProgFileQuickSettingDlg::showPropertyPage(int index)
{
    // The index can come straight from a message payload. With three pages, -1 and 3 are ignored
    // and the current page stays.
    if (index >= 0 && index < m_stack->count())
        m_stack->setCurrentIndex(index);
}

void VProgFileQuickSettingDlg::setTabPagesEnabled(bool enabled)
{
    // Disables the page widgets and not the tab bar, so the operator can still switch tabs while
    // the pages are greyed out.
    for (int i = 0; i < m_tabs->count(); ++i)
        m_tabs->widget(i)->setEnabled(enabled);
}

void VProgFileQuickSettingDlg::customEvent(QEvent* event)
{
    // The bus delivers a message as an event whose type is the message id.
    const int id = int(event->type());
    try {
        switch (id) {
        case MsgId::FileItemSelected: {
            VProgramFileItemBase* item = VMsgEngine::dataOf(MsgId::FileItemSelected, event);
            // The pick is posted asynchronously: the item may be gone by now.
            if (!item || !VSafeObjectRegistry::instance().isAlive(item))
                break;
            // An item without a program or canvas leaves the name empty, which matches neither
            // canvas below and so leads to the program file page.
            const VProgramItem* program = item->program();
            const VCanvasItem* canvas = program ? program->canvas() : nullptr;
            const QString name = canvas ? canvas->name() : QString();
            const bool processor =
                name == QLatin1String("EditCanvas_R6") || name == QLatin1String("OutputCanvas_R6");
            showPropertyPage(processor ? InputSourcePage : ProgramFilePage);
            break;
        }
        case MsgId::ProjectLoadFinished:
            showPropertyPage(ProgramFilePage);
            break;
        case MsgId::LibraryItemChosen: {
            void* entry = VMsgEngine::dataOf(MsgId::LibraryItemChosen, event);
            // The payload is an untyped pointer, so it is checked for being live before the cast
            // and the call through it.
            if (!VMediaDisplayWidget::isLive(entry))
                break;
            VMediaItemBase* media = static_cast<VMediaDisplayWidget*>(entry)->mediaItem();
            // The order matters: type() is called only once the manager has confirmed that it
            // still holds this item.
            if (media && VMediaManager::instance()->contains(media) && media->type() == kPrePlanMediaType)
                showPropertyPage(PrePlanPage);
            break;
        }
        case MsgId::PreplanSnapshotTaken:
            if (VMsgEngine::dataOf(MsgId::PreplanSnapshotTaken, event))
                showPropertyPage(PrePlanPage);
            break;
        case MsgId::ShowPreplanPage:
            // The payload is itself the page index, so this message can bring up any page of the
            // stack, not just the preplan page.
            showPropertyPage(VMsgEngine::anyData(MsgId::ShowPreplanPage, event));
            break;
        case MsgId::BlackCoverChanged:
            // Going black disables the pages only in RealMode, but the end of black enables them
            // in any mode, so a mode change in between cannot leave them locked.
            if (VMsgEngine::dataOf(MsgId::BlackCoverChanged, event)) {
                if (VConfiger::instance()->getBool(QStringLiteral("RealMode")))
                    setTabPagesEnabled(false);
            } else {
                setTabPagesEnabled(true);
            }
            break;
        case MsgId::WorkModeChanged:
            if (!VConfiger::instance()->getBool(QStringLiteral("RealMode")))
                setTabPagesEnabled(true);
            break;
        default:
            // Foreign events go to the base class and return early, past the accept() at the end.
            QWidget::customEvent(event);
            return;
        }
    } catch (const Any::bad_cast_exception&) {
        // A payload of the wrong type costs only this one message. The exception must not leave
        // the handler, as Qt does not support exceptions thrown through its event loop.
        qWarning() << "quick settings: message" << id << "carries a payload of another type; ignored";
    }
    event->accept();
}

// The hooks above, in the hook ledger.
namespace {

// decltype(auto) keeps the reference that services() returns; a plain auto would hand the ledger a
// copy of the hooks.
const VHookGroup kQuickSettingsHooks("panels.quickSettings",
                                     []() -> decltype(auto) { return VProgFileQuickSettingDlg::services(); },
                                     OST_HOOK(VQuickSettingsServices, createInputSourcePage),
                                     OST_HOOK(VQuickSettingsServices, createMakeVideoPage));

}  // namespace
