// Preplans bind their own shortcuts through the program's shortcut manager,
// on the main window.
#include "media/preplanmediaitem.h"
#include "ui/shortcutmanager.h"

#include <QKeySequence>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

TEST(PrePlanWiring, OwnShortcutIsBoundOnTheMainWindowAndATakenKeyIsRefused)
{
    QWidget window;
    VShortCutManager* shortcuts = VShortCutManager::instance();
    shortcuts->setMainWidget(&window);
    {
        auto a = std::make_shared<VPrePlanMediaItem>("{6d0f3d52-1c1b-4a57-9d0e-3a3c1f0b7a01}", "a",
                                                     QList<VProgramItem*>{}, 0, false);
        auto b = std::make_shared<VPrePlanMediaItem>("{6d0f3d52-1c1b-4a57-9d0e-3a3c1f0b7a02}", "b",
                                                     QList<VProgramItem*>{}, 0, false);
        ASSERT_TRUE(a->setShortcut("Ctrl+Shift+F11", false));
        EXPECT_TRUE(shortcuts->containsKey(QKeySequence("Ctrl+Shift+F11")));
        // The manager knows the key is taken: the second preplan does not get it.
        EXPECT_FALSE(b->setShortcut("Ctrl+Shift+F11", false));
        EXPECT_TRUE(b->shortcut().isEmpty());
        // Clearing the key lets it go on the main window too.
        EXPECT_TRUE(a->setShortcut(QString(), false));
        EXPECT_FALSE(shortcuts->containsKey(QKeySequence("Ctrl+Shift+F11")));
    }
    shortcuts->setMainWidget(nullptr);
}
