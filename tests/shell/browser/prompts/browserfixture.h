#pragma once
// A browser window for the page and view tests: a top-level window holding
// the tab widget with one tab, shown on the test X server in the program's
// look, optionally marked as hidden off screen the way the browser marks
// itself. Helpers wait for the engine with generous deadlines and watch for
// any modal window.

#include "tests/shell/browser/support/enginewait.h"
#include "tests/shell/browser/support/pageserver.h"
#include "shell/browser/tabwidget.h"
#include "shell/browser/webpage.h"
#include "shell/browser/webview.h"
#include "ui/guitestkit.h"

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Runs the events until the condition holds or the generous deadline passed.
inline bool waitFor(const std::function<bool()>& condition)
{
    return BrowserTest::waitUntil(condition, 20000);
}

class BrowserFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        look = std::make_unique<UiTest::ProgramLookScope>();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        tabs = new TabWidget(window.get());
        layout->addWidget(tabs);
        window->resize(800, 560);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        view = tabs->createTab();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        window.reset();
        // Let the engine let go of the deleted pages before the next case.
        QTest::qWait(0);
        look.reset();
    }

    void markOffscreen() { window->setProperty("offscreen", true); }

    // Loads the address and waits for the load to end; returns its success.
    static bool load(WebView* target, const QUrl& url)
    {
        QSignalSpy finished(target, &QWebEngineView::loadFinished);
        target->load(url);
        if (!waitFor([&] { return !finished.isEmpty(); }))
            return false;
        return finished.last().at(0).toBool();
    }
    static bool titleBecomes(WebView* target, const QString& title)
    {
        return waitFor([&] { return target->title() == title; });
    }

    std::unique_ptr<QWidget> window;
    TabWidget* tabs = nullptr;
    WebView* view = nullptr;
    std::unique_ptr<UiTest::ProgramLookScope> look;
};

// Notes every modal window that comes up while it lives and closes it, so a
// prompt that must not appear shows up as a failure instead of a hang.
class ModalWatch
{
public:
    ModalWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                seen << modal->windowTitle();
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        m_timer.start(10);
    }
    QStringList seen;

private:
    QTimer m_timer;
};
