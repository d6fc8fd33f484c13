// A menu popped up on the X server: the operator picks an item with the
// keyboard, and the menu's look is saved as a screenshot.
#include "guitestkit.h"
#include "menutable.h"

#include "ui/menumanager.h"

#include <QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

TEST(MenuPopup, ThePickedItemReachesTheTriggeredCallback)
{
    std::vector<int> chosen;
    const MenuCallback all = [](int) { return true; };
    std::unique_ptr<VDynamicMenu> menu(VMenuManager::instance()->createAppMenu(
        nullptr, [](int id) { return id != 261; }, all, [](int id) { return id == 2083; },
        [&chosen](int id) { chosen.push_back(id); return true; }, VMenuManager::SettingsMenu));
    QImage shot;
    QTimer::singleShot(0, [&shot] {
        QWidget* popup = nullptr;
        for (int i = 0; i < 200 && !(popup = QApplication::activePopupWidget()); ++i)
            QTest::qWait(10);
        ASSERT_NE(popup, nullptr);
        (void)QTest::qWaitForWindowExposed(popup);
        QTest::qWait(50);
        shot = popup->grab().toImage();
        shot.save(UiTest::screenshotPath("settings_menu.png"));
        QTest::keyClick(popup, Qt::Key_Down);  // 2081
        QTest::keyClick(popup, Qt::Key_Down);  // 268
        QTest::keyClick(popup, Qt::Key_Return);
    });
    menu->popup(QPoint(100, 100));
    EXPECT_EQ(chosen, std::vector<int>{268});
    EXPECT_FALSE(shot.isNull());
}

}  // namespace
