// The display mapping editor as the operator reaches it: the program edit
// panel's screen-manager button opens it (through the start-up wiring), the
// operator adds a screen, splits a port, moves and resizes rects with the mouse
// and with the fields, and applies; the display model then holds the edits and
// every change went out as a monitor command. Cancel changes nothing. The
// editor with the engine's picture of both canvases is saved as a screenshot.
#include "panels/monitoredit/monitoreditwidget.h"
#include "panels/programeditwidget.h"

#include "commands/monitorcommands.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "display/addmonitordialog.h"
#include "display/monitoritem.h"
#include "display/monitorlabel.h"
#include "display/monitormanager.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/videoplayerloader.h"
#include "tests/commands/enginehelpers.h"
#include "tests/panels/editordialog.h"
#include "tests/keepservices.h"
#include "ui/dialogkeys.h"
#include "ui/dynamicmenu.h"
#include "ui/framedialog.h"
#include "renderedit/rendereditwidget.h"
#include "ui/uilib/toolbutton.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using namespace editordialog;
using Row = st_MonitorEditItem;

// Names the two canvases whose engine picture goes into the image; the qualified call reaches the
// shared helper of the same name.
QImage screenshot(VMonitorEditWidget* editor, VEngineApi* api)
{
    return editordialog::screenshot(editor, {editor->mappingSurface(), editor->layoutSurface()}, api);
}

// Prints the corners in the order left top, right top, left bottom, right bottom, for the failure
// messages.
QString text(const PointRect& q)
{
    return QStringLiteral("(%1,%2)(%3,%4)(%5,%6)(%7,%8)")
        .arg(q.ltx).arg(q.lty).arg(q.rtx).arg(q.rty).arg(q.lbx).arg(q.lby).arg(q.rbx).arg(q.rby);
}

// Compares corner by corner rather than by position and size, so a rect that is turned or has
// swapped corners does not pass. Each coordinate may differ by up to the tolerance.
bool near(const PointRect& a, const PointRect& b, double tolerance = 0.5)
{
    const double da[] = {a.ltx, a.lty, a.rtx, a.rty, a.lbx, a.lby, a.rbx, a.rby};
    const double db[] = {b.ltx, b.lty, b.rtx, b.rty, b.lbx, b.lby, b.rbx, b.rby};
    for (int i = 0; i < 8; ++i)
        if (std::abs(da[i] - db[i]) > tolerance)
            return false;
    return true;
}

// What an operator sees of one port or screen in the model.
struct Saved
{
    QString guid, name;
    PointRect map, position;
    float width = 0, height = 0, angle = 0;
    bool closed = false;
    int bound = -1;
    // Exact on purpose, floats included: it serves to show that the model was left alone, and
    // there a rounding difference would already be a change.
    bool operator==(const Saved& o) const
    {
        return guid == o.guid && name == o.name && map == o.map && position == o.position && width == o.width &&
               height == o.height && angle == o.angle && closed == o.closed && bound == o.bound;
    }
};

// Takes the ports first and then the screens, each in the manager's order, so a changed order
// makes two states unequal as well.
QList<Saved> modelState()
{
    QList<Saved> out;
    VMonitorManager* manager = VMonitorManager::instance();
    auto add = [&out](VMonitorItem* item) {
        const st_MonitorInfoStru& i = item->getInfo();
        out << Saved{item->guid(), i.name, i.posInSrceenMangeDlg, i.position, i.width, i.height, i.angle,
                     i.bClosed, i.iBindPort};
    };
    for (const auto& port : manager->getMonitors())
        add(port.get());
    for (const auto& screen : manager->screens())
        add(screen.get());
    return out;
}

// Gives null when the row's widget is not a monitor label.
VMonitorLabel* labelOf(QListWidget* list, int row)
{
    return qobject_cast<VMonitorLabel*>(list->itemWidget(list->item(row)));
}

// A deleted row that the model still knows stays among the items until it is applied, so it is
// passed over here and its name counts as free.
Row* rowNamed(VMonitorEditWidget* editor, const QString& name)
{
    for (const auto& [id, row] : editor->items())
        if (row->name == name && row->state != Row::Removed)
            return row.get();
    return nullptr;
}

// Writes a submenu entry as "parent/child", for example 分屏/2x2. A hidden parent is skipped
// together with its whole submenu.
QStringList visibleEntries(QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions()) {
        if (!action->isVisible())
            continue;
        out << action->text();
        if (action->menu())
            for (const QString& sub : visibleEntries(action->menu()))
                out << action->text() + QStringLiteral("/") + sub;
    }
    return out;
}

class MonitorEditTest : public EditorPanelTest
{
protected:
    void SetUp() override { setUpPanel(false, QStringLiteral("MonitorEditTestCanvas")); }
    void TearDown() override { tearDownPanel(); }

    // Opens the editor with the panel's button and runs the steps on it while
    // the dialog runs.
    void runEditor(const std::function<void(VMonitorEditWidget*)>& steps)
    {
        // Returns only when the dialog has closed, so the steps must end by pressing Ok or Cancel.
        // A failed ASSERT inside them leaves the lambda, not the test, and the checks after the
        // call still run.
        runPage<VMonitorEditWidget>(editButton(), steps);
    }

    static void press(VMonitorEditWidget* editor, int code) { editordialog::press(editor, code); }
};

}  // namespace

TEST_F(MonitorEditTest, TheOperatorsEditsReachTheDisplayModelOnApplyAndOk)
{
    ASSERT_NE(m_api, nullptr);
    // Kept for the end, to show that the edits reached this same port and did not replace it with
    // a new one.
    const QString portGuid = VMonitorManager::instance()->getMonitors().first()->guid();
    // Filled in while the dialog runs and compared with the model after it has closed, hence
    // declared outside the steps.
    PointRect movedTile, resizedTile, portQuad;
    runEditor([&](VMonitorEditWidget* editor) {
        VRenderEditWidget* map = editor->mappingSurface();
        ASSERT_EQ(editor->portList()->count(), 1);
        ASSERT_EQ(editor->screenList()->count(), 0);

        // A new screen covers the port that has none.
        QTest::mouseClick(editor->addScreenButton(), Qt::LeftButton);
        ASSERT_EQ(editor->screenList()->count(), 1);
        Row* first = rowNamed(editor, QStringLiteral("屏幕1"));
        ASSERT_NE(first, nullptr);
        // axisQuad takes x, y, width and height, so the new screen must lie at the origin and be
        // 1920 x 1080 in size.
        EXPECT_TRUE(near(first->mapRect->destRect(), axisQuad(0, 0, 1920, 1080)))
            << text(first->mapRect->destRect()).toStdString();
        EXPECT_EQ(editor->current(), first);

        // The port's label makes it current; its menu offers the split only.
        QTest::mouseClick(labelOf(editor->portList(), 0), Qt::LeftButton);
        Row* port = rowNamed(editor, QStringLiteral("显示口1"));
        ASSERT_EQ(editor->current(), port);
        EXPECT_FALSE(editor->outputRow()->isHidden());
        EXPECT_TRUE(editor->nameEdit()->isReadOnly());
        {
            std::unique_ptr<QMenu> menu(editor->createEditMenu());
            // The menu is not opened here, so its entries are brought up to date by hand before
            // their visibility is read.
            if (auto* dynamic = qobject_cast<VDynamicMenu*>(menu.get()))
                dynamic->refreshStates();
            const QStringList entries = visibleEntries(menu.get());
            EXPECT_TRUE(entries.contains(QStringLiteral("分屏/2x2"))) << entries.join(' ').toStdString();
            EXPECT_FALSE(entries.contains(QStringLiteral("复制")));
            EXPECT_FALSE(entries.contains(QStringLiteral("删除")));
        }
        // The chosen entry arrives on the bus as the menu posts it.
        VMsgEngine::instance()->postAny(MsgId::UiActionTriggered, 1285, true);
        // The split works on the current item, the port, and adds 2 x 2 screens to the one already
        // there, which makes 5. The message is not handled at once, so the test waits for the
        // count.
        ASSERT_TRUE(enginetest::waitFor([&] { return editor->screenList()->count() == 5; }, 30000));
        const QStringList tiles{"屏幕2", "屏幕3", "屏幕4", "屏幕5"};
        for (int i = 0; i < 4; ++i) {
            Row* tile = rowNamed(editor, tiles[i]);
            ASSERT_NE(tile, nullptr) << tiles[i].toStdString();
            // The tiles run row by row: i = 1 lies at (960, 0), i = 2 at (0, 540) and i = 3 at
            // (960, 540). Their names start at 屏幕2 because 屏幕1 is taken.
            EXPECT_TRUE(near(tile->mapRect->destRect(), axisQuad(960 * (i % 2), 540 * (i / 2), 960, 540)))
                << tiles[i].toStdString() << text(tile->mapRect->destRect()).toStdString();
        }

        // Mouse: the bottom-right tile is dragged right and down.
        Row* tile = rowNamed(editor, QStringLiteral("屏幕5"));
        // Brings the scroll range up to date before canvas coordinates are turned into widget
        // pixels for the mouse.
        map->updateScrollRange();
        const PointRect before = tile->mapRect->destRect();
        // The centre of this tile is (1440, 810), which also lies inside the first screen and the
        // port. The check after the drag thus shows that the tile is picked from among three
        // overlapping rects.
        const QPoint centre = surfacePoint(map, before.center());
        drag(map, centre, centre + QPoint(40, 24));
        ASSERT_EQ(editor->current(), tile);
        movedTile = tile->mapRect->destRect();
        // How many canvas units 40 pixels make depends on the view's scale, so only the direction
        // and a move of more than one unit are asked for.
        EXPECT_GT(movedTile.ltx, before.ltx + 1) << text(movedTile).toStdString();
        EXPECT_GT(movedTile.lty, before.lty + 1);
        EXPECT_EQ(editor->xEdit()->text().toInt(), std::lround(movedTile.ltx));
        EXPECT_EQ(editor->yEdit()->text().toInt(), std::lround(movedTile.lty));
        // The layout rect follows the mapping rect.
        EXPECT_TRUE(near(tile->layoutRect->destRect(), movedTile));

        // Mouse: its bottom-right corner handle makes it smaller.
        drag(map, surfacePoint(map, movedTile.bottomRight()), surfacePoint(map, movedTile.bottomRight()) - QPoint(30, 20));
        resizedTile = tile->mapRect->destRect();
        float w0 = 0, h0 = 0, w1 = 0, h1 = 0;
        movedTile.size(w0, h0);
        resizedTile.size(w1, h1);
        EXPECT_LT(w1, w0 - 1) << text(resizedTile).toStdString();
        EXPECT_LT(h1, h0 - 1);
        EXPECT_NEAR(resizedTile.ltx, movedTile.ltx, 0.5);
        EXPECT_EQ(editor->widthEdit()->text().toInt(), std::lround(w1));

        // Fields: the port is moved and resized; values outside the limits are refused.
        QTest::mouseClick(labelOf(editor->portList(), 0), Qt::LeftButton);
        ASSERT_EQ(editor->current(), port);
        // Typing changes one value at a time: x goes to 2000 and width to 1280, while y and the
        // height of 1080 stay as they were.
        type(editor->xEdit(), QStringLiteral("2000"));
        type(editor->widthEdit(), QStringLiteral("1280"));
        EXPECT_TRUE(near(port->mapRect->destRect(), axisQuad(2000, 0, 1280, 1080)))
            << text(port->mapRect->destRect()).toStdString();
        // A width of 0 is refused, and the rect keeps the last width that was accepted.
        type(editor->widthEdit(), QStringLiteral("0"));
        EXPECT_TRUE(near(port->mapRect->destRect(), axisQuad(2000, 0, 1280, 1080)));
        // 49000 + 1280 would leave the canvas: the last value inside stays.
        type(editor->xEdit(), QStringLiteral("49000"));
        // Each keystroke counts as an entry: 4, 49, 490 and 4900 fit, and the fifth digit is
        // refused, so the port ends at 4900 and not at the 2000 it had before.
        EXPECT_TRUE(near(port->mapRect->destRect(), axisQuad(4900, 0, 1280, 1080)))
            << text(port->mapRect->destRect()).toStdString();
        portQuad = port->mapRect->destRect();
        EXPECT_TRUE(near(port->layoutRect->destRect(), portQuad));

        // The first screen turned on the layout canvas and renamed.
        QTest::mouseClick(labelOf(editor->screenList(), 0), Qt::LeftButton);
        ASSERT_EQ(editor->current(), first);
        EXPECT_TRUE(editor->outputRow()->isHidden());
        type(editor->layoutRotateEdit(), QStringLiteral("90"));
        EXPECT_EQ(first->layoutRect->rotation(), 90.0f);
        // Turning belongs to the layout canvas alone: the mapping rect must not follow, although
        // moving and sizing on the mapping canvas do carry over to the layout rect.
        EXPECT_TRUE(near(first->mapRect->destRect(), axisQuad(0, 0, 1920, 1080)));
        type(editor->nameEdit(), QStringLiteral("Wall A"));
        QTest::keyClick(editor->nameEdit(), Qt::Key_Return);
        EXPECT_EQ(first->name, QStringLiteral("Wall A"));

        screenshot(editor, m_api).save(QStringLiteral(OST_SCREENSHOT_DIR "/monitoredit_before_apply.png"));

        // Apply: the port changed, the five screens added, as commands.
        press(editor, VFrameDialog::Apply);
        // 704 stands for the changed port and 702 for each added screen. The first screen was
        // turned and renamed before it was applied, yet it goes out as one add that already
        // carries those edits.
        EXPECT_EQ(m_link.types(), (QList<int>{704, 702, 702, 702, 702, 702}));
        EXPECT_EQ(VMonitorManager::instance()->screenCount(), 5);
        // Once applied, a row counts as existing. Without this change of state the next press
        // would add the same screens a second time.
        for (const auto& [id, row] : editor->items())
            EXPECT_EQ(row->state, Row::Existing) << row->name.toStdString();
        EXPECT_TRUE(VMonitorManager::instance()->hasScreen(rowNamed(editor, QStringLiteral("屏幕5"))->monitorItem));

        // A second round changes what the first one added; Ok closes.
        m_link.clear();
        press(editor, VFrameDialog::Ok);
    });
    // Nothing was edited since Apply, yet the port and the five screens each go out once more as a
    // change, and none as an add.
    EXPECT_EQ(m_link.types(), (QList<int>{704, 704, 704, 704, 704, 704}));

    VMonitorManager* manager = VMonitorManager::instance();
    ASSERT_EQ(manager->getMonitors().size(), 1);
    const st_MonitorInfoStru& port = manager->getMonitors().first()->getInfo();
    EXPECT_EQ(manager->getMonitors().first()->guid(), portGuid);
    EXPECT_TRUE(near(port.posInSrceenMangeDlg, portQuad)) << text(port.posInSrceenMangeDlg).toStdString();
    // The mapping rect and the layout rect are stored in two separate fields. They agree for the
    // port because its layout rect followed each edit.
    EXPECT_TRUE(near(port.position, portQuad));
    EXPECT_EQ(port.width, 1280);
    ASSERT_EQ(manager->screenCount(), 5);
    QStringList names;
    for (const auto& screen : manager->screens())
        names << screen->getInfo().name;
    EXPECT_EQ(names, (QStringList{"Wall A", "屏幕2", "屏幕3", "屏幕4", "屏幕5"}));
    const st_MonitorInfoStru& main = manager->screens().first()->getInfo();
    // The angle set on the layout canvas is stored, while the mapping rect checked next is still
    // unturned.
    EXPECT_EQ(main.angle, 90.0f);
    EXPECT_TRUE(near(main.posInSrceenMangeDlg, axisQuad(0, 0, 1920, 1080)));
    const st_MonitorInfoStru& moved = manager->screens().last()->getInfo();
    // The last screen is 屏幕5, the tile that was dragged and then made smaller, so the model must
    // hold the rect after the second mouse step.
    EXPECT_TRUE(near(moved.posInSrceenMangeDlg, resizedTile)) << text(moved.posInSrceenMangeDlg).toStdString();
    float w = 0, h = 0;
    resizedTile.size(w, h);
    EXPECT_NEAR(moved.width, w, 0.5);
    EXPECT_NEAR(moved.height, h, 0.5);
}

TEST_F(MonitorEditTest, CancelChangesNothingAndARowAddedAndDeletedRunsNoCommand)
{
    // Taken before the editor opens, so that anything merely opening it would alter is part of the
    // comparison.
    const QList<Saved> before = modelState();
    runEditor([&](VMonitorEditWidget* editor) {
        QTest::mouseClick(editor->addScreenButton(), Qt::LeftButton);
        QTest::mouseClick(labelOf(editor->portList(), 0), Qt::LeftButton);
        type(editor->xEdit(), QStringLiteral("300"));
        VMsgEngine::instance()->postAny(MsgId::UiActionTriggered, 1288, true);
        // This split makes 16 tiles, and with the screen added before there are 17.
        ASSERT_TRUE(enginetest::waitFor([&] { return editor->screenList()->count() == 17; }, 30000));
        // The current port deleted with its own delete button.
        QTest::mouseClick(labelOf(editor->portList(), 0), Qt::LeftButton);
        ASSERT_NE(editor->current(), nullptr);
        EXPECT_TRUE(editor->mappingPanel()->isEnabled());
        QTest::mouseClick(labelOf(editor->portList(), 0)->deleteButton(), Qt::LeftButton);
        // The deletion is finished by events still waiting, so they are run before the lists are
        // counted.
        enginetest::drain();
        EXPECT_EQ(editor->portList()->count(), 0);
        // Deleting the current item leaves none current, and the panel goes off with it, since its
        // fields would have no item to write to.
        EXPECT_EQ(editor->current(), nullptr);
        EXPECT_FALSE(editor->mappingPanel()->isEnabled());
        press(editor, VFrameDialog::Cancel);
    });
    EXPECT_TRUE(m_link.commands.isEmpty()) << m_link.commands.size();
    EXPECT_TRUE(modelState() == before);

    // A screen added and deleted again is not applied; the port is changed only.
    runEditor([&](VMonitorEditWidget* editor) {
        QTest::mouseClick(editor->addScreenButton(), Qt::LeftButton);
        ASSERT_EQ(editor->screenList()->count(), 1);
        QTest::mouseClick(labelOf(editor->screenList(), 0)->deleteButton(), Qt::LeftButton);
        enginetest::drain();
        EXPECT_EQ(editor->screenList()->count(), 0);
        // The model never knew the added screen, so its row goes altogether and is not kept as
        // removed; the port's row is the one left. Otherwise Ok would send a removal for an
        // unknown item.
        EXPECT_EQ(editor->items().size(), 1u);
        press(editor, VFrameDialog::Ok);
    });
    EXPECT_EQ(m_link.types(), (QList<int>{704}));
    // Ok sends the untouched port as a change, but with the values it already had, so the model
    // compares equal.
    EXPECT_TRUE(modelState() == before);
    EXPECT_EQ(VMonitorManager::instance()->screenCount(), 0);
}

namespace {

// Closes the next message box that opens over the editor and keeps its text.
class TipCloser : public QObject
{
public:
    // A message box runs its own event loop and holds up the step that caused it. The timer keeps
    // firing inside that loop, looks for the box every 20 ms and closes it, so the step can go on.
    explicit TipCloser(QWidget* editorWindow) : m_editorWindow(editorWindow)
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // The editor's own dialog can be the active modal window too and must stay open, so it
            // is told apart from a message box here.
            if (!modal || modal == m_editorWindow)
                return;
            QStringList texts;
            for (QLabel* label : modal->findChildren<QLabel*>())
                texts << label->text();
            // The texts are read before the box is closed, while its labels surely exist. Each box
            // adds one entry, so an empty list means that none came up.
            seen << texts.join(' ');
            modal->close();
        });
        m_timer.start();
    }
    QStringList seen;

private:
    QWidget* m_editorWindow;
    QTimer m_timer;
};

}  // namespace

TEST_F(MonitorEditTest, EmptyAndTakenNamesAreRefusedAndTheNameBeforeComesBack)
{
    runEditor([&](VMonitorEditWidget* editor) {
        QTest::mouseClick(editor->addScreenButton(), Qt::LeftButton);
        QTest::mouseClick(editor->addScreenButton(), Qt::LeftButton);
        Row* first = rowNamed(editor, QStringLiteral("屏幕1"));
        Row* second = rowNamed(editor, QStringLiteral("屏幕2"));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // Lives inside the steps, so its timer stops together with them and cannot close a window
        // of a later test.
        TipCloser tips(editor->window());

        // Accepted: a new name reaches the row, its label and its rects.
        QTest::mouseClick(labelOf(editor->screenList(), 0), Qt::LeftButton);
        ASSERT_EQ(editor->current(), first);
        type(editor->nameEdit(), QStringLiteral("Left"));
        QTest::keyClick(editor->nameEdit(), Qt::Key_Return);
        EXPECT_EQ(first->name, QStringLiteral("Left"));
        // The name is held in several places at once: the row, both rects and the label's tool
        // tip. A rename that misses one of them would show two names for one screen.
        EXPECT_EQ(first->mapRect->name(), QStringLiteral("Left"));
        EXPECT_EQ(first->layoutRect->name(), QStringLiteral("Left"));
        EXPECT_EQ(first->label->toolTip(), QStringLiteral("Left"));
        EXPECT_TRUE(tips.seen.isEmpty());

        struct Case
        {
            const char* typed;
            const char* warning;
        };
        // Spaces alone count as empty, and "Left" now belongs to the first screen. Both must be
        // refused with their own warning.
        for (const Case& c : {Case{"   ", "修改后的设备名称为空"}, Case{"Left", "修改后的设备名称已重名"}}) {
            SCOPED_TRACE(c.typed);
            tips.seen.clear();
            // Selects the second screen again in each case, so the name typed next is certain to
            // go to it and not to the first.
            QTest::mouseClick(labelOf(editor->screenList(), 1), Qt::LeftButton);
            ASSERT_EQ(editor->current(), second);
            type(editor->nameEdit(), QLatin1String(c.typed));
            QTest::keyClick(editor->nameEdit(), Qt::Key_Return);
            ASSERT_TRUE(enginetest::waitFor([&] { return !tips.seen.isEmpty(); }, 30000));
            EXPECT_TRUE(tips.seen.first().contains(QString::fromUtf8(c.warning))) << tips.seen.first().toStdString();
            EXPECT_EQ(second->name, QStringLiteral("屏幕2"));
            // The field must go back as well as the row, or it would go on showing a name that was
            // not taken.
            EXPECT_EQ(editor->nameEdit()->text(), QStringLiteral("屏幕2"));
            EXPECT_EQ(second->mapRect->name(), QStringLiteral("屏幕2"));
            EXPECT_EQ(second->label->toolTip(), QStringLiteral("屏幕2"));
        }

        // A copy of the current screen: 40 further, the next free name.
        QTest::mouseClick(labelOf(editor->screenList(), 0), Qt::LeftButton);
        const PointRect from = first->mapRect->destRect();
        VMsgEngine::instance()->postAny(MsgId::UiActionTriggered, 1292, true);
        ASSERT_TRUE(enginetest::waitFor([&] { return editor->screenList()->count() == 3; }, 30000));
        // Renaming the first screen to "Left" set 屏幕1 free while 屏幕2 is still in use, so the copy
        // gets 屏幕1.
        Row* copy = rowNamed(editor, QStringLiteral("屏幕1"));
        ASSERT_NE(copy, nullptr);
        PointRect moved = from;
        moved.translate(40, 40);
        EXPECT_TRUE(near(copy->mapRect->destRect(), moved)) << text(copy->mapRect->destRect()).toStdString();
        // The copy needs a monitor item of its own; with a shared one, applying it would write
        // over the original screen.
        EXPECT_NE(copy->monitorItem, first->monitorItem);
        press(editor, VFrameDialog::Ok);
    });
    QStringList names;
    for (const auto& screen : VMonitorManager::instance()->screens())
        names << screen->getInfo().name;
    EXPECT_EQ(names, (QStringList{"Left", "屏幕2", "屏幕1"}));
}

TEST_F(MonitorEditTest, AnItemThatLeavesTheModelWhileTheEditorIsOpenLeavesTheEditor)
{
    st_MonitorInfoStru screen;
    screen.name = QStringLiteral("屏幕1");
    screen.posInSrceenMangeDlg = screen.position = axisQuad(0, 0, 1920, 1080);
    VCMD::runCommand(std::make_shared<CmdImpl::Monitor::AddScreen>(VSafeObjectRegistry::createGuid(), screen));
    ASSERT_EQ(VMonitorManager::instance()->screenCount(), 1);
    // Forgets the command that set up the screen, so the list checked at the end holds only what
    // happens from here on.
    m_link.clear();
    runEditor([&](VMonitorEditWidget* editor) {
        ASSERT_EQ(editor->screenList()->count(), 1);
        // Opening the editor shows every port's name.
        EXPECT_FALSE(VMonitorManager::instance()->getMonitors().first()->getInfo().bNameHidden);
        // A peer removes the screen; then the port is deleted in the editor.
        const QString guid = VMonitorManager::instance()->screens().first()->guid();
        VCMD::runCommand(std::make_shared<CmdImpl::Monitor::Remove>(guid));
        EXPECT_EQ(editor->screenList()->count(), 0);
        EXPECT_EQ(editor->items().size(), 1u);
        QTest::mouseClick(labelOf(editor->portList(), 0)->deleteButton(), Qt::LeftButton);
        enginetest::drain();
        press(editor, VFrameDialog::Apply);
        // The deleted port's row was kept until now so that Apply could send its removal; after
        // that there is nothing left to hold.
        EXPECT_TRUE(editor->items().empty());
        press(editor, VFrameDialog::Ok);
    });
    // One removal is the peer's and one comes from Apply. The editor must not send a second one
    // for the screen that was already gone, and the final Ok finds no rows to send.
    EXPECT_EQ(m_link.types(), (QList<int>{703, 703}));
    EXPECT_TRUE(VMonitorManager::instance()->getMonitors().isEmpty());
    EXPECT_EQ(VMonitorManager::instance()->screenCount(), 0);
}

TEST_F(MonitorEditTest, APortHiddenWithItsToggleCannotBePickedAndIsAppliedClosed)
{
    runEditor([&](VMonitorEditWidget* editor) {
        VMonitorLabel* label = labelOf(editor->portList(), 0);
        Row* port = label->editItem();
        ASSERT_NE(port, nullptr);
        EXPECT_TRUE(port->visible);
        VRenderEditWidget* map = editor->mappingSurface();
        // Snapping goes on and off together with visibility, so that other rects are not drawn to
        // an edge that cannot be seen.
        EXPECT_TRUE(map->hasEditFlag(port->mapRect, VRenderEditWidget::RectSnaps));
        QTest::mouseClick(label->visibleButton(), Qt::LeftButton);
        EXPECT_FALSE(port->visible);
        EXPECT_FALSE(map->isRenderRectShown(port->mapRect));
        EXPECT_FALSE(map->hasEditFlag(port->mapRect, VRenderEditWidget::RectSnaps));
        // A click where it lies picks nothing; its label makes it current with the panel off.
        map->updateScrollRange();
        const QPoint centre = surfacePoint(map, port->mapRect->destRect().center());
        // A drag that ends where it began is a plain click.
        drag(map, centre, centre);
        EXPECT_EQ(editor->current(), nullptr);
        QTest::mouseClick(label, Qt::LeftButton);
        EXPECT_EQ(editor->current(), port);
        // The label can still make a hidden port current, but the fields stay off, so its rect
        // cannot be edited unseen.
        EXPECT_FALSE(editor->mappingPanel()->isEnabled());
        press(editor, VFrameDialog::Ok);
    });
    EXPECT_EQ(m_link.types(), (QList<int>{704}));
    // What the editor calls not visible is stored in the model as closed.
    EXPECT_TRUE(VMonitorManager::instance()->getMonitors().first()->getInfo().bClosed);
}

// Every number field of the mapping editor takes Enter for itself: typing a
// value and Enter confirms the field and the dialog stays open, so the keys
// typed next still reach the dialog and not the main window's shortcuts.
TEST_F(MonitorEditTest, EnterInEachNumberFieldKeepsTheEditorOpen)
{
    // Installed on the application, not on the dialog, and before the editor opens, so that the
    // first Enter is already handled.
    VDialogKeys::install(qApp);
    QStringList closedBy;
    // Becomes true only when the loop has run through to its end. If a failed ASSERT leaves the
    // steps early, it stays false and the last check reports it.
    bool running = false;
    runEditor([&](VMonitorEditWidget* editor) {
        QDialog* dialog = qobject_cast<QDialog*>(editor->window());
        ASSERT_NE(dialog, nullptr);
        // The dialog takes Enter for a field only while that field has the
        // application's focus, which follows the active window: on a busy X
        // server the dialog becomes active a while after it shows.
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        const struct
        {
            const char* name;
            QLineEdit* field;
        } fields[] = {
            {"X", editor->xEdit()},
            {"Y", editor->yEdit()},
            {"W", editor->widthEdit()},
            {"H", editor->heightEdit()},
            {"layout X", editor->layoutXEdit()},
            {"layout Y", editor->layoutYEdit()},
            {"layout W", editor->layoutWidthEdit()},
            {"layout H", editor->layoutHeightEdit()},
            {"layout angle", editor->layoutRotateEdit()},
        };
        for (const auto& f : fields) {
            EXPECT_TRUE(VDialogKeys::isNumberField(f.field)) << f.name;
            f.field->setFocus();
            if (f.field->isVisible() && f.field->isEnabled())  // others cannot take the focus
                ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == f.field; }, 10000)) << f.name;
            // The key goes straight to the field, so fields that are disabled or hidden and were
            // not waited for are tried too.
            QTest::keyClick(f.field, Qt::Key_Return);
            // Once the dialog has closed, the remaining fields say nothing and there is nothing
            // left to cancel, so the field's name is kept for the message and the steps end.
            if (!dialog->isVisible()) {
                closedBy << QString::fromLatin1(f.name);
                return;
            }
        }
        running = dialog->isVisible();
        press(editor, VFrameDialog::Cancel);
    });
    EXPECT_TRUE(closedBy.isEmpty()) << closedBy.join(' ').toStdString();
    EXPECT_TRUE(running);
}
