#pragma once
// What the web-page tests share: the program's start-up wiring once per
// process (the library's hooks and the embedded browser), pages served on the
// loopback interface, off-screen browsers on them, and waits on the real web
// engine with generous deadlines.

#include "core/globalinitializer.h"
#include "core/invoker.h"
#include "media/mediamanager.h"
#include "media/web/browsermediaitem.h"
#include "shell/startup.h"
#include "tests/shell/browser/dialog/browserfixture.h"
#include "floorregistrations.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace WebPageTest {

using BrowserTest::kBlue;
using BrowserTest::kLoadDeadline;
using BrowserTest::kRed;
using BrowserTest::kYellow;

class StartUp final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        installLinkedFloors();
        connectWebBrowser();
    }
};
inline const auto* const g_startUp = ::testing::AddGlobalTestEnvironment(new StartUp);

// Runs the queued work and the deletions it asked for.
inline void drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

inline bool waitFor(const std::function<bool()>& done, int ms = kLoadDeadline)
{
    return BrowserTest::waitUntil(done, ms);
}

// A browser on the pages, hidden off screen as a web page keeps it.
inline VBrowser* offscreenBrowser(const QStringList& urls, const QString& current)
{
    auto* browser = new VBrowser(QRect(0, 0, 640, 420), false, urls, current);
    VBrowser::hideOffscreen(browser);
    return browser;
}

inline VBrowser* browserOf(const VBrowserMediaItem* item)
{
    return item ? dynamic_cast<VBrowser*>(item->browser()) : nullptr;
}

// The library's media group (the default groups made when missing).
inline VMediaGroup* libraryGroup()
{
    VMediaManager* media = VMediaManager::instance();
    if (!media->getMediaGroup(1))
        media->createDefaultGroups();
    return media->getMediaGroup(1);
}

class Fixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }
    void TearDown() override
    {
        VMediaManager::instance()->clear();
        drain();
    }

    QString page(const QString& title, const QColor& top = kRed, const QColor& bottom = kBlue) const
    {
        return server.page(title, top, bottom);
    }

    PageServer server;
};

}  // namespace WebPageTest
