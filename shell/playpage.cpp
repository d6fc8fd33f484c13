/*
 * Builds the working page and ties it to the rest of the program through hooks and bus messages.
 * The hooks in services() that make panels are read once, in the constructor, so they have to be
 * set before a page is made; the others are looked up when needed. Bus messages arrive as events:
 * event() separates them from Qt's own and onBusMessage turns them into hook calls or a change of
 * m_projectOpen. Splitter sizes go to and from one setting as text, first applied when a page is
 * shown.
 */
#include "shell/playpage.h"

#include "core/configer.h"
#include "core/hookledger.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/canvasmanager.h"

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QPointer>
#include <QSet>
#include <QSplitter>
#include <QStringList>
#include <QVBoxLayout>

#include <mutex>

namespace {

constexpr int kQuickSettingsWidth = 390;
constexpr int kLeftPaneWidth = 350;
constexpr int kLibraryRows = 3;

// A message needs an entry here to reach the page and a case in onBusMessage to have an effect;
// other ids are accepted there and dropped.
const int kSubscribed[] = {MsgId::MonitorAdded,        MsgId::MonitorRemoved,      MsgId::Reserved1901,
                           MsgId::MonitorsLoaded,      MsgId::MonitorChanged,      MsgId::ProjectOpened,
                           MsgId::ProjectCloseStarted, MsgId::ProjectLoadFinished, MsgId::ProjectClosing,
                           MsgId::ProjectLoadStarted,  MsgId::OpenAutomaticTestTool, MsgId::LanRoleApplied};

// Logs a given text once per run. The set compares the text itself, so the places that report the
// output windows with the same words share one log line.
void noteUnset(const char* what)
{
    static QSet<QByteArray> said;
    if (said.contains(what))
        return;
    said.insert(what);
    qInfo() << "PlayPageWidget: nothing provides" << what << "yet";
}

// The place of a panel nobody provides: an empty frame of that name.
QWidget* emptyPanel(const char* objectName, const char* what, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(objectName));
    noteUnset(what);
    return frame;
}

// The monitor item a display-port message carries.
VMonitorItem* monitorOf(QEvent* event)
{
    switch (int(event->type())) {
    case MsgId::MonitorAdded: return VMsgEngine::dataOf(MsgId::MonitorAdded, event);
    case MsgId::MonitorChanged: return VMsgEngine::dataOf(MsgId::MonitorChanged, event);
    case MsgId::MonitorRemoved: return VMsgEngine::dataOf(MsgId::MonitorRemoved, event);
    default: return nullptr;
    }
}

// The window has no parent to delete it, and the guarded pointer turns null if it is deleted
// elsewhere, so neither the destructor nor a later request touches a dead window.
QPointer<QWidget>& testToolWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// Shared by all play pages of the run: the first one shown applies the stored layout by itself,
// and a later page needs a call to restoreLayout.
bool g_layoutRestored = false;

}  // namespace

VPlayPageServices& PlayPageWidget::services()
{
    static VPlayPageServices s;
    return s;
}

// buildForm has to come first because buildContent fills the layout it makes. The name set here
// replaces the one from buildForm. Subscribing comes last, so no message meets a page whose panels
// are still missing.
PlayPageWidget::PlayPageWidget(QWidget* parent) : QWidget(parent)
{
    buildForm();
    buildContent();
    setObjectName(QStringLiteral("PlayPageWidget"));
    auto* bus = VMsgEngine::instance();
    for (int id : kSubscribed)
        bus->subscribe(this, id);
}

PlayPageWidget::~PlayPageWidget()
{
    // Done first, so that the bus holds no pointer to the page while it is taken apart.
    VMsgEngine::instance()->unsubscribeAll(this);
    // Only a window that was made is deleted; none is made for this.
    delete testToolWindow().data();
}

void PlayPageWidget::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("uiPlayPage"));
    resize(574, 497);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMouseTracking(true);
    setWindowTitle(QString());
    setStyleSheet(QString());
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    // The selector goes by object name, so the top and bottom lines disappear if the frame is
    // renamed, and frames nested inside it do not get them.
    frame->setStyleSheet(
        QStringLiteral("QFrame#frame{border-top:1px solid #000000;border-bottom:1px solid #000000;}"));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(0);
    verticalLayout->addWidget(frame);
    auto* verticalLayout3 = new QVBoxLayout(frame);
    verticalLayout3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout3->setSpacing(0);
    verticalLayout3->setContentsMargins(0, 0, 0, 0);
    m_mainLayout = new QVBoxLayout;
    m_mainLayout->setObjectName(QStringLiteral("mainlayout"));
    m_mainLayout->setSpacing(0);
    // Nesting the layout here is what lets buildContent find the frame through
    // m_mainLayout->parentWidget().
    verticalLayout3->addLayout(m_mainLayout);
}

void PlayPageWidget::buildContent()
{
    setStyleSheet(QStringLiteral("QSplitter{background:rgb(60,61,65);}"
                                 "QSplitter::handle{height:5px;background:black;}"));

    // The one place the output and edit canvases of the show are made.
    VCanvasManager::instance()->createStartCanvases();
    // Looked up after createStartCanvases, which makes it; the program editor is created on this
    // canvas.
    VCanvasItem* output = VCanvasManager::instance()->canvasByName(QStringLiteral("OutputCanvas"));

    // The splitters come first and every panel is made inside the splitter it
    // lives in: a panel moved into another parent afterwards would have its
    // whole widget tree styled a second time under the splitters' style sheets.
    auto* mainFrame = m_mainLayout->parentWidget();
    m_splitter2 = new QSplitter(Qt::Vertical, mainFrame);
    m_splitter2->setObjectName(QStringLiteral("Splitter2"));
    m_splitter2->setStyleSheet(QStringLiteral("QSplitter{height:5px;background:rgb(33,37,46);}"
                                              "QSplitter::handle{height:5px;background:black;}"));
    m_splitter1 = new QSplitter(Qt::Horizontal, m_splitter2);
    m_splitter1->setObjectName(QStringLiteral("Splitter1"));

    VPlayPageServices& s = services();
    // An unset hook and a hook that returns null end the same way, in an empty frame. The four
    // panel members are therefore set once this method is done, and later code uses them without a
    // check.
    m_quickSettings = s.createQuickSettings ? s.createQuickSettings(m_splitter1) : nullptr;
    if (!m_quickSettings)
        m_quickSettings = emptyPanel("quickSettingsFrame", "the quick settings of a program file", m_splitter1);
    // A fixed width keeps the splitter handle from resizing this pane; applyDefaultSizes sets the
    // same width again.
    m_quickSettings->setFixedWidth(kQuickSettingsWidth);

    m_programEditor = s.createProgramEditor ? s.createProgramEditor(m_splitter1, output) : nullptr;
    if (m_programEditor) {
        if (s.setRemoteControlEditor)
            s.setRemoteControlEditor(m_programEditor);
        else
            noteUnset("the remote-control server's program editor");
    } else {
        m_programEditor = emptyPanel("programEditFrame", "the program editor", m_splitter1);
    }

    m_prePlanGroups = s.createPrePlanGroupList ? s.createPrePlanGroupList(m_splitter1) : nullptr;
    if (!m_prePlanGroups)
        m_prePlanGroups = emptyPanel("prePlanGroupFrame", "the preplan-group list", m_splitter1);

    // The panels were appended as they were made; these put them in their order.
    m_splitter1->addWidget(m_prePlanGroups);
    m_splitter1->addWidget(m_programEditor);
    m_splitter1->addWidget(m_quickSettings);
    // With opaque resizing off, the panels are laid out again when the handle is released, not at
    // each step of the drag.
    m_splitter1->setOpaqueResize(false);
    m_splitter1->setChildrenCollapsible(false);
    m_splitter1->setCollapsible(2, false);

    m_mediaLibrary = s.createMediaLibrary ? s.createMediaLibrary(m_splitter2, VMediaLibraryPanelSetup()) : nullptr;
    if (!m_mediaLibrary)
        m_mediaLibrary = emptyPanel("mediaLibFrame", "the media library", m_splitter2);
    m_mediaLibrary->setMinimumWidth(240);

    // Adding a widget the splitter already holds moves it to the end, so these two calls fix the
    // order: the panel row on top, the library below. The two heights in applyDefaultSizes and in
    // the layout text rely on it.
    m_splitter2->addWidget(m_splitter1);
    m_splitter2->addWidget(m_mediaLibrary);
    m_splitter2->setOpaqueResize(false);
    m_splitter2->setChildrenCollapsible(false);
    m_splitter2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_mainLayout->addWidget(m_splitter2);

    // Both functions are set at the end of the build and are empty before that, so calling
    // restoreLayout or layoutText earlier would throw. A stored text that does not start with "M7"
    // is passed over for the default sizes.
    m_restoreLayout = [this] {
        const QString text = VConfiger::instance()->getString(QStringLiteral("WindowLayout"));
        if (!text.isEmpty() && text.startsWith(QLatin1String("M7")))
            applyLayoutText(text);
        else
            applyDefaultSizes();
    };
    // With panes of 400, 900 and 390 in the row and heights of 600 and 250, this gives
    // "M7:Splitter1_400_900_390;Splitter2_600_250;". The splitters' object names must not contain
    // ':', ';' or '_', because applyLayoutText splits on those.
    m_layoutText = [this] {
        QString text = QStringLiteral("M7:");
        for (QSplitter* splitter : {m_splitter1, m_splitter2}) {
            text += splitter->objectName() + QLatin1Char('_');
            QStringList sizes;
            for (int size : splitter->sizes())
                sizes << QString::number(size);
            text += sizes.join(QLatin1Char('_')) + QLatin1Char(';');
        }
        return text;
    };
}

QString PlayPageWidget::layoutText() const
{
    return m_layoutText();
}

// The page does not call this itself; whoever owns it has to do so while the splitters still have
// the sizes to keep.
void PlayPageWidget::saveLayout()
{
    VConfiger::instance()->setValue(QStringLiteral("WindowLayout"), layoutText());
}

void PlayPageWidget::restoreLayout()
{
    m_restoreLayout();
}

bool PlayPageWidget::applyLayoutText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return false;
    // From "M7:Splitter1_350_1130_390;" the part after the colon gives one entry, whose first
    // field is the splitter name and whose other fields, 350, 1130 and 390, are the pane sizes.
    // The prefix is not checked here but in m_restoreLayout.
    for (const QString& entry : parts.at(1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QStringList fields = entry.split(QLatin1Char('_'));
        // takeFirst is sure to find a field, since empty entries were skipped and splitting gives
        // at least one. An unknown name is passed over and the remaining entries still apply, so
        // the result is true even if none matched.
        auto* splitter = findChild<QSplitter*>(fields.takeFirst());
        if (!splitter)
            continue;
        QList<int> sizes;
        for (const QString& field : fields)
            sizes << field.toInt();  // an unreadable field reads as 0
        splitter->setSizes(sizes);
    }
    return true;
}

void PlayPageWidget::applyDefaultSizes()
{
    const int w = width();
    m_quickSettings->setFixedWidth(kQuickSettingsWidth);
    // 740 is kLeftPaneWidth plus kQuickSettingsWidth, 350 + 390, and has to change with them. The
    // editor gets the rest: a page 1600 wide with a handle of 5 leaves it 1600 - 5 - 740 = 855.
    m_splitter1->setSizes({kLeftPaneWidth, w - m_splitter1->handleWidth() - 740, kQuickSettingsWidth});
    if (const auto& preferred = services().mediaLibraryPreferredHeight) {
        // The library takes the height of three tile rows and the panels above get what is left:
        // 900 high with a preferred height of 300 gives 600 and 300. Without the hook the vertical
        // split stays as it is.
        const int libraryHeight = preferred(m_mediaLibrary, kLibraryRows);
        m_splitter2->setSizes({height() - libraryHeight, libraryHeight});
    } else {
        noteUnset("the media library's preferred height");
    }
}

// The hook is tried a single time per run, even if it is unset then, so it has to be in place
// before the first request. Once the window has been deleted, this returns null.
QWidget* PlayPageWidget::automaticTestTool()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (services().createAutomaticTestTool)
            testToolWindow() = services().createAutomaticTestTool();
        else
            noteUnset("the automatic test tool");
    });
    return testToolWindow().data();
}

bool PlayPageWidget::event(QEvent* event)
{
    // Types below QEvent::User belong to Qt and must reach the base class, or painting, resizing
    // and input would stop. Higher ones are taken as bus messages and end here, so customEvent is
    // not called for them.
    if (int(event->type()) < QEvent::User)
        return QWidget::event(event);
    onBusMessage(event);
    event->accept();
    return true;
}

void PlayPageWidget::onBusMessage(QEvent* event)
{
    VPlayPageServices& s = services();
    switch (int(event->type())) {
    case MsgId::OpenAutomaticTestTool:
        if (!m_projectOpen)
            return;
        if (QWidget* tool = automaticTestTool()) {
            tool->raise();
            // Clears just the minimized flag, so a window that was maximized before comes back
            // maximized.
            tool->setWindowState(tool->windowState() & ~Qt::WindowMinimized);
            tool->activateWindow();
            tool->show();
        }
        return;
    case MsgId::ProjectLoadStarted:  // a project was opened
    case MsgId::ProjectClosing:      // a new project was created
        m_projectOpen = true;
        return;
    case MsgId::ProjectLoadFinished:  // the project was closed
        // The two steps run as a pair, hiding before clearing, and neither runs if one of them is
        // missing. The project counts as closed in both cases.
        if (s.hideUnusedAnalogMonitors && s.clearAnalogMonitors) {
            s.hideUnusedAnalogMonitors();
            s.clearAnalogMonitors();
        } else {
            noteUnset("the display manager's output windows");
        }
        m_projectOpen = false;
        return;
    case MsgId::MonitorAdded:
    case MsgId::MonitorChanged: {
        VMonitorItem* item = monitorOf(event);
        // The four hooks are checked together, although one message uses either the update or the
        // relayout, so a partly filled set does nothing.
        if (!s.monitorContains || !s.isScreenItem || !s.updateAllAnalogMonitor || !s.relayoutAnalogMonitors) {
            noteUnset("the display manager's output windows");
            return;
        }
        if (!item || !s.monitorContains(item))
            return;
        // For a screen item the filter lets through that one monitor and the other windows are
        // left alone; another kind of item causes a relayout of the whole set.
        if (s.isScreenItem(item))
            s.updateAllAnalogMonitor([item](VMonitorItem* other) { return other == item; }, false);
        else
            s.relayoutAnalogMonitors();
        return;
    }
    case MsgId::MonitorRemoved:
        if (!s.releaseAnalogMonitor) {
            noteUnset("the display manager's output windows");
            return;
        }
        if (VMonitorItem* item = monitorOf(event))
            s.releaseAnalogMonitor(item);
        return;
    case MsgId::MonitorsLoaded:
        if (!s.updateAllAnalogMonitor) {
            noteUnset("the display manager's output windows");
            return;
        }
        // This filter lets every monitor through, so the whole set is brought up to date after
        // loading.
        s.updateAllAnalogMonitor([](VMonitorItem*) { return true; }, false);
        return;
    default:
        return;
    }
}

void PlayPageWidget::enterEvent(QEvent* event)
{
    // Child widgets without a cursor of their own take over this arrow.
    if (event->type() == QEvent::Enter)
        setCursor(Qt::ArrowCursor);
    QWidget::enterEvent(event);
}

void PlayPageWidget::showEvent(QShowEvent* event)
{
    // Waits for the first show because the default sizes come from width() and height(). In the
    // constructor the page is 574 wide, and taking away 740 would leave the editor a negative
    // width.
    if (!g_layoutRestored) {
        g_layoutRestored = true;
        restoreLayout();
    }
    QWidget::showEvent(event);
}


// The hooks above, in the hook ledger.
namespace {

// The lambda returns the reference from services(), not a copy, so the ledger works on the hooks
// in use. services() makes its object on first call, which lets this run during static
// initialization. A hook added to VPlayPageServices needs its own line here.
const VHookGroup kShellPlayPageHooks(
    "shell.playPage",
    []() -> decltype(auto) { return PlayPageWidget::services(); },
    OST_HOOK(VPlayPageServices, createQuickSettings),
    OST_HOOK(VPlayPageServices, createProgramEditor),
    OST_HOOK(VPlayPageServices, setRemoteControlEditor),
    OST_HOOK(VPlayPageServices, createPrePlanGroupList),
    OST_HOOK(VPlayPageServices, createMediaLibrary),
    OST_HOOK(VPlayPageServices, mediaLibraryPreferredHeight),
    OST_HOOK(VPlayPageServices, createAutomaticTestTool),
    OST_HOOK(VPlayPageServices, monitorContains),
    OST_HOOK(VPlayPageServices, isScreenItem),
    OST_HOOK(VPlayPageServices, updateAllAnalogMonitor),
    OST_HOOK(VPlayPageServices, relayoutAnalogMonitors),
    OST_HOOK(VPlayPageServices, releaseAnalogMonitor),
    OST_HOOK(VPlayPageServices, hideUnusedAnalogMonitors),
    OST_HOOK(VPlayPageServices, clearAnalogMonitors));

}  // namespace
