/*
 * Implements a tabbed web browser in a dialog frame that can be saved to bytes, restored and kept
 * alive off screen. All constructors go through build, which lays out the toolbar, connects the
 * signals and opens one tab per allowed address. TabWidget reports the current view to changeView;
 * m_view then serves the address line, the accessors, load and render, and is null when no view is
 * current. Addresses from lists, from typing and from callers of load all pass isAllowedAddress
 * before they are opened. fromState and pickPage both end in hideOffscreen, which leaves the
 * browser without a parent.
 */
#include "shell/browser/browser.h"

#include "media/web/webaddress.h"

#include "shell/browser/tabwidget.h"
#include "shell/browser/urllineedit.h"
#include "shell/browser/webview.h"
#include "ui/uilib/toolbutton.h"
#include "ui/windowplacement.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDataStream>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

constexpr QRect kDefaultGeometry(0, 0, 960, 570);
const char* const kDialogImages = ":/dialog/Resources/dialog/";

QString image(const char* name)
{
    return QLatin1String(kDialogImages) + QLatin1String(name);
}

// JavaScript on, plug-ins off, for the engine's global and default-profile settings.
void applyEngineSettings()
{
    for (QWebEngineSettings* settings :
         {QWebEngineSettings::globalSettings(), QWebEngineProfile::defaultProfile()->settings()}) {
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    }
}

// The addresses of the list the browser may open, in order; the others are logged and dropped.
QStringList allowedAddresses(const QStringList& urls)
{
    QStringList kept;
    for (const QString& text : urls) {
        // The test runs on the completed address, so a bare host name passes as http. The text
        // itself is kept unchanged because build compares it with currentUrl.
        if (VBrowser::isAllowedAddress(QUrl::fromUserInput(text)))
            kept << text;
        else
            qWarning().noquote() << "browser: address" << WebAddress::withoutUserInfo(QUrl(text))
                                 << "is not http or https; dropped";
    }
    return kept;
}

// Reads the address list of a saved state; at most VBrowser::kMaxTabs, none when damaged.
QStringList readAddresses(QDataStream& in)
{
    // This is the stream layout of a QStringList, a count followed by the strings, read by hand so
    // that the limit applies before anything is stored. With a count of 40, the first 32 are read
    // and the rest stay unread, which does no harm as the list is the last field.
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return {};
    if (count > quint32(VBrowser::kMaxTabs))
        qWarning() << "browser: saved state names" << count << "tabs; the first" << VBrowser::kMaxTabs << "are kept";
    QStringList urls;
    for (quint32 i = 0; i < count && i < quint32(VBrowser::kMaxTabs); ++i) {
        QString url;
        in >> url;
        if (in.status() != QDataStream::Ok) {
            qWarning() << "browser: saved state is damaged; its addresses are dropped";
            return {};
        }
        urls << url;
    }
    return urls;
}

}  // namespace

QString VBrowser::defaultStartPage()
{
    return QStringLiteral("https://www.bing.com/");
}

bool VBrowser::isAllowedAddress(const QUrl& url)
{
    return WebAddress::isWebAddress(url);
}

VBrowser::VBrowser(const QRect& geometry, bool maximized, const QString& url, QWidget* parent)
    : VFrameDialog(parent)
{
    build(geometry, maximized, {url}, url);
}

VBrowser::VBrowser(const QRect& geometry, bool maximized, const QStringList& urls, const QString& currentUrl,
                   QWidget* parent)
    : VFrameDialog(parent)
{
    build(geometry, maximized, urls, currentUrl);
}

VBrowser::VBrowser(QWidget* parent) : VFrameDialog(parent)
{
    build(kDefaultGeometry, false, {defaultStartPage()}, defaultStartPage());
}

VBrowser::~VBrowser() = default;

VUILIB::VToolButton* VBrowser::makeToolButton(const QString& strip)
{
    auto* button = new VUILIB::VToolButton;
    button->setFixedSize(20, 20);
    // A click on the button leaves the keyboard focus where it was, in the page or the address
    // line.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setImage(strip);
    return button;
}

void VBrowser::buildLayout()
{
    // The toolbar takes the place of the title and button bars.
    for (const char* name : {"header", "buttonGroup"}) {
        if (auto* bar = findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly)) {
            bar->hide();
            bar->setFixedHeight(0);
        }
    }
    setResizeBorder(15);
    setContentMargins(2, 2, 2, 2);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* toolbar = new QWidget(content);
    toolbar->setObjectName(QStringLiteral("browserToolbar"));
    toolbar->setFixedHeight(38);
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    m_back = makeToolButton(image("btn_houtui_dis_nor_hot_pre.png"));
    m_back->setObjectName(QStringLiteral("back"));
    m_forward = makeToolButton(image("btn_qianjin_dis_nor_hot_pre.png"));
    m_forward->setObjectName(QStringLiteral("forward"));
    m_reload = makeToolButton(image("btn_shuaxin2_dis_nor_hot_pre.png"));
    m_reload->setObjectName(QStringLiteral("reload"));
    row->addWidget(m_back);
    row->addWidget(m_forward);
    row->addWidget(m_reload);

    // The frame's own maximise button is reused, so its checked state still belongs to the frame;
    // only its pictures, size and place change.
    if (auto* max = findChild<VUILIB::VToolButton*>(QStringLiteral("max"))) {
        max->setImage(image("btn_websetzuidahua_dis_nor_hot_pre.png"), image("btn_websethuanyuan_dis_nor_hot_pre.png"));
        max->setFixedSize(20, 20);
        row->addWidget(max);
        max->show();
    }

    m_urlLineEdit = new UrlLineEdit(toolbar);
    // The stretch factor gives the address line all the width the fixed-size items leave over.
    row->addWidget(m_urlLineEdit, 1);

    auto* gap = new QLabel(toolbar);
    gap->setFixedWidth(80);
    gap->setStyleSheet(QStringLiteral("background: transparent;"));
    row->addWidget(gap);

    row->addWidget(addButton(Ok));
    row->addWidget(addButton(Cancel));
    setDefaultButton(Ok, true);

    m_tabs = new TabWidget(content);
    column->addWidget(toolbar);
    column->addWidget(m_tabs, 1);
    setContentWidget(content, false);

    // The buttons are connected to the tab widget, not to a view, so they need no reconnecting
    // when the current tab changes.
    connect(m_back, &QAbstractButton::clicked, m_tabs, &TabWidget::back);
    connect(m_forward, &QAbstractButton::clicked, m_tabs, &TabWidget::forward);
    connect(m_reload, &QAbstractButton::clicked, m_tabs, &TabWidget::reload);
}

// The order matters: buildLayout creates the widgets used below, and the signals are connected
// before the first tab is made, so a view change reported while tabs open already reaches
// changeView.
void VBrowser::build(const QRect& geometry, bool maximized, const QStringList& urls, const QString& currentUrl)
{
    buildLayout();
    // The normal geometry is stored apart from the window's size, so a browser opened maximised
    // still saves the smaller rectangle through saveState.
    setSavedGeometry(geometry);
    if (maximized) {
        // Takes the screen at the desktop's top left corner; where no screen covers that point,
        // the primary one serves, and without any screen the given size is used.
        QScreen* screen = QGuiApplication::screenAt(QPoint(1, 1));
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        resize(screen ? screen->geometry().size() : geometry.size());
    } else {
        resize(geometry.size());
    }
    if (auto* max = findChild<VUILIB::VToolButton*>(QStringLiteral("max"))) {
        // Not yet in a window of its own: the toggle must not resize whatever
        // the parent is, nor replace the saved geometry.
        const QSignalBlocker blocker(max);
        max->setChecked(maximized);
    }
    connect(m_tabs, &TabWidget::currentViewChanged, this, &VBrowser::changeView);
    connect(m_urlLineEdit->lineEdit(), &QLineEdit::returnPressed, this, &VBrowser::lineEditReturnPressed);
    applyEngineSettings();

    QStringList addresses = allowedAddresses(urls);
    // The browser starts with at least one tab, even when every given address was dropped.
    if (addresses.isEmpty())
        addresses << defaultStartPage();
    int current = -1;
    for (const QString& address : qAsConst(addresses)) {
        WebView* view = m_tabs->createTab();
        const QUrl url = QUrl::fromUserInput(address);
        // The requested address is kept with the tab, so saveState can still name the page while
        // the view has no address of its own.
        m_tabs->tabBar()->setTabData(m_tabs->indexOf(view), url);
        view->load(url);
        // The texts are compared as they stand, so a trailing slash is enough to miss. Of
        // duplicates the first wins, as current is set only once.
        if (current == -1 && address == currentUrl)
            current = m_tabs->indexOf(view);
    }
    if (current != -1)
        m_tabs->setCurrentIndex(current);
}

// Writes version, maximised flag, normal geometry and address list. fromState reads them in this
// order, so a change here needs the same change there. The current tab is not part of the state:
// callers pass its address to fromState separately.
QByteArray VBrowser::saveState() const
{
    QStringList addresses;
    for (int i = 0; i < m_tabs->count(); ++i) {
        QUrl url;
        if (WebView* view = m_tabs->webView(i))
            url = view->url();
        if (url.isEmpty())
            url = m_tabs->tabBar()->tabData(i).toUrl();
        // User names, passwords and tokens in the address stay in this process.
        addresses << WebAddress::withoutUserInfo(url);
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << "1.2" << isMaximizeChecked() << savedGeometry() << addresses;
    return bytes;
}

VBrowser* VBrowser::fromState(const QByteArray& state, const QString& currentUrl)
{
    VBrowser* browser = nullptr;
    if (state.size() > kMaxStateSize)
        qWarning() << "browser: saved state of" << state.size() << "bytes is too large; the default browser opens";
    if (state.isEmpty() || state.size() == 9 || state.size() > kMaxStateSize) {
        browser = new VBrowser;
    } else {
        QDataStream in(state);
        QString version;
        bool maximized = false;
        QRect geometry;
        in >> version >> maximized >> geometry;
        // For this version only the geometry and the flag are taken from the state; the single
        // address is the caller's currentUrl. Any other version is read on as an address list.
        if (version == QLatin1String("1.1")) {
            browser = new VBrowser(geometry, maximized, currentUrl);
        } else {
            const QStringList urls = allowedAddresses(readAddresses(in));
            // An empty list means nothing usable was left, and the saved geometry is then dropped
            // as well.
            browser = urls.isEmpty() ? new VBrowser : new VBrowser(geometry, maximized, urls, currentUrl);
        }
    }
    hideOffscreen(browser);
    return browser;
}

// The parent owns the browser only while the dialog runs. hideOffscreen removes that parent, so a
// browser returned from here must be deleted by whoever receives it.
VBrowser* VBrowser::pickPage(QWidget* parent)
{
    auto* browser = new VBrowser(parent);
    if (browser->exec(parent) == Cancel) {
        browser->deleteLater();
        return nullptr;
    }
    hideOffscreen(browser);
    return browser;
}

void VBrowser::hideOffscreen(VBrowser* browser)
{
    if (!browser)
        return;
    browser->setProperty("offscreen", true);
    browser->setProperty(VWindowPlacement::kOwnPlace, true);
    // A tool window has no task-bar entry and does not keep the program
    // running. Window managers pull a managed window that lies off screen
    // back into view, so this one is never handed to them: the flags are set
    // before the window is first mapped.
    browser->setParent(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    browser->setAttribute(Qt::WA_ShowWithoutActivating);
    // setParent has hidden the window, so it must be shown again. Moving it first keeps it from
    // appearing on a screen, and showNormal drops a maximised state that would give it another
    // place.
    browser->move(-32768, -32768);
    browser->showNormal();
}

// Works only as a slot of a QLineEdit's signal: called directly, it finds no sender and does
// nothing.
void VBrowser::lineEditReturnPressed()
{
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (!edit)
        return;
    // Completes what was typed, so a host name without a scheme becomes an http address before the
    // check.
    const QUrl url = QUrl::fromUserInput(edit->text());
    if (!isAllowedAddress(url)) {
        qWarning().noquote() << "browser: typed address with scheme" << url.scheme() << "refused";
        QToolTip::showText(m_urlLineEdit->mapToGlobal(QPoint(0, m_urlLineEdit->height())),
                           tr("只能打开 http 或 https 网址"), m_urlLineEdit);
        return;
    }
    load(url);
}

// Adds a newly visited address to the completion list. Invalid and already listed addresses return
// early, which keeps the order of first visit and saves rebuilding the completer.
void VBrowser::vebViewChanged(const QUrl& url)
{
    if (!url.isValid() || m_visitedUrls.contains(url.toString()))
        return;
    m_visitedUrls << url.toString();
    // A completer built from a string list works on its own copy, so a longer list needs a new
    // one.
    auto* completer = new QCompleter(m_visitedUrls, this);
    completer->setFilterMode(Qt::MatchContains);
    if (auto* list = qobject_cast<QListView*>(completer->popup()))
        list->setUniformItemSizes(true);
    m_urlLineEdit->lineEdit()->setCompleter(completer);
    // The old completer belongs to the browser, so setCompleter does not delete it. It goes only
    // after its successor is installed, and the line edit never refers to a deleted one.
    if (m_completer)
        m_completer->deleteLater();
    m_completer = completer;
}

void VBrowser::changeView(WebView* view)
{
    // Dropping the saved handles removes just the links to the previous view, without touching
    // that view or the browser's other connections. Otherwise background tabs would go on
    // reporting their loads and icons as the browser's own.
    for (const QMetaObject::Connection& c : qAsConst(m_viewConnections))
        disconnect(c);
    m_viewConnections.clear();
    m_view = view;
    m_urlLineEdit->setWebView(view);
    // With no view the address line has been detached too, and the accessors below return empty
    // values.
    if (!view)
        return;
    m_viewConnections << connect(view, &QWebEngineView::urlChanged, this, &VBrowser::vebViewChanged)
                      << connect(view, &QWebEngineView::loadFinished, this, &VBrowser::loadFinished)
                      << connect(view, &QWebEngineView::iconChanged, this, &VBrowser::iconChanged);
}

QUrl VBrowser::url() const
{
    return m_view ? m_view->url() : QUrl();
}

QString VBrowser::title() const
{
    return m_view ? m_view->title() : QString();
}

QIcon VBrowser::icon() const
{
    return m_view ? m_view->icon() : QIcon();
}

QSize VBrowser::viewSize() const
{
    return m_view ? m_view->size() : QSize();
}

void VBrowser::load(const QUrl& url)
{
    // Checked here as well because callers can reach load without going through the address line.
    // A refused address leaves the current page as it is.
    if (!isAllowedAddress(url)) {
        qWarning().noquote() << "browser: address with scheme" << url.scheme() << "refused";
        return;
    }
    if (m_view)
        m_view->load(url);
}

void VBrowser::render(QPaintDevice* device)
{
    // The empty region means the whole view, drawn from the device's origin at the size viewSize
    // reports. Without a view the device is left unpainted.
    if (m_view)
        m_view->render(device, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
}
