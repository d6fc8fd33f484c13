#pragma once

// A browser tab's view: keeps the load state that picks the tab's icon,
// opens new windows as tabs and offers a reload when the page's render
// process ends.
#include <QIcon>
#include <QWebEnginePage>
#include <QWebEngineView>

class TabWidget;
class WebPage;

class WebView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit WebView(TabWidget* tabs);

    void setPage(WebPage* page);
    QIcon favIcon() const;
    // 100 at first and after a good load, 0 when a load starts, -1 after a failed one.
    int loadProgress() const { return m_loadProgress; }

signals:
    void favIconChanged(const QIcon& icon);
    void webActionEnabledChanged(QWebEnginePage::WebAction action, bool enabled);

protected:
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private slots:
    void handleRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);

private:
    TabWidget* m_tabs = nullptr;
    int m_loadProgress = 100;
};
