#pragma once

// The embedded browser's tabs: one WebView with its WebPage per tab, all on
// the engine's default profile.
#include <QTabWidget>
#include <QWebEnginePage>

class QWebEngineProfile;
class WebView;

class TabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit TabWidget(QWidget* parent = nullptr);

    WebView* webView(int index) const;
    WebView* currentWebView() const;
    QWebEngineProfile* profile() const { return m_profile; }

signals:
    void currentViewChanged(WebView* view);
    // Repeated from the current tab's view only.
    void titleChanged(const QString& title);
    void urlChanged(const QUrl& url);
    void loadProgress(int progress);
    void linkHovered(const QString& link);
    void favIconChanged(const QIcon& icon);
    void webActionEnabledChanged(QWebEnginePage::WebAction action, bool enabled);

public slots:
    WebView* createTab();
    WebView* createBackgroundTab();
    void closeTab(int index);
    void back();
    void forward();
    void reload();
    void reloadAllTabs();

private slots:
    void handleCurrentChanged(int index);
    void handleContextMenuRequested(const QPoint& pos);

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    // A double click in the tab row beside the tabs opens a new tab.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    WebView* makeView();
    void setupView(WebView* view);
    bool isCurrent(const WebView* view) const;
    void cloneTab(int index);
    void closeOtherTabs(int index);
    void reloadTab(int index);

    QWebEngineProfile* m_profile = nullptr;
};
