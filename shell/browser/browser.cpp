#include "shell/browser/browser.h"

#include <QDataStream>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {
constexpr QRect kDefaultGeometry(0, 0, 960, 570);
}

QString VBrowser::defaultStartPage()
{
    return QStringLiteral("http://www.bing.com/");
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

void VBrowser::build(const QRect& geometry, bool maximized, const QStringList& urls, const QString& currentUrl)
{
    // Stand-in until the tabbed browser lands: one view on the current address.
    Q_UNUSED(maximized);
    setSavedGeometry(geometry);
    resize(geometry.size());
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QWebEngineView(content);
    layout->addWidget(m_view);
    setContentWidget(content, false);
    connect(m_view, &QWebEngineView::loadFinished, this, &VBrowser::loadFinished);
    connect(m_view, &QWebEngineView::iconChanged, this, &VBrowser::iconChanged);
    const QString url = urls.contains(currentUrl) ? currentUrl : (urls.isEmpty() ? QString() : urls.last());
    if (!url.isEmpty())
        m_view->load(QUrl::fromUserInput(url));
}

QByteArray VBrowser::saveState() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << "1.2" << isMaximizeChecked() << savedGeometry() << QStringList{url().toString()};
    return bytes;
}

VBrowser* VBrowser::fromState(const QByteArray& state, const QString& currentUrl)
{
    VBrowser* browser = nullptr;
    if (state.isEmpty() || state.size() == 9) {
        browser = new VBrowser;
    } else {
        QDataStream in(state);
        QString version;
        bool maximized = false;
        QRect geometry;
        in >> version >> maximized >> geometry;
        if (version == QLatin1String("1.1")) {
            browser = new VBrowser(geometry, maximized, currentUrl);
        } else {
            QStringList urls;
            in >> urls;
            if (in.status() != QDataStream::Ok)
                urls.clear();
            browser = new VBrowser(geometry, maximized, urls, currentUrl);
        }
    }
    hideOffscreen(browser);
    return browser;
}

void VBrowser::hideOffscreen(VBrowser* browser)
{
    if (!browser)
        return;
    browser->setParent(nullptr);
    browser->move(-32768, -32768);
    browser->showWindow();
    browser->setAttribute(Qt::WA_ShowWithoutActivating);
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
    if (m_view)
        m_view->load(url);
}

void VBrowser::render(QPaintDevice* device)
{
    if (m_view)
        m_view->render(device, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
}
