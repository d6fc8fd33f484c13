// The list view of the media library on a real library of ffmpeg-made files:
// rows and group rows placed in node order, switching groups, columns per
// group type, the node new things go into, new folders and renames through
// the real commands, the page keys, double clicks, context menus and the
// removal of the current row.

#include "../../ui/guitestkit.h"
#include "core/commandmanager.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "panels/medialib/medialibservices.h"
#include "panels/medialib/medialistcontainer.h"
#include "panels/medialib/medialistitemwidget.h"
#include "ui/tipdlg.h"
#include "tests/keepservices.h"
#include "tests/recordinglink.h"
#include "tests/preplangroupnames.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Group type numbers, as getMediaGroup looks them up and addGroup takes them. subGroup copies its
// parent's type, so the sub-groups of the media group are of type 1 too.
constexpr int kMediaGroup = 1;
constexpr int kPrePlanGroup = 8;

// Media made once for the suite with the ffmpeg program.
QTemporaryDir& sharedMedia()
{
    // Created on first use and kept until the program ends, so the files made in SetUpTestSuite
    // last for the whole suite. Tests don't add these files themselves: file() copies them into
    // the test's own directory first.
    static QTemporaryDir dir;
    return dir;
}

// Runs ffmpeg with the output path as its last argument. A program that can't start, runs past 60
// seconds, crashes or exits with a code other than 0 gives false. -nostdin keeps it from waiting
// for input and -y from asking before it overwrites.
bool makeMedia(const char* name, const QStringList& args)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-hide_banner", "-v", "error", "-y"} + args +
                                               QStringList{sharedMedia().filePath(QLatin1String(name))});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// The library panel's part: new groups get their group row, made current.
class GroupRowFeeder : public QObject
{
public:
    explicit GroupRowFeeder(VMediaListContainer* view) : m_view(view)
    {
        // Subscribed for as long as the object lives, so a test that needs rows for new groups
        // creates the feeder after its view and before the first folder command.
        VMsgEngine::instance()->subscribe(this, MsgId::MediaGroupAdded);
    }
    ~GroupRowFeeder() override { VMsgEngine::instance()->unsubscribeAll(this); }

protected:
    void customEvent(QEvent* event) override
    {
        // The payload is an untyped pointer, so the cast back to VMediaGroup relies on the message
        // id alone. An event of another class gives null here and is passed over, as is one that
        // arrives once the view is gone.
        auto* data = dynamic_cast<VDataEvent*>(event);
        if (m_view && data)
            m_view->addGroupRow(static_cast<VMediaGroup*>(data->data()), true);
    }

private:
    // Guarded because the view belongs to the fixture and can be destroyed while this object is
    // still subscribed; the pointer then reads as null.
    QPointer<VMediaListContainer> m_view;
};

// Records the library messages a row sends, with their payloads.
class Sent : public QObject
{
public:
    Sent()
    {
        // Subscribing in the constructor and unsubscribing in the destructor bounds the recording
        // to the object's scope: one declared inside a loop body starts each pass with an empty
        // list.
        for (int id : {int(MsgId::LibraryItemChosen), int(MsgId::OpenDocumentMedia)})
            VMsgEngine::instance()->subscribe(this, id);
    }
    ~Sent() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QList<QPair<int, void*>> messages;

protected:
    void customEvent(QEvent* event) override
    {
        auto* data = dynamic_cast<VDataEvent*>(event);
        // The event type is the message id itself, so one handler serves both subscriptions. A
        // message without a data payload is still recorded, with null in its place.
        messages.append({int(event->type()), data ? data->data() : nullptr});
    }
};

// A document of an office kind; the library makes none from files yet.
class DocumentItem : public VCoreFileMediaItemBase
{
public:
    using VCoreFileMediaItemBase::VCoreFileMediaItemBase;
    int openCore(VEngineObject*) override { return 0; }
};

// Closes every message box that comes up and records "title|text".
struct BoxWatch
{
    QStringList seen;
    QTimer timer;
    // A modal box runs its own event loop, and the code that opened it doesn't go on until the box
    // closes. The timer still fires inside that loop, so it can read and close the box from there.
    // It has to be running before the action that brings the box up.
    BoxWatch()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            VFrameDialog* frame = UiTest::runningFrame();
            if (!frame)
                return;
            // A dialog that is not a VTipDlg is recorded with its title and an empty text, as
            // "title|", so an unexpected one still shows up in the comparison.
            auto* tip = qobject_cast<VTipDlg*>(frame);
            seen << frame->windowTitle() + QLatin1Char('|') + (tip ? tip->textLabel()->text() : QString());
            // Closed only after its text is recorded, and in the same tick: a box still running at
            // the next tick, 5 ms later, would be recorded a second time.
            UiTest::runningWrapper()->reject();
        });
        timer.start();
    }
};

// Fixture around the one media manager of the process. Each test starts with the default groups,
// fills them through file() and subGroup(), builds a view with viewOf() and reads the tree back as
// text with dump(). Since the manager outlives the tests, TearDown has to empty it again.
class MediaListTest : public ::testing::Test
{
protected:
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    // The services a case fills are put back after it.
    KeepServices<VMediaListServices> keepList{mediaListServices()};
    KeepServices<VMediaLibServices> keepLib{mediaLibServices()};

    static void SetUpTestSuite()
    {
        ASSERT_TRUE(sharedMedia().isValid());
        // One second at 10 frames a second gives a ten-frame clip. testsrc delivers RGB, so
        // yuv420p is asked for to get a pixel format that decoders commonly take.
        ASSERT_TRUE(makeMedia("clip.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x36:rate=10:duration=1", "-pix_fmt",
                                           "yuv420p"}));
        ASSERT_TRUE(makeMedia("tone.mp3", {"-f", "lavfi", "-i", "sine=duration=1"}));
        ASSERT_TRUE(makeMedia("still.png", {"-f", "lavfi", "-i", "testsrc=size=32x32", "-frames:v", "1"}));
    }

    void SetUp() override
    {
        InvokerHelper::instance()->enable();
        // media() and the preplan tests look groups up by type, so the default groups must exist
        // before a test body runs.
        manager()->createDefaultGroups();
        ASSERT_TRUE(m_dir.isValid());
        // The recording link notes each command that leaves. The commands still take effect on the
        // library in these tests: addFolder returns a real group and renamed groups read back
        // their new names.
        VCMD::VCommandManager::instance()->setLanLink(&m_commands);
    }
    void TearDown() override
    {
        // The link goes first because m_commands is a member of the fixture and dies with it,
        // while the command manager lives on.
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        m_feeder.reset();
        m_view.reset();
        // The document belongs to the test, yet the group's node list points at it. It has to
        // leave the list before it is destroyed and before the manager clears its groups. The view
        // is already gone by then, so no row refers to it either.
        if (m_doc && m_doc->group())
            m_doc->group()->removeNode(m_doc.get());
        m_doc.reset();
        keepList.restore();
        keepLib.restore();
        // Pool work may still be using the items, so it is waited for before clear() drops them
        // and once more afterwards. Handling the pending events here keeps them from reaching the
        // next test.
        manager()->initPool()->waitForDone();
        manager()->clear();
        manager()->initPool()->waitForDone();
        QCoreApplication::processEvents();
    }

    static VMediaManager* manager() { return VMediaManager::instance(); }
    // Looked up on each call instead of being stored, because clear() drops the groups: the
    // removal test clears and rebuilds the library in every pass, which would leave a stored
    // pointer dangling.
    VMediaGroup* media() const { return manager()->getMediaGroup(kMediaGroup); }

    VMediaGroup* subGroup(VMediaGroup* parent, const QString& name, bool unfold = true)
    {
        // Index -1 appends to the parent's nodes, so the order of calls in a test is the order of
        // the rows. The type comes from the parent, which therefore must not be null.
        return manager()->addGroup(VSafeObjectRegistry::createGuid(), name, parent->type(), parent, -1, unfold, true);
    }
    // A copy of a shared file under the name, added to the group.
    VMediaItemBase* file(VMediaGroup* into, const char* shared, const QString& name)
    {
        const QString path = m_dir.filePath(name);
        // A name used twice in one test reuses the copy on disk, since QFile::copy refuses to
        // overwrite. The removal test depends on this: it adds a.png, b.png and c.png again in
        // each pass.
        if (!QFile::exists(path)) {
            EXPECT_TRUE(QFile::copy(sharedMedia().filePath(QLatin1String(shared)), path));
        }
        VMediaItemBase* item =
            manager()->addFile(VSafeObjectRegistry::createGuid(), into, path, QFileInfo(path).size(), false);
        // A null item is reported here but still returned, so the test runs on; the name in the
        // message tells which call failed.
        EXPECT_NE(item, nullptr) << name.toStdString();
        return item;
    }

    // A list view showing the group with a row for every item and sub-group,
    // as the library panel builds it.
    VMediaListContainer* viewOf(VMediaGroup* shown, int treeType = 1,
                                VMediaContainerBase::ItemFilter filter = [](VMediaItemBase*) { return true; })
    {
        // Replaces the view of an earlier call, so pointers to that view, its tree or its rows end
        // here. Callers fetch them again through tree() and treeItemOf().
        m_view = std::make_unique<VMediaListContainer>();
        m_view->setTreeWidgetType(treeType);
        m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        m_view->resize(900, 400);
        // The group is set once before the rows are made and once more after. The second call lays
        // out the complete set of rows, which is the state the tests compare.
        m_view->setGroup(shown, filter);
        addRows(shown);
        m_view->setGroup(shown, filter);
        return m_view.get();
    }
    void addRows(VMediaGroup* group)
    {
        for (VMediaListNodeItem* node : group->nodes()) {
            if (auto* sub = dynamic_cast<VMediaGroup*>(node)) {
                // The group's row is made before the rows of its contents, so they find their
                // parent row when they are added. False leaves the current row alone, unlike
                // GroupRowFeeder, which passes true.
                m_view->addGroupRow(sub, false);
                addRows(sub);
            } else {
                m_view->addItem(dynamic_cast<VMediaItemBase*>(node), true);
            }
        }
    }
    void showView()
    {
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    }
    VMediaTreeWidget* tree() const { return m_view->getMediaTreeWidget(); }

    static QString nameOf(QTreeWidgetItem* treeItem)
    {
        // Placeholders stand in for names that can't be read: "?" for a tree item without a row
        // widget, "-" for a media row without an item. Either one makes a dump comparison fail
        // visibly instead of crashing.
        VMediaListItemWidget* row = VMediaTreeWidget::asRow(treeItem);
        if (!row)
            return QStringLiteral("?");
        if (row->isGroupRow())
            return row->group()->name();
        return row->mediaItem() ? row->mediaItem()->name() : QStringLiteral("-");
    }
    // The tree as "name,group[child,...],..." in display order.
    QString dump(QTreeWidgetItem* parent = nullptr) const
    {
        // A null parent means the top level; group rows recurse into their children. Collapsed
        // groups are written out as well, because their child items exist in the tree whether
        // shown or not. A folder holding b.png and an empty Inner reads "Folder A[b.png,Inner[]]".
        QStringList out;
        const int count = parent ? parent->childCount() : tree()->topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* child = parent ? parent->child(i) : tree()->topLevelItem(i);
            const VMediaListItemWidget* row = VMediaTreeWidget::asRow(child);
            out << (row && row->isGroupRow() ? nameOf(child) + QLatin1Char('[') + dump(child) + QLatin1Char(']')
                                              : nameOf(child));
        }
        return out.join(QLatin1Char(','));
    }
    QTreeWidgetItem* treeItemOf(VMediaListNodeItem* node) const { return m_view->rowOfNode(node); }

    // The media group: a.mp4, Folder A (open) [b.png, Inner (closed) [c.mp3, d.png]], e.mp3.
    struct Nested
    {
        VMediaGroup* root;
        VMediaGroup* folder;
        VMediaGroup* inner;
    };
    // Every call appends, so the sequence below is the node order: a.mp4 comes before Folder A and
    // e.mp3 after it because of where their calls stand.
    Nested nestedLibrary()
    {
        Nested n{media(), nullptr, nullptr};
        file(n.root, "clip.mp4", "a.mp4");
        n.folder = subGroup(n.root, "Folder A", true);
        file(n.folder, "still.png", "b.png");
        n.inner = subGroup(n.folder, "Inner", false);
        file(n.inner, "tone.mp3", "c.mp3");
        file(n.inner, "still.png", "d.png");
        file(n.root, "tone.mp3", "e.mp3");
        return n;
    }

    QTemporaryDir m_dir;
    RecordingLink m_commands;
    // Owned here and not by the manager, while a group lists it as a node; TearDown takes it out
    // of the group before destroying it.
    std::unique_ptr<DocumentItem> m_doc;
    std::unique_ptr<VMediaListContainer> m_view;
    std::unique_ptr<GroupRowFeeder> m_feeder;
};

}  // namespace

TEST_F(MediaListTest, ShowingAGroupPlacesRowsInNodeOrderAndKeepsThemAcrossGroups)
{
    const auto [root, folder, inner] = nestedLibrary();
    VMediaGroup* other = manager()->addGroup(VSafeObjectRegistry::createGuid(), "Other", kMediaGroup, nullptr, -1,
                                             true, true);
    VMediaItemBase* x = file(other, "still.png", "x.png");

    // Audio is filtered out at every depth.
    viewOf(root, 1, [](VMediaItemBase* item) { return item->type() != 2; });
    m_view->addItem(x, true);  // its group has no row here: kept in the list only
    const QString expected = QStringLiteral("a.mp4,Folder A[b.png,Inner[d.png]]");
    EXPECT_EQ(dump(), expected);
    EXPECT_TRUE(treeItemOf(folder)->isExpanded());
    EXPECT_FALSE(treeItemOf(inner)->isExpanded());
    // Rows exist for filtered items too: a.mp4, b.png, c.mp3, d.png, e.mp3, Folder A, Inner and
    // x.png make 8, though the tree above places just five of them.
    const int rowCount = m_view->rows().size();
    EXPECT_EQ(rowCount, 8);  // five files, two group rows, x

    // Another group and back: the same rows come back in the same places.
    QList<QPointer<VMediaListItemWidget>> alive;
    // Guarded pointers turn null when their row is destroyed, so after the view is gone a leaked
    // row would still show here, nested or not.
    for (VMediaListItemWidget* row : m_view->rows())
        alive.append(row);
    m_view->setGroup(other, [](VMediaItemBase*) { return true; });
    EXPECT_EQ(dump(), QStringLiteral("x.png"));
    m_view->setGroup(root, [](VMediaItemBase* item) { return item->type() != 2; });
    EXPECT_EQ(dump(), expected);
    EXPECT_EQ(m_view->rows().size(), rowCount);

    // Expanding and collapsing a group row is remembered in its group.
    tree()->expandItem(treeItemOf(inner));
    // Inner was created folded and Folder A unfolded, so both flags have to change for these
    // checks to pass; neither can succeed on its starting value.
    EXPECT_TRUE(inner->isUnfold());
    tree()->collapseItem(treeItemOf(folder));
    EXPECT_FALSE(folder->isUnfold());

    // Destroying the view releases every row once, nested ones included.
    m_view.reset();
    for (const auto& row : alive)
        EXPECT_TRUE(row.isNull());
}

TEST_F(MediaListTest, SwitchingGroupsRestoresEachGroupsScrollPosition)
{
    VMediaGroup* root = media();
    // Thirty rows are far more than a view 400 pixels high can show, which leaves room to scroll
    // past row 10. The number is padded to two digits, so 7 gives "p07.png".
    for (int i = 0; i < 30; ++i)
        file(root, "still.png", QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')));
    VMediaGroup* other = manager()->addGroup(VSafeObjectRegistry::createGuid(), "Other", kMediaGroup, nullptr, -1,
                                             true, true);
    file(other, "still.png", "x.png");
    viewOf(root);
    // viewOf made rows for the first group alone. The other group's item needs its row in the list
    // before setGroup can place it.
    m_view->addItem(other->mediaItems(false).first(), true);
    showView();
    QScrollBar* bar = tree()->verticalScrollBar();
    // The tree scrolls by rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 10; }));
    bar->setValue(10);

    // The other group has a single row, so its scroll position can be nothing but 0. Getting 10
    // back afterwards therefore means the value was kept for the first group and not simply left
    // in the scroll bar. The position is waited for because the tree updates its range in the
    // event loop.
    m_view->setGroup(other, [](VMediaItemBase*) { return true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 0; }));
    m_view->setGroup(root, [](VMediaItemBase*) { return true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 10; })) << bar->value();
}

TEST_F(MediaListTest, ColumnsFollowTheShownGroupType)
{
    struct Case
    {
        int type;
        QStringList hidden;
        bool headerHidden;
    } cases[] = {
        {1, {}, false},
        {2, {"路径", "分辨率"}, false},
        {16, {"缩略图-名称", "路径", "时长", "分辨率"}, false},
        {128, {"类型", "路径", "时长", "分辨率"}, true},
        {8, {}, false},
    };
    viewOf(media());
    // Maps column names to column indexes. With five columns, type 16 is left with 类型 alone and
    // type 128 with 缩略图-名称 alone. Type 8 comes last so that it has to bring back the header and
    // the columns type 128 hid.
    const QMap<QString, int> columns = m_view->getListColumnMap();
    ASSERT_EQ(columns.size(), 5);
    for (const Case& c : cases) {
        VMediaGroup* shown = manager()->addGroup(VSafeObjectRegistry::createGuid(), QString::number(c.type), c.type,
                                                 nullptr, -1, true, true);
        m_view->setGroup(shown, [](VMediaItemBase*) { return true; });
        QStringList hidden;
        for (auto it = columns.constBegin(); it != columns.constEnd(); ++it) {
            if (tree()->isColumnHidden(it.value()))
                hidden << it.key();
        }
        // Only the set of hidden columns matters, so both lists are sorted before they are
        // compared.
        std::sort(hidden.begin(), hidden.end());
        QStringList wanted = c.hidden;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(hidden, wanted) << "group type " << c.type;
        EXPECT_EQ(tree()->header()->isHidden(), c.headerHidden) << "group type " << c.type;
    }
}

TEST_F(MediaListTest, CurrentNodeIsTheGroupNewThingsGoInto)
{
    VMediaGroup* root = media();
    VMediaItemBase* a = file(root, "still.png", "a.png");
    VMediaGroup* folder = subGroup(root, "Folder A", true);
    VMediaItemBase* b = file(folder, "still.png", "b.png");
    VMediaGroup* inner = subGroup(folder, "Inner", false);
    VMediaItemBase* c = file(inner, "still.png", "c.png");
    viewOf(root);
    showView();
    EXPECT_EQ(m_view->currentNode(), root) << "nothing selected";

    struct Case
    {
        const char* name;
        VMediaListNodeItem* current;
        // Whether Inner is open decides the answer for a row inside it. Under a collapsed Inner
        // the result is the shown root, not Folder A, even though Folder A is open; a hidden view
        // gives the root as well.
        bool innerOpen;
        bool visible;
        VMediaListNodeItem* expected;
    } cases[] = {
        {"top-level media row", a, false, true, root},
        {"media row in a sub-group", b, false, true, folder},
        {"group row", folder, false, true, folder},
        {"row under a collapsed group", c, false, true, root},
        {"row under an expanded group", c, true, true, inner},
        {"view hidden", b, false, false, root},
    };
    for (const Case& k : cases) {
        m_view->setVisible(k.visible);
        // Made current first: a visible tree opens the groups above its current row.
        tree()->setCurrentItem(treeItemOf(k.current));
        treeItemOf(inner)->setExpanded(k.innerOpen);
        EXPECT_EQ(m_view->currentNode(), k.expected) << k.name;
    }
    m_view->show();
    // Rows selected without a current row: no node.
    tree()->setCurrentItem(nullptr);
    treeItemOf(a)->setSelected(true);
    ASSERT_FALSE(tree()->selectedItems().isEmpty());
    // This differs from the check at the top of the test: with nothing selected the shown group is
    // the answer, but a selection without a current row gives null, so callers must be ready for
    // both.
    EXPECT_EQ(m_view->currentNode(), nullptr);
}

TEST_F(MediaListTest, NewFoldersAreCreatedByCommandWhereTheyBelong)
{
    VMediaGroup* root = media();
    VMediaItemBase* a = file(root, "still.png", "a.png");
    VMediaGroup* folder = subGroup(root, "Folder A", true);
    // A mask of its own sets this folder apart from the root, so the checks below can tell from
    // which group a new folder took its mask.
    folder->setAcceptedMediaTypes(0x4);
    VMediaItemBase* b = file(folder, "still.png", "b.png");
    viewOf(root);
    showView();
    // The view does not make rows for new groups on its own here; the feeder does it when the
    // manager announces one. Without it the check of the current row after addFolder would have no
    // row to find.
    m_feeder = std::make_unique<GroupRowFeeder>(m_view.get());

    // At the end of the current row's group, with that group's kind mask.
    tree()->setCurrentItem(treeItemOf(b));
    VMediaGroup* added = m_view->addFolder();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->name(), QStringLiteral("文件夹"));
    EXPECT_EQ(added->parentGroup(), folder);
    // Folder A held just b.png, at index 0, so an appended folder lands at index 1.
    EXPECT_EQ(folder->nodes().indexOf(added), 1);
    EXPECT_EQ(added->acceptedMediaTypes(), 0x4);
    EXPECT_FALSE(added->isUnfold());
    EXPECT_EQ(tree()->currentItem(), treeItemOf(added)) << "the panel makes the new group row current";

    struct Case
    {
        const char* name;
        VMediaListNodeItem* current;
        VMediaGroup* parent;
        int index;
    } cases[] = {
        {"after a top-level row", a, root, 1},
        {"after a row in a sub-group", b, folder, 1},
        {"after a group row", folder, root, 3},  // a, new folder, Folder A
    };
    // The passes build on each other. The first turns the root into a, new folder, Folder A, which
    // is why inserting after Folder A, now at index 2, gives index 3 in the last pass. In Folder A
    // the insert lands between b.png and the folder addFolder made.
    for (const Case& k : cases) {
        tree()->setCurrentItem(treeItemOf(k.current));
        // A copy taken before the insertion, since the group's own list changes with the command.
        const QList<VMediaListNodeItem*> before = k.parent->nodes();
        m_view->insertFolder();
        const QList<VMediaListNodeItem*> after = k.parent->nodes();
        ASSERT_EQ(after.size(), before.size() + 1) << k.name;
        auto* made = dynamic_cast<VMediaGroup*>(after.at(k.index));
        ASSERT_NE(made, nullptr) << k.name;
        // The cast alone proves too little: in the second pass index 1 of Folder A already held
        // the group made by addFolder. The node must also be absent from the earlier list to count
        // as new.
        EXPECT_FALSE(before.contains(made)) << k.name;
        EXPECT_EQ(made->acceptedMediaTypes(), k.parent->acceptedMediaTypes()) << k.name;
    }
    // One command from addFolder and one from each of the three insertions.
    EXPECT_EQ(m_commands.types(), QList<int>({201, 201, 201, 201}));

    // Without a current row nothing is made.
    tree()->setCurrentItem(nullptr);
    m_view->insertFolder();
    EXPECT_EQ(m_commands.types().size(), 4);
}

namespace {

// Opens the tree's editor on the row's name as the row's rename does, types
// the text and ends the edit with the key.
void editName(VMediaTreeWidget* tree, QTreeWidgetItem* row, const QString& text, Qt::Key key)
{
    tree->setCurrentItem(row);
    // QTreeWidget::editItem opens an editor only on an item that has the editable flag. The flag
    // is lent for that one call and taken back at once; the open editor stays.
    const Qt::ItemFlags flags = row->flags();
    row->setFlags(flags | Qt::ItemIsEditable);
    tree->editItem(row, 0);
    row->setFlags(flags);
    QLineEdit* editor = nullptr;
    // An editor from an earlier edit can still be a child of the viewport while it waits to be
    // deleted, so the visible one is picked.
    for (QLineEdit* open : tree->viewport()->findChildren<QLineEdit*>()) {
        if (open->isVisible())
            editor = open;
    }
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    QTest::keyClick(editor, key);
    // Qt's item delegate commits a Return key through a queued call, so the new name is not handed
    // over until events are processed.
    QCoreApplication::processEvents();
}

}  // namespace

TEST_F(MediaListTest, RenamesLeaveAsCommandsAndEmptyNamesComeBack)
{
    VMediaGroup* root = media();
    VMediaItemBase* clip = file(root, "clip.mp4", "a.mp4");
    VMediaGroup* folder = subGroup(root, "Folder A", true);
    viewOf(root);
    showView();

    // The passes share the same two rows, and a new name carries over: after the second pass the
    // folder is expected to be Stage throughout. Typed names are trimmed, so " Stage " becomes
    // "Stage". Escape on the media row still sends the rename with the typed text, where Qt's own
    // delegate would drop it.
    struct Case
    {
        const char* name;
        VMediaListNodeItem* row;
        const char* typed;
        Qt::Key key;
        QList<int> commands;
        const char* groupName;
        const char* itemName;
    } cases[] = {
        {"group row, spaces only", folder, "   ", Qt::Key_Return, {}, "Folder A", "a.mp4"},
        {"group row, new name", folder, " Stage ", Qt::Key_Return, {204}, "Stage", "a.mp4"},
        {"media row, its own name", clip, "a.mp4", Qt::Key_Return, {}, "Stage", "a.mp4"},
        {"media row, spaces only", clip, "  ", Qt::Key_Return, {}, "Stage", "a.mp4"},
        {"media row, Escape", clip, "intro", Qt::Key_Escape, {244}, "Stage", "intro"},
    };
    for (const Case& k : cases) {
        m_commands.clear();
        QTreeWidgetItem* row = treeItemOf(k.row);
        editName(tree(), row, QString::fromUtf8(k.typed), k.key);
        EXPECT_EQ(m_commands.types(), k.commands) << k.name;
        EXPECT_EQ(folder->name(), QString::fromUtf8(k.groupName)) << k.name;
        EXPECT_EQ(clip->name(), QString::fromUtf8(k.itemName)) << k.name;
        // When no command is sent, the tree item itself must show the old name again, because the
        // editor had put the typed spaces in its place.
        if (k.commands.isEmpty()) {
            EXPECT_EQ(row->text(0), k.row == folder ? folder->name() : clip->name()) << k.name;
        }
    }
}

TEST_F(MediaListTest, PreplanRenamesRefuseEmptyAndDuplicateNames)
{
    VMediaGroup* plans = manager()->addGroup(VSafeObjectRegistry::createGuid(), "plans", kPrePlanGroup,
                                             manager()->getMediaGroup(kPrePlanGroup), -1, true, true);
    VPrePlanMediaItem* opening = manager()->addPrePlan(VSafeObjectRegistry::createGuid(), {}, "开场", 0, 0, false);
    VPrePlanMediaItem* ending = manager()->addPrePlan(VSafeObjectRegistry::createGuid(), {}, "结尾", 0, 0, false);
    ASSERT_NE(opening, nullptr);
    ASSERT_NE(ending, nullptr);
    viewOf(plans, 2);
    showView();
    // addPrePlan is not handed the group, so this confirms that both preplans landed in it, in
    // order of creation, before the renames rely on it.
    ASSERT_EQ(dump(), QStringLiteral("开场,结尾"));

    struct Case
    {
        const char* name;
        const char* typed;
        bool mainKv;
        const char* box;
    } cases[] = {
        {"empty", "  ", false, "另存为播放预案|预案名称为空"},
        {"empty in the main key visual group", "", true, "另存为主KV|主KV名称为空"},
        {"another preplan's name", " 开场 ", false, "预案名称重复|与其他播放预案名称相同"},
        {"its own name with spaces", " 结尾  ", false, ""},
    };
    for (const Case& k : cases) {
        // The view asks this service which wording an empty name gets. It is assigned anew in each
        // pass, because the lambda refers to that pass's case.
        mediaLibServices().isMainKvGroupCurrent = [&k] { return k.mainKv; };
        m_commands.clear();
        // Set up before the edit, so that a box opened while the edit ends is already being
        // watched for.
        BoxWatch boxes;
        editName(tree(), treeItemOf(ending), QString::fromUtf8(k.typed), Qt::Key_Return);
        if (*k.box) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.seen.isEmpty(); })) << k.name;
            EXPECT_EQ(boxes.seen, QStringList{QString::fromUtf8(k.box)}) << k.name;
            // The row's editor opens again once the box is closed.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                const auto editors = tree()->viewport()->findChildren<QLineEdit*>();
                return std::any_of(editors.begin(), editors.end(), [](QLineEdit* e) { return e->isVisible(); });
            })) << k.name;
        } else {
            // Nothing signals that no box is coming, so the test allows 50 ms, about ten ticks of
            // the watcher, for one to appear. " 结尾  " trims to the row's own name and must pass
            // without box or command.
            QTest::qWait(50);
            EXPECT_TRUE(boxes.seen.isEmpty()) << k.name;
        }
        EXPECT_TRUE(m_commands.commands.isEmpty()) << k.name;
        EXPECT_EQ(ending->name(), QStringLiteral("结尾")) << k.name;
        EXPECT_EQ(treeItemOf(ending)->text(0), QStringLiteral("结尾")) << k.name;
    }
}

TEST_F(MediaListTest, PageKeysTurnOfficePagesOnlyAndDoubleClicksOpenDocuments)
{
    VMediaGroup* root = media();
    VMediaItemBase* clip = file(root, "clip.mp4", "a.mp4");
    for (int i = 0; i < 20; ++i)
        file(root, "still.png", QStringLiteral("p%1.png").arg(i));
    VMediaGroup* folder = subGroup(root, "Folder A", true);
    m_doc = std::make_unique<DocumentItem>(MediaType::Word, VSafeObjectRegistry::createGuid(), "notes.docx");
    DocumentItem& doc = *m_doc;
    // The two links are separate: insertNode puts the document at the top of the root's nodes, and
    // setGroup below gives it the way back to its group, which TearDown uses to take it out again.
    root->insertNode(&doc, 0);
    doc.setGroup(root);
    viewOf(root);
    showView();
    QList<QPair<VMediaItemBase*, bool>> turns;
    mediaListServices().officePrevNext = [&](VMediaItemBase* item, bool previous) { turns.append({item, previous}); };

    QScrollBar* bar = tree()->verticalScrollBar();
    // Waits for enough scroll range, since a value of 5 would otherwise be cut down to the maximum
    // and the check after each key would mean nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 5; }));
    struct KeyCase
    {
        const char* name;
        VMediaListNodeItem* current;
        Qt::Key key;
        QList<QPair<VMediaItemBase*, bool>> turns;
    } keyCases[] = {
        {"Page Up on a video", clip, Qt::Key_PageUp, {}},
        {"Page Down on a video", clip, Qt::Key_PageDown, {}},
        {"Page Up on a group row", folder, Qt::Key_PageUp, {}},
        {"Page Up on a document", &doc, Qt::Key_PageUp, {{&doc, true}}},
        {"Page Down on a document", &doc, Qt::Key_PageDown, {{&doc, false}}},
    };
    for (const KeyCase& k : keyCases) {
        turns.clear();
        tree()->setCurrentItem(treeItemOf(k.current));
        // Set after the current row, because making a row current can scroll the tree to it. From
        // here on, a change of the bar or the current row could only come from the key, which a
        // plain tree view would use to page.
        bar->setValue(5);
        QTest::keyClick(tree(), k.key);
        EXPECT_EQ(turns, k.turns) << k.name;
        EXPECT_EQ(bar->value(), 5) << k.name;
        EXPECT_EQ(tree()->currentItem(), treeItemOf(k.current)) << k.name;
    }

    // Double clicks: documents only once ready; a missing video still opens.
    clip->setSourceState(6);
    struct ClickCase
    {
        const char* name;
        VMediaListNodeItem* row;
        int docState;
        bool opens;
    } clickCases[] = {
        {"document still converting", &doc, 2, false},
        {"document ready", &doc, 3, true},
        {"video with its file missing", clip, 3, true},
        {"group row", folder, 3, false},
    };
    for (const ClickCase& k : clickCases) {
        // Set in each pass, also where another row is clicked, so the video opens and the group
        // row stays silent with the document ready.
        doc.setInitState(k.docState);
        Sent sent;
        QTreeWidgetItem* row = treeItemOf(k.row);
        // Scrolled into view first, because the rectangle read next depends on the scroll position
        // and a row out of sight has no point to click.
        tree()->scrollToItem(row);
        const QPoint at = tree()->visualItemRect(row).center();
        // Qt's item views accept a double click only on the index that was pressed before; without
        // this click the double click would count as a mere press.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QList<QPair<int, void*>> wanted;
        // The message carries the VMediaItemBase address as an untyped pointer, and the address of
        // the node base may differ from it, so the row is cast across before comparing. Comparing
        // whole lists also rules out a LibraryItemChosen sent by these clicks.
        if (k.opens)
            wanted.append({int(MsgId::OpenDocumentMedia), static_cast<void*>(dynamic_cast<VMediaItemBase*>(k.row))});
        EXPECT_EQ(sent.messages, wanted) << k.name;
    }
}

TEST_F(MediaListTest, ChoosingARowRechecksMissingFilesAndAnnouncesPreplans)
{
    VMediaGroup* plans = manager()->addGroup(VSafeObjectRegistry::createGuid(), "plans", kPrePlanGroup,
                                             manager()->getMediaGroup(kPrePlanGroup), -1, true, true);
    VPrePlanMediaItem* preplan = manager()->addPrePlan(VSafeObjectRegistry::createGuid(), {}, "开场", 0, 0, false);
    viewOf(plans, 2);
    // Created after the view, so that messages sent while rows are built don't count. The payload
    // expected below is the row widget, not the preplan.
    Sent sent;
    tree()->setCurrentItem(treeItemOf(preplan));
    EXPECT_EQ(sent.messages,
              (QList<QPair<int, void*>>{{int(MsgId::LibraryItemChosen), static_cast<void*>(m_view->rowOfItem(preplan))}}));

    VMediaItemBase* lost = file(media(), "still.png", "lost.png");
    VMediaItemBase* there = file(media(), "still.png", "there.png");
    viewOf(media());
    QStringList rechecked;
    mediaListServices().recheckFile = [&](const QString& path) { rechecked << path; };
    lost->setSourceState(6);
    // The intact file is chosen first. Its absence from the list shows that a present file is not
    // rechecked, and it makes the step to the missing one a real change of the current row.
    tree()->setCurrentItem(treeItemOf(there));
    tree()->setCurrentItem(treeItemOf(lost));
    EXPECT_EQ(rechecked, QStringList{lost->path()});
}

TEST_F(MediaListTest, ContextMenusFollowTheGroupType)
{
    struct Case
    {
        const char* name;
        int groupType;
        bool onRow;
        const char* menu;  // the menu's title; empty: no menu
    } cases[] = {
        {"media row", 1, true, "MediaItem"},
        {"empty space of a media group", 1, false, "MediaSourceLib"},
        {"empty space of a tools group", 16, false, ""},
        {"processor screen row", 128, true, ""},
        {"empty space of the processor group", 128, false, ""},
    };
    for (const Case& k : cases) {
        VMediaGroup* shown = k.groupType == 1 ? media()
                                              : manager()->addGroup(VSafeObjectRegistry::createGuid(),
                                                                    QString::number(k.groupType), k.groupType,
                                                                    nullptr, -1, true, true);
        // Both media cases share the default group and its single file; the other cases get a new
        // group each, which is filled here. A row is needed even for clicks into empty space, as
        // the test makes the first row current.
        if (shown->nodes().isEmpty())
            file(shown, "still.png", QStringLiteral("%1.png").arg(k.groupType));
        viewOf(shown);
        showView();
        QTreeWidgetItem* row = tree()->topLevelItem(0);
        ASSERT_NE(row, nullptr) << k.name;
        tree()->setCurrentItem(row);
        // The view looks for the row 30 pixels above the click.
        const QPoint at = k.onRow ? tree()->visualItemRect(row).center() + QPoint(0, 30)
                                  : QPoint(20, m_view->height() - 10);
        QString shownMenu;
        // Scheduled before the event because an open menu blocks in its own loop, where this then
        // runs, notes the title and closes the menu. Where no menu opens, it runs in processEvents
        // below, finds no popup and leaves the title empty.
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                shownMenu = menu->title();
                EXPECT_EQ(m_view->openMenu(), menu);
                m_view->closeMenu();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_view->mapToGlobal(at));
        // Qt events start out accepted, so the flag is cleared first; only then does isAccepted
        // tell whether the view took the event.
        event.ignore();
        QCoreApplication::sendEvent(m_view.get(), &event);
        QCoreApplication::processEvents();
        EXPECT_EQ(shownMenu, QString::fromLatin1(k.menu)) << k.name;
        EXPECT_EQ(event.isAccepted(), *k.menu != 0) << k.name;
        EXPECT_EQ(m_view->openMenu(), nullptr) << k.name;
    }
}

TEST_F(MediaListTest, RemovingTheCurrentRowMovesCurrentToTheRowBelowInExtendedSelection)
{
    // a.png, Folder (open) [b.png], c.png: the rows below and above are found
    // on screen, across group rows; single selection keeps the tree's own rule
    // (the parent of a removed only child).
    struct Case
    {
        const char* name;
        QAbstractItemView::SelectionMode mode;
        const char* removed;
        const char* currentAfter;
    } cases[] = {
        {"extended, only row of a folder", QAbstractItemView::ExtendedSelection, "b.png", "c.png"},
        {"extended, last row", QAbstractItemView::ExtendedSelection, "c.png", "b.png"},
        {"single, only row of a folder", QAbstractItemView::SingleSelection, "b.png", "Folder"},
    };
    // On screen the rows are a, Folder, b, c. Removing b makes c below it current, outside the
    // folder; removing c leaves nothing below, so the row above, b inside the folder, is next.
    for (const Case& k : cases) {
        // The view goes before the library is cleared, since its rows refer to the items.
        // Everything is rebuilt in each pass, so no pass depends on what the one before removed.
        m_view.reset();
        manager()->clear();
        manager()->createDefaultGroups();
        file(media(), "still.png", "a.png");
        VMediaGroup* folder = subGroup(media(), "Folder", true);
        VMediaItemBase* b = file(folder, "still.png", "b.png");
        VMediaItemBase* c = file(media(), "still.png", "c.png");
        viewOf(media());
        m_view->setSelectionMode(k.mode);
        showView();
        // Compared through QByteArray, because == on two char pointers would compare addresses and
        // not text.
        VMediaItemBase* gone = QByteArray(k.removed) == "b.png" ? b : c;
        tree()->setCurrentItem(treeItemOf(gone));
        QPointer<VMediaListItemWidget> row = m_view->rowOfItem(gone);
        const int before = m_view->rows().size();
        ASSERT_TRUE(m_view->removeItem(gone));
        EXPECT_TRUE(row.isNull()) << k.name;
        EXPECT_EQ(m_view->rows().size(), before - 1) << k.name;
        EXPECT_EQ(nameOf(tree()->currentItem()), QString::fromLatin1(k.currentAfter)) << k.name;
    }
}

TEST_F(MediaListTest, ScreenshotOfAGroupWithSubGroups)
{
    const Nested library = nestedLibrary();
    // Lets the pool finish and delivers its events before the rows are built, so the picture
    // doesn't depend on how far that work has got.
    manager()->initPool()->waitForDone();
    QCoreApplication::processEvents();
    viewOf(library.root);
    showView();
    // Inner is created folded, so without this its two files would be missing from the picture,
    // though dump() would list them all the same.
    tree()->expandItem(treeItemOf(library.inner));
    tree()->setCurrentItem(treeItemOf(library.folder));
    QTest::qWait(50);
    EXPECT_EQ(dump(), QStringLiteral("a.mp4,Folder A[b.png,Inner[c.mp3,d.png]],e.mp3"));
    EXPECT_TRUE(m_view->grab().save(UiTest::screenshotPath("medialist_groups.png")));
}
