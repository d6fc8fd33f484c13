#pragma once
// What the browser tests share: a page server of their own, the program's
// look for the duration of a case, browsers that are deleted after the case,
// and waits on the real engine with generous deadlines.

#include "tests/shell/browser/support/enginewait.h"
#include "tests/shell/browser/support/pageserver.h"
#include "shell/browser/browser.h"
#include "shell/browser/tabwidget.h"
#include "shell/browser/urllineedit.h"
#include "shell/browser/webview.h"
#include "ui/programlook.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace BrowserTest {

constexpr int kLoadDeadline = 30000;

const QColor kRed(0xd0, 0x20, 0x20);
const QColor kBlue(0x20, 0x40, 0xd0);
const QColor kGreen(0x20, 0xa0, 0x40);
const QColor kYellow(0xe0, 0xc0, 0x20);

// Whether the view shows the page titled title, loaded to the end.
inline bool waitLoaded(WebView* view, const QString& title)
{
    return view && waitUntil([&] { return view && view->title() == title && view->loadProgress() == 100; },
                                   kLoadDeadline);
}

inline bool near(QRgb pixel, const QColor& colour)
{
    return qAbs(qRed(pixel) - colour.red()) < 12 && qAbs(qGreen(pixel) - colour.green()) < 12 &&
           qAbs(qBlue(pixel) - colour.blue()) < 12;
}

// Whether the picture shows top above bottom: one pixel from each half, away from the text.
inline bool showsHalves(const QImage& picture, const QColor& top, const QColor& bottom)
{
    if (picture.isNull())
        return false;
    const int x = picture.width() * 3 / 4;
    return near(picture.pixel(x, picture.height() / 4), top) && near(picture.pixel(x, picture.height() * 3 / 4), bottom);
}

// The current view rendered as the web-page item renders it, once it shows the halves.
inline bool waitRendered(VBrowser* browser, const QColor& top, const QColor& bottom, QImage* out = nullptr)
{
    QImage picture;
    const bool ok = waitUntil(
        [&] {
            if (!browser->viewSize().isValid() || browser->viewSize().isEmpty())
                return false;
            picture = QImage(browser->viewSize(), QImage::Format_ARGB32);
            picture.fill(Qt::black);
            browser->render(&picture);
            return showsHalves(picture, top, bottom);
        },
        kLoadDeadline);
    if (out)
        *out = picture;
    return ok;
}

// What a person sees of the widget on the X screen.
inline QImage onScreen(QWidget* widget)
{
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    return widget->screen()->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height()).toImage();
}

inline QString screenshotPath(const QString& name)
{
    return QDir(QStringLiteral(OST_SCREENSHOT_DIR)).filePath(name);
}

class Fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        m_sheetBefore = qApp->styleSheet();
        installProgramLook(qApp);
    }
    void TearDown() override
    {
        for (const QPointer<QWidget>& widget : qAsConst(m_owned))
            delete widget.data();
        m_owned.clear();
        qApp->setStyleSheet(m_sheetBefore);
    }

    template <class Widget> Widget* keep(Widget* widget)
    {
        m_owned << widget;
        return widget;
    }

    // A browser showing the pages in tabs, as a plain window on the screen.
    VBrowser* shownBrowser(const QStringList& urls, const QString& current, const QRect& geometry = {0, 0, 900, 560})
    {
        auto* browser = keep(new VBrowser(geometry, false, urls, current));
        browser->move(40, 40);
        browser->showWindow();
        return browser;
    }

    PageServer server;

private:
    QString m_sheetBefore;
    QList<QPointer<QWidget>> m_owned;
};

}  // namespace BrowserTest
