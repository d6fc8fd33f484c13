// The library panel over the real media manager with its default groups and
// files made by ffmpeg: the navigator and the tiles follow the manager's
// messages, group switching sets up the header, the kind filter, the add-media
// menu's visibility, the tile size shared through the menu-action message,
// tag-group deletion and renaming, item requests, and the preplan-library
// configuration.
#include "panels/medialib/medialibwidget.h"

#include "../../ui/guitestkit.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "panels/medialib/groupnavi.h"
#include "panels/medialib/mediaplaycontainer.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "panels/medialib/tabnavi.h"
#include "tests/commands/enginehelpers.h"
#include "ui/smallcontrols.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"
#include "tests/preplangroupnames.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kAll = 0x10000000;
constexpr int kOffice = 0xA040;

// Counts the library-changed notices for the tablet.
class ChangeCounter : public QObject
{
public:
    ChangeCounter() { VMsgEngine::instance()->subscribe(this, MsgId::MediaLibraryChanged); }
    ~ChangeCounter() override { VMsgEngine::instance()->unsubscribeAll(this); }
    int count = 0;

protected:
    void customEvent(QEvent*) override { ++count; }
};

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

class MediaLibWidgetTest : public ::testing::Test
{
protected:
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    // One video, one sound and one picture, made once for the suite.
    static void SetUpTestSuite()
    {
        static QTemporaryDir dir;  // the library's thumbnail threads may read it after a test
        s_dir = dir.path();
        s_made = enginetest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10:duration=0.5", "-pix_fmt",
                                     "yuv420p", s_dir + "/clip.mp4"}) &&
                 enginetest::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.3", s_dir + "/tone.wav"}) &&
                 enginetest::ffmpeg({"-f", "lavfi", "-i", "color=c=orange:size=160x90", "-frames:v", "1",
                                     s_dir + "/still.png"});
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_made) << "ffmpeg could not make the test media";
        InvokerHelper::instance()->enable();
        VConfiger::instance()->setValue(QStringLiteral("MediaThumbSize"), 1);
    }

    void TearDown() override
    {
        m_panels.clear();
        manager()->initPool()->waitForDone();
        manager()->clear();
        manager()->initPool()->waitForDone();
        settle();
        VConfiger::instance()->setValue(QStringLiteral("MediaThumbSize"), 1);
    }

    static VMediaManager* manager() { return VMediaManager::instance(); }

    // The play page's media library, a project open.
    VMediaLibWidget* libraryPanel()
    {
        auto* panel = addPanel();
        panel->setPrePlanMode(0);
        panel->setGroupKindMask(-9);
        panel->setMediaKindMask(int(0xFFFDFFFF));
        panel->setThumbnailSize(185, 150);
        panel->setMinimumWidth(240);
        return showAndOpen(panel);
    }

    // The preplan group list's library.
    VMediaLibWidget* prePlanPanel()
    {
        auto* panel = addPanel();
        panel->setPrePlanMode(1);
        panel->setGroupKindMask(8);
        panel->setMediaKindMask(0x20000);
        const QSize size = VMediaLibWidget::thumbSizeFromSetting();
        panel->setThumbnailSize(size.width(), size.height());
        panel->setViewModeForKind(8, 2);
        panel->setNavigatorsVisible(false);
        panel->showBottomBar(true);
        panel->thumbView()->compactTiles = true;
        return showAndOpen(panel);
    }

    VMediaItemBase* addFile(VMediaGroup* group, const char* name)
    {
        const QString path = s_dir + "/" + QLatin1String(name);
        return manager()->addFile(VSafeObjectRegistry::createGuid(), group, path, QFileInfo(path).size(), true);
    }

    VMediaGroup* topGroup(const QString& name, int type)
    {
        return manager()->addGroup(VSafeObjectRegistry::createGuid(), name, type, nullptr, -1, true, true);
    }

    // Selects the group's navigator row, as the operator does.
    static void showGroup(VMediaLibWidget* panel, VMediaGroup* group)
    {
        panel->groupNavi()->selectGroupByName(group->name());
        settle();
    }

    static QList<VMediaItemBase*> shownItems(VMediaLibWidget* panel)
    {
        QList<VMediaItemBase*> out;
        for (VMediaPlayerWidget* tile : panel->thumbView()->tiles())
            if (!tile->isHidden())
                out.append(tile->mediaItem());
        return out;
    }

    static QStringList navigatorNames(VMediaLibWidget* panel)
    {
        QStringList names;
        for (int row = 0; !panel->groupNavi()->groupNameAt(row).isEmpty(); ++row)
            names << panel->groupNavi()->groupNameAt(row);
        return names;
    }

    template <class T = VUILIB::VToolButton>
    static T* child(QWidget* panel, const char* frame, const char* name)
    {
        auto* holder = panel->findChild<QFrame*>(QLatin1String(frame));
        return holder ? holder->findChild<T*>(QLatin1String(name)) : nullptr;
    }

    static QAbstractButton* filterButton(VMediaLibWidget* panel, int id)
    {
        return panel->findChild<VButtonGroup*>(QStringLiteral("filterWidget"))->button(id);
    }
    static QAbstractButton* controlButton(VMediaLibWidget* panel, int id)
    {
        return panel->findChild<VButtonGroup*>(QStringLiteral("addAndDelete"))->button(id);
    }

    static QString s_dir;
    static bool s_made;

private:
    VMediaLibWidget* addPanel()
    {
        m_panels.push_back(std::make_unique<VMediaLibWidget>());
        return m_panels.back().get();
    }
    VMediaLibWidget* showAndOpen(VMediaLibWidget* panel)
    {
        panel->resize(900, 520);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel));
        VMsgEngine::instance()->postAny(MsgId::ProjectOpened, true, false);
        settle();
        return panel;
    }

    std::vector<std::unique_ptr<VMediaLibWidget>> m_panels;
};

QString MediaLibWidgetTest::s_dir;
bool MediaLibWidgetTest::s_made = false;

// Groups and items reach the navigator and the tiles as the manager makes and
// drops them; the first group is shown; only the panel whose mask takes an item
// tells the tablet.
TEST_F(MediaLibWidgetTest, NavigatorAndTilesFollowTheManager)
{
    VMediaLibWidget* library = libraryPanel();
    VMediaLibWidget* prePlans = prePlanPanel();
    ChangeCounter changes;
    manager()->createDefaultGroups();
    VMediaGroup* media = manager()->getMediaGroup(1);
    VMediaGroup* prePlanGroup = manager()->getMediaGroup(8);

    // Every top-level group but the preplan group, in creation order; the first is on show.
    QStringList expected;
    for (VMediaGroup* group : manager()->mediaGroups())
        if (group->type() != 8)
            expected << group->name();
    EXPECT_EQ(navigatorNames(library), expected);
    EXPECT_EQ(library->currentGroup(), media);
    EXPECT_EQ(library->thumbView()->currentGroup(), media);
    EXPECT_EQ(manager()->currentGroup(), media);
    EXPECT_EQ(prePlans->currentGroup(), prePlanGroup);

    // Only tag groups may be renamed in the navigator.
    VMediaGroup* tag = topGroup(QStringLiteral("现场"), 32);
    ASSERT_EQ(navigatorNames(library).size(), expected.size() + 1);
    library->groupNavi()->selectGroupByName(tag->name());
    ASSERT_TRUE(library->groupNavi()->currentItemWidget());
    EXPECT_TRUE(library->groupNavi()->currentItemWidget()->isEditable());
    library->groupNavi()->selectGroupByName(media->name());
    EXPECT_FALSE(library->groupNavi()->currentItemWidget()->isEditable());
    settle();

    // A sub-group that shares the tag group's name leaves the tag group's entry alone.
    VMediaGroup* namesake =
        manager()->addGroup(VSafeObjectRegistry::createGuid(), tag->name(), 1, media, -1, true, true);
    ASSERT_TRUE(namesake);
    ASSERT_TRUE(manager()->deleteGroup(namesake));
    EXPECT_TRUE(navigatorNames(library).contains(tag->name()));
    EXPECT_EQ(library->currentGroup(), media);

    VMediaItemBase* still = addFile(media, "still.png");
    VMediaItemBase* clip = addFile(media, "clip.mp4");
    settle();
    EXPECT_EQ(shownItems(library), (QList<VMediaItemBase*>{still, clip}));
    EXPECT_EQ(changes.count, 2);

    // A preplan is the preplan library's: the media library neither shows it nor reports it.
    VMediaGroup* scenes = manager()->addGroup(VSafeObjectRegistry::createGuid(), QStringLiteral("开场"), 8,
                                              prePlanGroup, -1, true, true);
    ASSERT_TRUE(scenes);
    VPrePlanMediaItem* preplan = manager()->addPrePlan(VSafeObjectRegistry::createGuid(), {}, QStringLiteral("一"),
                                                       0, 0, false);
    ASSERT_TRUE(preplan);
    settle();
    EXPECT_EQ(changes.count, 3);
    EXPECT_FALSE(library->thumbView()->tileForGuid(preplan->guid()));
    EXPECT_TRUE(prePlans->thumbView()->tileForGuid(preplan->guid()));

    ASSERT_TRUE(manager()->removeMediaItem(still, false));
    settle();
    EXPECT_EQ(shownItems(library), QList<VMediaItemBase*>{clip});
    EXPECT_EQ(changes.count, 4);

    // Deleting the group on show: nothing in the panel keeps it.
    const void* deleted = media;
    ASSERT_TRUE(manager()->deleteGroup(media));
    settle();
    EXPECT_FALSE(navigatorNames(library).contains(expected.first()));
    EXPECT_NE(library->thumbView()->currentGroup(), deleted);
    EXPECT_NE(library->currentGroup(), deleted);
    EXPECT_EQ(changes.count, 5);  // its last item left with it
}

// Each group kind sets up the header: the filter row, the add and delete
// buttons, the tab bar's add button and the optimisation bar.
TEST_F(MediaLibWidgetTest, SwitchingGroupSetsUpTheHeaderByKind)
{
    VMediaLibWidget* panel = libraryPanel();
    manager()->createDefaultGroups();
    topGroup(QStringLiteral("子节目"), 4);
    topGroup(QStringLiteral("标签"), 32);
    topGroup(QStringLiteral("R6屏"), 128);

    struct Case
    {
        int kind;
        bool filter, add, remove, tabAdd, optimisation;
    };
    const Case cases[] = {
        {1, true, true, true, true, true},       {2, false, true, true, true, false},
        {4, false, false, true, true, true},     {16, false, false, false, false, false},
        {32, true, true, true, true, true},      {64, false, false, false, false, false},
        {128, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        VMediaGroup* group = manager()->getMediaGroup(c.kind);
        ASSERT_TRUE(group);
        showGroup(panel, group);
        EXPECT_EQ(panel->currentGroup(), group);
        EXPECT_EQ(manager()->currentGroup(), group);
        EXPECT_EQ(panel->thumbView()->currentGroup(), group);
        EXPECT_EQ(panel->filterMask(), kAll);
        for (int id : {kAll, 1, kOffice, 32})
            EXPECT_EQ(filterButton(panel, id)->isEnabled(), c.filter) << id;
        EXPECT_EQ(controlButton(panel, 11)->isEnabled(), c.add);
        EXPECT_EQ(controlButton(panel, 12)->isEnabled(), c.remove);
        EXPECT_EQ(panel->tabNavi()->addButton()->isEnabled(), c.tabAdd);
        EXPECT_EQ(panel->findChild<QFrame*>(QStringLiteral("frame_6"))->isVisibleTo(panel), c.optimisation);
    }
}

// Filter clicks: the mask, the checked buttons and the tiles on show.
TEST_F(MediaLibWidgetTest, FilterClicksChooseTheKindsOnShow)
{
    VMediaLibWidget* panel = libraryPanel();
    manager()->createDefaultGroups();
    VMediaGroup* media = manager()->getMediaGroup(1);
    VMediaItemBase* clip = addFile(media, "clip.mp4");
    VMediaItemBase* tone = addFile(media, "tone.wav");
    VMediaItemBase* still = addFile(media, "still.png");
    ASSERT_TRUE(clip && tone && still);
    ASSERT_EQ(clip->type(), 1);
    ASSERT_EQ(tone->type(), 2);
    ASSERT_EQ(still->type(), 4);
    const QList<VMediaItemBase*> everything{clip, tone, still};

    struct Case
    {
        const char* what;
        QList<int> clicks;
        QList<int> checked;
        QList<VMediaItemBase*> shown;
    };
    const QList<Case> cases{
        {"video alone", {1}, {1}, {clip}},
        {"two kinds", {1, 4}, {1, 4}, {clip, still}},
        {"unchecking the last kind checks all again", {1, 1}, {kAll}, everything},
        {"all unchecks every kind", {1, 4, kAll}, {kAll}, everything},
        {"office stands for three kinds", {kOffice}, {kOffice}, {}},
        {"a kind beside office", {kOffice, 2}, {2, kOffice}, {tone}},
    };
    const QList<int> ids{kAll, 1, 2, 4, 16, 8, kOffice, 128, 4096, 32};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panel->onSwitchTab(navigatorNames(panel).indexOf(media->name()));  // every switch starts from all kinds
        ASSERT_TRUE(filterButton(panel, kAll)->isChecked());
        for (int id : c.clicks)
            filterButton(panel, id)->click();
        QList<int> checked;
        for (int id : ids)
            if (filterButton(panel, id)->isChecked())
                checked << id;
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(shownItems(panel), c.shown);
    }
}

// Which add-media entries show for which group kind.
TEST_F(MediaLibWidgetTest, AddMenuEntriesFollowTheGroupKind)
{
    VMediaLibWidget* library = libraryPanel();
    for (int id : {1362, 1395, 4129})
        EXPECT_FALSE(library->menuVisibled(id)) << "no group on show";

    VMediaLibWidget* prePlans = prePlanPanel();
    manager()->createDefaultGroups();
    topGroup(QStringLiteral("标签"), 32);
    topGroup(QStringLiteral("子节目"), 4);
    struct Case
    {
        int kind, id;
        bool visible;
    };
    const Case cases[] = {
        {1, 1362, true},   {1, 1376, true},  {1, 1395, false}, {1, 4129, false}, {2, 1395, true},
        {2, 1362, false},  {4, 1362, false}, {16, 1365, false}, {64, 1379, false}, {32, 1362, true},
        {32, 1396, true},
    };
    for (const Case& c : cases) {
        showGroup(library, manager()->getMediaGroup(c.kind));
        EXPECT_EQ(library->menuVisibled(c.id), c.visible) << "kind " << c.kind << " entry " << c.id;
    }
    // The size submenu belongs to preplan groups.
    EXPECT_TRUE(prePlans->menuVisibled(4129));
    EXPECT_TRUE(prePlans->menuVisibled(4131));
    EXPECT_FALSE(prePlans->menuVisibled(1395));
}

// The size slider posts the menu action; every panel whose slider frame shows
// takes the size, the media library keeps its own.
TEST_F(MediaLibWidgetTest, SizeSliderResizesEveryPanelThatShowsIt)
{
    VMediaLibWidget* library = libraryPanel();
    VMediaLibWidget* first = prePlanPanel();
    VMediaLibWidget* second = prePlanPanel();
    manager()->createDefaultGroups();
    settle();
    EXPECT_EQ(first->thumbnailSize(), QSize(138, 112));
    auto* larger = child(first, "frame_9", "btnAdd");
    auto* smaller = child(first, "frame_9", "btnSub");
    ASSERT_TRUE(larger && smaller);

    struct Case
    {
        const char* what;
        VUILIB::VToolButton* button;
        int setting;
        QSize size;
    };
    const Case cases[] = {
        {"larger", larger, 2, QSize(185, 150)},
        {"smaller", smaller, 1, QSize(138, 112)},
        {"smallest", smaller, 0, QSize(109, 88)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.button->click();
        settle();
        EXPECT_EQ(VConfiger::instance()->getInt(QStringLiteral("MediaThumbSize")), c.setting);
        for (VMediaLibWidget* panel : {first, second}) {
            EXPECT_EQ(panel->thumbnailSize(), c.size);
            EXPECT_EQ(panel->thumbView()->tileWidth(), c.size.width());
            EXPECT_EQ(child<QSlider>(panel, "frame_9", "layoutSizeSlider")->value(), c.setting);
            EXPECT_EQ(child(panel, "frame_9", "btnAdd")->isEnabled(), c.setting != 2);
            EXPECT_EQ(child(panel, "frame_9", "btnSub")->isEnabled(), c.setting != 0);
        }
        EXPECT_EQ(library->thumbnailSize(), QSize(185, 150));
        for (int id : {4130, 4131, 4132})
            EXPECT_EQ(first->menuChecked(id), id == 4132 - c.setting) << id;
    }
    // At the end of the range the slider stays and posts the same size again.
    smaller->click();
    settle();
    EXPECT_EQ(second->thumbnailSize(), QSize(109, 88));
}

// Deleting a tag group: an empty one goes at once, one with media stays
// behind a warning; the rename entry opens the navigator's name editor.
TEST_F(MediaLibWidgetTest, TagGroupEntriesDeleteAndRename)
{
    VMediaLibWidget* panel = libraryPanel();
    manager()->createDefaultGroups();
    VMediaGroup* empty = topGroup(QStringLiteral("空标签"), 32);
    VMediaGroup* full = topGroup(QStringLiteral("有素材"), 32);
    addFile(full, "still.png");
    settle();

    showGroup(panel, full);
    QStringList shown;
    UiTest::whenShown([&shown](QDialog*, VFrameDialog* frame) {
        auto* box = qobject_cast<VTipDlg*>(frame);
        if (!box)
            return;
        shown << frame->windowTitle() + "|" + box->textLabel()->text();
        QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
    });
    EXPECT_TRUE(panel->menuExec(1381));
    EXPECT_EQ(shown, QStringList{QStringLiteral("删除标签|标签下存在素材，无法删除!")});
    EXPECT_TRUE(manager()->hasGroup(full));
    EXPECT_TRUE(navigatorNames(panel).contains(full->name()));

    showGroup(panel, empty);
    EXPECT_TRUE(panel->menuExec(1382));
    ASSERT_TRUE(panel->groupNavi()->currentItemWidget());
    QLineEdit* editor = panel->groupNavi()->currentItemWidget()->nameEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), empty->name());
    editor->hide();

    const QString name = empty->name();
    const void* deleted = empty;
    EXPECT_TRUE(panel->menuExec(1381));
    settle();
    EXPECT_FALSE(manager()->findGroupByName(name));
    EXPECT_FALSE(navigatorNames(panel).contains(name));
    EXPECT_NE(panel->currentGroup(), deleted);
    EXPECT_NE(panel->thumbView()->currentGroup(), deleted);
    EXPECT_EQ(shown.size(), 1);
}

// A request to show an item switches to its group and makes its tile current;
// one for an item that left the library meanwhile is dropped.
TEST_F(MediaLibWidgetTest, ItemRequestShowsItsGroupAndTile)
{
    VMediaLibWidget* panel = libraryPanel();
    manager()->createDefaultGroups();
    VMediaGroup* media = manager()->getMediaGroup(1);
    VMediaGroup* tag = topGroup(QStringLiteral("现场"), 32);
    VMediaItemBase* first = addFile(tag, "still.png");
    VMediaItemBase* second = addFile(tag, "clip.mp4");
    VMediaItemBase* gone = addFile(tag, "tone.wav");
    showGroup(panel, media);
    ASSERT_EQ(panel->currentGroup(), media);

    VMsgEngine::instance()->postData(MsgId::MediaItemSelect, first, true);
    settle();
    EXPECT_EQ(panel->currentGroup(), tag);
    ASSERT_EQ(panel->thumbView()->selectedWidgets().size(), 1);
    EXPECT_EQ(panel->thumbView()->selectedWidgets().first()->mediaItem(), first);

    showGroup(panel, media);
    VMsgEngine::instance()->postData(MsgId::MediaItemSelect, gone, true);
    ASSERT_TRUE(manager()->removeMediaItem(gone, false));
    settle();
    EXPECT_EQ(panel->currentGroup(), media);
    (void)second;
}

// The preplan library: tabs in place of the navigator, no tab for "R6" nor for
// kinds outside its mask, and the preplan group on show without the panel
// filling its views.
TEST_F(MediaLibWidgetTest, PrePlanLibraryConfiguration)
{
    VMediaLibWidget* panel = prePlanPanel();
    manager()->createDefaultGroups();
    topGroup(QStringLiteral("R6"), 8);
    topGroup(QStringLiteral("标签"), 32);
    settle();

    QTabBar* tabs = panel->tabNavi()->tabBar();
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), manager()->getMediaGroup(8)->name());
    EXPECT_EQ(panel->currentGroup(), manager()->getMediaGroup(8));
    EXPECT_EQ(panel->thumbView()->currentGroup(), nullptr);
    EXPECT_EQ(panel->viewMode(), 2);

    // The preplan group list above it carries the group choice: the tab bar keeps its tabs out of sight.
    EXPECT_FALSE(panel->tabNavi()->isVisibleTo(panel));
    EXPECT_FALSE(panel->groupNavi()->isVisibleTo(panel));
    EXPECT_FALSE(panel->findChild<QFrame*>(QStringLiteral("frame_4"))->isVisibleTo(panel));
    EXPECT_TRUE(panel->findChild<QFrame*>(QStringLiteral("frame_8"))->isVisibleTo(panel));
    EXPECT_TRUE(panel->findChild<QFrame*>(QStringLiteral("frame_9"))->isVisibleTo(panel));
    EXPECT_FALSE(panel->findChild<QFrame*>(QStringLiteral("frame_10"))->isVisibleTo(panel));
    // Neither header nor tab bar above the tiles.
    EXPECT_EQ(panel->preferredHeight(3), panel->thumbView()->heightForRows(3));
}

// What the operator sees: the media group with its tiles.
TEST_F(MediaLibWidgetTest, ScreenshotOfAGroupWithTiles)
{
    VMediaLibWidget* panel = libraryPanel();
    manager()->createDefaultGroups();
    VMediaGroup* media = manager()->getMediaGroup(1);
    for (const char* name : {"clip.mp4", "tone.wav", "still.png"})
        addFile(media, name);
    topGroup(QStringLiteral("现场"), 32);
    showGroup(panel, media);
    EXPECT_EQ(shownItems(panel).size(), 3);
    EXPECT_GT(panel->preferredHeight(3), panel->thumbView()->heightForRows(3));  // the header bar above
    panel->repaint();
    panel->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/medialibwidget_group_tiles.png"));
}

} // namespace
