// Drags in the library's list view: drop zones, rows moved through real drop
// events (tree, library groups and the move command kept in step), files and
// folders dropped from outside, folder import through the real commands, and
// moves replayed from a peer.
#include "commands/medialibrarycommands.h"
#include "core/commandmanager.h"
#include "core/datapack.h"
#include "media/mediadrag.h"
#include "mediaplaycontainerfixture.h"
#include "panels/medialib/folderexpand.h"
#include "panels/medialib/medialistcontainer.h"
#include "panels/medialib/medialistitemwidget.h"
#include "tests/recordinglink.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <unistd.h>

using namespace medialibtest;

namespace {

// ---- zones -------------------------------------------------------------------------

TEST(ListDropZones, ThirdsOfGroupRowsHalvesOfMediaRows)
{
    // The rows are built by hand and the rectangles are made up, so this test needs no layout and
    // no shown window.
    VMediaListContainer view;
    VMediaGroup group(VSafeObjectRegistry::createGuid(), QStringLiteral("Zones"), 1, nullptr);
    VMediaListItemWidget mediaRow({QStringLiteral("clip")}, &view);
    VMediaListItemWidget groupRow({QStringLiteral("folder")}, &view);
    // Having a group is the one thing that sets this row apart from mediaRow, and it switches the
    // zones from halves to thirds.
    groupRow.setGroup(&group);
    QTreeWidgetItem plain(QStringList{QStringLiteral("plain")});
    VMediaTreeWidget treeWidget;
    VMediaTreeWidget* tree = &treeWidget;

    // The zone values are 0 for above, 1 for into, 2 for below and -1 for no zone. Media rows
    // never give 1, since nothing can be dropped into them.
    struct Case
    {
        bool groupRow;
        int height;
        int dy;  // from the zone's top
        int zone;
    };
    // Thirds use whole-number division. At height 32 a third is 10, so dy 0 to 9 is above, 22 to
    // 31 is below, and the 12 pixels between are into. At height 33 a third is 11, which moves the
    // first border to 11 and leaves the second at 22.
    const Case cases[] = {
        // media rows: upper half above, lower half below
        {false, 32, 0, 0}, {false, 32, 15, 0}, {false, 32, 16, 2}, {false, 32, 31, 2},
        // odd height: the middle line belongs to neither half
        {false, 33, 15, 0}, {false, 33, 16, -1}, {false, 33, 17, 2},
        // outside the rectangle
        {false, 32, -1, -1}, {false, 32, 32, -1}, {true, 32, 32, -1},
        // group rows: upper third above, lower third below, the rest into
        {true, 32, 0, 0}, {true, 32, 9, 0}, {true, 32, 10, 1}, {true, 32, 21, 1}, {true, 32, 22, 2}, {true, 32, 31, 2},
        {true, 33, 10, 0}, {true, 33, 11, 1}, {true, 33, 21, 1}, {true, 33, 22, 2},
    };
    for (const Case& c : cases) {
        // The top lies at 100 rather than 0, so code that forgot to subtract the rectangle's top
        // would fail here.
        const QRect zone(10, 100, 300, c.height);
        QTreeWidgetItem* row = c.groupRow ? static_cast<QTreeWidgetItem*>(&groupRow) : &mediaRow;
        EXPECT_EQ(tree->getLineInFolderItemModel(row, zone, QPoint(50, 100 + c.dy)), c.zone)
            << (c.groupRow ? "group" : "media") << " row, height " << c.height << ", dy " << c.dy;
    }
    // Left of the rectangle, and an item that is not a row.
    EXPECT_EQ(tree->getLineInFolderItemModel(&mediaRow, QRect(10, 100, 300, 32), QPoint(5, 110)), -1);
    // The point lies well inside the rectangle, so the -1 can come from the kind of item alone.
    EXPECT_EQ(tree->getLineInFolderItemModel(&plain, QRect(10, 100, 300, 32), QPoint(50, 110)), -1);
}

// ---- folder import -----------------------------------------------------------------

bool writePng(const QString& path)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // The result of save is passed on so that callers can assert it. A picture that was not
    // written would otherwise look like one the import left out.
    return image.save(path, "PNG");
}

// "name" for an item (its file name), "name[...]" for a group with its nodes.
QString dumpGroup(const VMediaGroup* group)
{
    // Nodes are written in the group's own order, and sub-groups recurse, so one string comparison
    // checks order, nesting and names together. A group S with a picture a.png and an empty group
    // T gives "S[a.png T[]]".
    QStringList parts;
    for (VMediaListNodeItem* node : group->nodes()) {
        if (node->nodeKind() == VMediaListNodeItem::GroupNode) {
            parts << dumpGroup(static_cast<VMediaGroup*>(node));
        } else {
            auto* item = static_cast<VMediaItemBase*>(node);
            parts << (item->path().isEmpty() ? item->name() : QFileInfo(item->path()).fileName());
        }
    }
    return group->name() + QLatin1Char('[') + parts.join(QLatin1Char(' ')) + QLatin1Char(']');
}

// Looks at direct children only and returns the first match, or null if there is none, so callers
// assert the result before using it.
VMediaGroup* subGroupNamed(const VMediaGroup* group, const QString& name)
{
    for (VMediaListNodeItem* node : group->nodes())
        if (node->nodeKind() == VMediaListNodeItem::GroupNode && static_cast<VMediaGroup*>(node)->name() == name)
            return static_cast<VMediaGroup*>(node);
    return nullptr;
}

class FolderImport : public LibraryTest
{
};

TEST_F(FolderImport, SubFoldersFirstThenMatchingFilesStayingInsideTheFolder)
{
    // Show/ a-sub/deeper/x.png, b-sub/clip.png, a.png, z.png, notes.txt, a link
    // to a file inside (taken), a link out of the folder, a link to the folder
    // itself, a linked folder outside and, for other users than the superuser,
    // a folder nobody may read.
    const QString show = m_dir.filePath("Show");
    // Lives until the end of the test, so the links that lead out of the folder point at things
    // that really exist and are not skipped merely for being broken.
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(show + "/a-sub/deeper") && QDir().mkpath(show + "/b-sub") &&
                QDir().mkpath(show + "/locked"));
    for (const char* name : {"a-sub/deeper/x.png", "b-sub/clip.png", "a.png", "z.png", "locked/hidden.png"})
        ASSERT_TRUE(writePng(show + "/" + name)) << name;
    QFile text(show + "/notes.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    ASSERT_TRUE(writePng(outside.filePath("secret.png")));
    // The first argument is the link's target and the second is the link itself, so inner.png
    // points to z.png.
    ASSERT_TRUE(QFile::link(show + "/z.png", show + "/inner.png"));
    ASSERT_TRUE(QFile::link(outside.filePath("secret.png"), show + "/escape.png"));
    ASSERT_TRUE(QFile::link(show, show + "/loop"));
    ASSERT_TRUE(QFile::link(outside.path(), show + "/linked-dir"));
    // An empty permission set takes away reading, writing and entering. It can be set only after
    // hidden.png has been written.
    QFile::setPermissions(show + "/locked", QFileDevice::Permissions());
    // The superuser is not held back by permission bits, so for that user the locked folder is
    // imported like the others and the expected text differs.
    const bool superuser = ::geteuid() == 0;

    VMediaGroup* media = group(1);
    VMediaListContainer view;
    view.setGroup(media, [](VMediaItemBase*) { return true; });
    // Counted beforehand so that the check below does not depend on what the group already holds.
    const int before = media->nodeCount();
    view.importFolderInto(show + "/", media);  // a trailing separator still names the group
    // Permissions come back before the first assertion that could leave the test, since a folder
    // that cannot be read or entered could not be emptied when the temporary folder is cleaned up.
    QFile::setPermissions(show + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The folder adds exactly one node, its own group. Its files must not land beside it.
    ASSERT_EQ(media->nodeCount(), before + 1);
    VMediaGroup* imported = subGroupNamed(media, "Show");
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->type(), media->type());
    EXPECT_FALSE(imported->isUnfold());
    // Folders come first and then files, by name in both cases. The taken link keeps its own name,
    // inner.png. The locked folder leaves no empty group behind for ordinary users, and the text
    // file and the other three links leave no trace.
    const QString expected = superuser ? "Show[a-sub[deeper[x.png]] b-sub[clip.png] locked[hidden.png] a.png inner.png z.png]"
                                       : "Show[a-sub[deeper[x.png]] b-sub[clip.png] a.png inner.png z.png]";
    EXPECT_EQ(dumpGroup(imported), expected);
}

TEST_F(FolderImport, StopsAtTheDepthLimitAndTakesSingleFiles)
{
    QString path = m_dir.filePath("deep");
    // Makes a chain two folders longer than the limit, with one picture in every "d" folder and
    // none in "deep" itself.
    for (int level = 0; level < MediaLib::kMaxFolderDepth + 2; ++level) {
        path += QStringLiteral("/d");
        ASSERT_TRUE(QDir().mkpath(path));
        ASSERT_TRUE(writePng(path + "/x.png"));
    }
    VMediaGroup* media = group(1);
    VMediaListContainer view;
    view.setGroup(media, [](VMediaItemBase*) { return true; });
    view.importFolderInto(m_dir.filePath("deep"), media);
    VMediaGroup* deep = subGroupNamed(media, "deep");
    ASSERT_NE(deep, nullptr);
    // One picture per level makes the count a measure of depth. The chain holds kMaxFolderDepth +
    // 2 pictures and kMaxFolderDepth - 1 arrive, so "deep" counts as the first level and the
    // lowest three folders are left out.
    EXPECT_EQ(deep->mediaItems(true).size(), MediaLib::kMaxFolderDepth - 1);

    // A single file is added as it is.
    VMediaGroup* target = group(1, "Singles");
    // Given a file instead of a folder, importFolderContents puts it straight into the target
    // without making a group around it.
    const QString file = m_dir.filePath("single.png");
    ASSERT_TRUE(writePng(file));
    view.importFolderContents(file, target);
    EXPECT_EQ(dumpGroup(target), "Singles[single.png]");
    // No group, no path or a missing folder: nothing.
    view.importFolderInto(m_dir.filePath("missing"), nullptr);
    view.importFolderInto(QString(), target);
    view.importFolderContents(m_dir.filePath("missing"), target);
    // The unchanged dump also shows that a missing folder does not leave an empty group with its
    // name.
    EXPECT_EQ(dumpGroup(target), "Singles[single.png]");
}

// ---- rows moved by drops -----------------------------------------------------------

// The move commands offered to the peers: node, from, to and index.
QStringList movesOf(const RecordingLink& link)
{
    // Keeps the order in which the commands were recorded, which matters where several rows move
    // in one drop.
    QStringList moves;
    for (const VCMD::CommandPtr& command : link.ofType(CmdImpl::Media::MoveTo::Type)) {
        QString node, from, to;
        int index = 0;
        // The variables must have the types and order in which the command packs its arguments:
        // three strings, then a number.
        VDataPack::unpackArgs(command->arguments(), node, from, to, index);
        moves << QStringList{node, from, to, QString::number(index)}.join(' ');
    }
    return moves;
}

// Fixture for a shown list with a recorder in place of the peers. Tests name entries by short
// names such as "m1" or "Sub", and the helpers turn these into rows, guids and view positions.
class ListDrag : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        // The command manager is a singleton that outlives the fixture, so TearDown has to take
        // this pointer out again before m_link is destroyed.
        VCMD::VCommandManager::instance()->setLanLink(&m_link);
    }
    void TearDown() override
    {
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        // The list goes before the base class tears down, because its rows refer to groups and
        // items of the library.
        m_list.reset();
        LibraryTest::TearDown();
    }

    // The shown group: m1 m2 m3 Sub[s1 s2 Inner[i1]] m4, every entry with a row.
    void buildScene()
    {
        m_shown = group(1);
        for (const char* name : {"m1", "m2", "m3"})
            m_items[name] = picture(m_shown, name);
        // Creation order is the order in the group. Sub is made after m3 and before m4, which
        // gives it index 3, a number the expected moves rely on.
        m_sub = manager()->addGroup(VSafeObjectRegistry::createGuid(), "Sub", 1, m_shown, -1, true, true);
        m_items["s1"] = picture(m_sub, "s1");
        m_items["s2"] = picture(m_sub, "s2");
        m_inner = manager()->addGroup(VSafeObjectRegistry::createGuid(), "Inner", 1, m_sub, -1, true, true);
        m_items["i1"] = picture(m_inner, "i1");
        m_items["m4"] = picture(m_shown, "m4");

        m_list = std::make_unique<VMediaListContainer>();
        m_list->resize(800, 600);
        m_list->setGroup(m_shown, [](VMediaItemBase*) { return true; });
        announce(m_shown);
        m_list->setGroup(m_shown, [](VMediaItemBase*) { return true; });
        m_list->show();
        // Positions are computed from row rectangles, so the window has to be up before a test
        // asks for them.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_list.get()));
    }
    // As the panel does for every entry it is told of.
    void announce(VMediaGroup* group)
    {
        for (VMediaListNodeItem* node : group->nodes()) {
            if (node->nodeKind() == VMediaListNodeItem::GroupNode) {
                // The group's row is made before the walk goes down into its nodes, so parents
                // come before children.
                m_list->addGroupRow(static_cast<VMediaGroup*>(node), false);
                announce(static_cast<VMediaGroup*>(node));
            } else {
                m_list->addItem(static_cast<VMediaItemBase*>(node), true);
            }
        }
    }

    VMediaTreeWidget* tree() const { return m_list->getMediaTreeWidget(); }
    // The two groups are kept as members and not in m_items, so they need their own branches. The
    // shown group has no row and cannot be asked for here.
    VMediaListItemWidget* row(const QString& name) const
    {
        if (name == "Sub")
            return m_list->groupRowOf(m_sub);
        if (name == "Inner")
            return m_list->groupRowOf(m_inner);
        return m_list->rowOfItem(m_items.value(name));
    }
    // Unlike row(), this also knows "shown", because moves name the shown group as source or
    // target. Any other name must be a key of m_items, as the found item is used unchecked.
    QString guidOf(const QString& name) const
    {
        if (name == "Sub")
            return m_sub->guid();
        if (name == "Inner")
            return m_inner->guid();
        if (name == "shown")
            return m_shown->guid();
        return m_items.value(name)->guid();
    }
    // "node from to index" with names for guids, as the recorder keeps them.
    QString move(const QString& node, const QString& from, const QString& to, int index) const
    {
        // Must stay in step with the text built by movesOf, because the two are compared as
        // strings.
        return QStringList{guidOf(node), guidOf(from), guidOf(to), QString::number(index)}.join(' ');
    }

    // The tree in the form of dumpGroup, for the shown group's top level.
    QString dumpTree() const
    {
        // The shown group has no row of its own, so its name is put around the top-level rows by
        // hand. That makes the result directly comparable with dumpGroup(m_shown).
        QStringList parts;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            parts << dumpItem(tree()->topLevelItem(i));
        return m_shown->name() + "[" + parts.join(' ') + "]";
    }
    static QString dumpItem(QTreeWidgetItem* item)
    {
        // A foreign item, or a media row without its item, is written as "?", so a stray row shows
        // up as a difference instead of crashing the test.
        auto* r = dynamic_cast<VMediaListItemWidget*>(item);
        if (!r)
            return "?";
        if (!r->isGroupRow())
            return r->mediaItem() ? QFileInfo(r->mediaItem()->path()).fileName() : "?";
        QStringList parts;
        for (int i = 0; i < item->childCount(); ++i)
            parts << dumpItem(item->child(i));
        return r->group()->name() + "[" + parts.join(' ') + "]";
    }

    enum Spot { Above, Into, Below, DeadBand, Empty };
    // A view position for the spot of the target row, found the way the view
    // finds it: the row 30 pixels above the position, and its rectangle moved
    // down by its own height.
    QPoint spotOf(VMediaListItemWidget* target, Spot spot) const
    {
        if (spot == Empty) {
            // Goes down through expanded groups to the lowest row on screen. With rows 20 pixels
            // high the point lies 60 below that row, and still 30 below it after the view has
            // looked 30 pixels up. The target is not used here and may be null.
            QTreeWidgetItem* last = tree()->topLevelItem(tree()->topLevelItemCount() - 1);
            while (last->childCount() && last->isExpanded())
                last = last->child(last->childCount() - 1);
            const QRect r = tree()->visualItemRect(last);
            return QPoint(r.center().x(), r.bottom() + 2 * r.height() + 20);
        }
        const QRect r = tree()->visualItemRect(target);
        // With a row at 100 to 131 the zone is 132 to 163. Above gives 134, Into 147, Below 160
        // and DeadBand 131. Thirty pixels higher these are 104, 117, 130 and 101, all on the row.
        // That holds for row heights of 31 to 33; other heights need new offsets.
        const QRect zone = r.translated(0, r.height());
        switch (spot) {
        case Above:
            return QPoint(zone.center().x(), zone.top() + 2);
        case Into:
            return zone.center();
        case Below:
            return QPoint(zone.center().x(), zone.bottom() - 3);
        default:
            return QPoint(zone.center().x(), zone.top() - 1);
        }
    }

    void select(const QStringList& names)
    {
        tree()->clearSelection();
        for (const QString& name : names)
            row(name)->QTreeWidgetItem::setSelected(true);
        // NoUpdate keeps the selection made above. Without it, setting the current item would
        // change which rows are selected.
        if (!names.isEmpty())
            tree()->setCurrentItem(row(names.first()), 0, QItemSelectionModel::NoUpdate);
    }
    // The list drag of the selected rows, as the tree starts it.
    std::unique_ptr<QMimeData> listDragData() const
    {
        // A group row stands for its group and a media row for its item. The caller owns the
        // returned data and must keep it alive while events are sent, since drag events hold a
        // bare pointer to it.
        QList<VMediaListNodeItem*> nodes;
        for (VMediaListItemWidget* r : tree()->getSelectedItems())
            nodes << (r->isGroupRow() ? static_cast<VMediaListNodeItem*>(r->group()) : r->mediaItem());
        return MediaDrag::listDrag(nodes).mimeData;
    }
    // A drag reaches the view only after the view took its entry.
    void enter(const QMimeData* data)
    {
        QDragEnterEvent entry(QPoint(5, 5), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_list.get(), &entry);
        ASSERT_TRUE(entry.isAccepted());
    }
    void dropAt(const QMimeData* data, const QPoint& pos)
    {
        enter(data);
        QDropEvent drop(QPointF(pos), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent returns after the handler has run, so tests can check the tree and groups
        // right away.
        QCoreApplication::sendEvent(m_list.get(), &drop);
    }
    void dragMoveAt(const QMimeData* data, const QPoint& pos)
    {
        // The entry is sent anew before every move, so one test can try several positions in a
        // row.
        enter(data);
        QDragMoveEvent moveEvent(pos, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_list.get(), &moveEvent);
    }
    QList<bool> linesShown() const
    {
        // The order is that of dropLines(): top, bottom, left, right.
        QList<bool> shown;
        for (QLabel* line : m_list->dropLines())
            shown << line->isVisible();
        return shown;
    }

    RecordingLink m_link;
    std::unique_ptr<VMediaListContainer> m_list;
    VMediaGroup* m_shown = nullptr;
    VMediaGroup* m_sub = nullptr;
    VMediaGroup* m_inner = nullptr;
    // Keys are names without ".png". Groups are not in here.
    QMap<QString, VMediaItemBase*> m_items;
};

TEST_F(ListDrag, RowDropsMoveTreeAndGroupsTogetherAndTellThePeers)
{
    struct Case
    {
        const char* what;
        QStringList dragged;
        const char* target;  // empty: the empty space below the rows
        Spot spot;
        QString tree;         // the shown group afterwards, item names without ".png"
        QStringList moves;    // node from to index
        bool ended = false;   // the drop ends early: no library message
    };
    // Rows dropped below a target are moved last first to the same index. For s1 that is index 1
    // in Sub: m3 gives s1 m3 s2, then m2 gives s1 m2 m3 s2, then m1 gives s1 m1 m2 m3 s2. Indexes
    // count after the removal: with m1 gone, Sub sits at 2, so below it is 3. An index of -1
    // appends.
    const QList<Case> cases{
        {"above a row of the same group", {"m3"}, "m1", Above, "[m3 m1 m2 Sub[s1 s2 Inner[i1]] m4]",
         {"m3 shown shown 0"}},
        {"above a row of a sub-group: index after the removal", {"s2"}, "s1", Above,
         "[m1 m2 m3 Sub[s2 s1 Inner[i1]] m4]", {"s2 Sub Sub 0"}},
        {"below the last row appends", {"m1"}, "m4", Below, "[m2 m3 Sub[s1 s2 Inner[i1]] m4 m1]",
         {"m1 shown shown -1"}},
        {"three rows below a row keep their order", {"m1", "m2", "m3"}, "s1", Below,
         "[Sub[s1 m1 m2 m3 s2 Inner[i1]] m4]", {"m3 shown Sub 1", "m2 shown Sub 1", "m1 shown Sub 1"}},
        {"into a group row", {"m1"}, "Inner", Into, "[m2 m3 Sub[s1 s2 Inner[i1 m1]] m4]", {"m1 shown Inner -1"}},
        {"above a group row", {"m4"}, "Sub", Above, "[m1 m2 m3 m4 Sub[s1 s2 Inner[i1]]]", {"m4 shown shown 3"}},
        {"below a group row", {"m1"}, "Sub", Below, "[m2 m3 Sub[s1 s2 Inner[i1]] m1 m4]", {"m1 shown shown 3"}},
        {"a group into its own sub-group ends the drop after the rows before it", {"m1", "Sub"}, "Inner", Into,
         "[m2 m3 Sub[s1 s2 Inner[i1 m1]] m4]", {"m1 shown Inner -1"}, true},
        {"a row onto itself ends the drop", {"m2"}, "m2", Above, "[m1 m2 m3 Sub[s1 s2 Inner[i1]] m4]", {}, true},
        {"the dead band above the zone moves nothing", {"m1"}, "m3", DeadBand, "[m1 m2 m3 Sub[s1 s2 Inner[i1]] m4]",
         {}},
        {"empty space appends to the shown group", {"m1", "s1"}, "", Empty, "[m2 m3 Sub[s2 Inner[i1]] m4 m1 s1]",
         {"m1 shown shown -1", "s1 Sub shown -1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a fresh library and list. The calls stay balanced, since the framework
        // runs SetUp before the test body and TearDown after it.
        TearDown();
        SetUp();
        buildScene();
        // Tree and groups must agree before the drop, or a difference afterwards would say nothing
        // about the drop.
        ASSERT_EQ(dumpTree(), dumpGroup(m_shown));
        select(c.dragged);
        const std::unique_ptr<QMimeData> data = listDragData();
        ASSERT_TRUE(data);
        ASSERT_FALSE(data->formats().isEmpty());
        LibraryBusRecorder bus;
        VMsgEngine::instance()->subscribe(&bus, MsgId::MediaLibraryChanged);
        // The recorder is a member and survives the TearDown and SetUp above, so commands from
        // building the scene or from the previous case have to be thrown away.
        m_link.clear();
        VMediaListItemWidget* target = *c.target ? row(c.target) : nullptr;
        if (target) {
            QRect zone;
            // Checks first that the position leads to the intended row, so a change in row height
            // fails here and not as a puzzling wrong move.
            ASSERT_EQ(m_list->dropTargetAt(spotOf(target, c.spot), &zone), target);
        }
        dropAt(data.get(), spotOf(target, c.spot));

        QString expectedTree = c.tree;
        // Adds the suffix to item names, so "m1" becomes "m1.png", while Sub and Inner contain no
        // digit and stay as they are. The shown group's name is put in front afterwards so that
        // the pattern cannot touch it.
        expectedTree.replace(QRegularExpression("([msi]\\d)"), "\\1.png");
        expectedTree.prepend(m_shown->name());
        EXPECT_EQ(dumpTree().toStdString(), expectedTree.toStdString());
        EXPECT_EQ(dumpGroup(m_shown).toStdString(), expectedTree.toStdString());
        QStringList expectedMoves;
        for (const QString& m : c.moves) {
            const QStringList p = m.split(' ');
            // Guids are new in every scene, so the names can be turned into guids only now.
            expectedMoves << move(p[0], p[1], p[2], p[3].toInt());
        }
        EXPECT_EQ(movesOf(m_link).join('|').toStdString(), expectedMoves.join('|').toStdString());
        QCoreApplication::processEvents();
        // A finished drop sends one message however many rows it moved, and also when it moved
        // none, as in the dead band. Waiting events are handled first so that a late message is
        // counted too.
        EXPECT_EQ(bus.count(MsgId::MediaLibraryChanged), c.ended ? 0 : 1);
        // The recorder lives only for this round of the loop, so it must leave the message engine
        // before it is destroyed.
        VMsgEngine::instance()->unsubscribeAll(&bus);
    }
}

TEST_F(ListDrag, DroppedRowsAreSelectedAgainLeavingOutRowsRemovedMeanwhile)
{
    buildScene();
    select({"m1", "m2", "m3"});
    const std::unique_ptr<QMimeData> data = listDragData();
    dropAt(data.get(), spotOf(row("m4"), Below));
    // m2 leaves the library before the selection comes back.
    VMediaItemBase* gone = m_items.take("m2");
    // The row leaves the list before its item leaves the library, so no row is left pointing to a
    // removed item.
    m_list->removeItem(gone);
    manager()->removeMediaItem(gone, false);
    // With the selection emptied by hand, rows found selected below can only come from the list
    // restoring it later.
    tree()->clearSelection();
    // Runs the event loop until two rows are selected or the time is up, because the selection
    // does not come back within the drop itself.
    QTRY_COMPARE(tree()->getSelectedItems().size(), 2);
    const QList<VMediaListItemWidget*> selected = tree()->getSelectedItems();
    EXPECT_EQ(selected.value(0), row("m1"));
    EXPECT_EQ(selected.value(1), row("m3"));
}

TEST_F(ListDrag, DropLinesMarkTheZoneOfRowDragsOnly)
{
    buildScene();
    select({"m1"});
    const std::unique_ptr<QMimeData> rows = listDragData();
    const QList<bool> none{false, false, false, false};
    struct Case
    {
        const char* target;
        Spot spot;
        QList<bool> shown;  // top, bottom, left, right
    };
    // The order matters. The dead band follows a case with a line showing, so it proves that old
    // lines are hidden, and the full frame comes last so that the picture and the leave event
    // below have something to work on.
    const Case cases[] = {
        {"m2", Above, {true, false, false, false}},
        {"m2", Below, {false, true, false, false}},
        {"Sub", Above, {true, false, false, false}},
        {"m3", DeadBand, {false, false, false, false}},
        {"Sub", Into, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " spot " + std::to_string(int(c.spot)));
        dragMoveAt(rows.get(), spotOf(row(c.target), c.spot));
        EXPECT_EQ(linesShown(), c.shown);
    }
    // The frame around the group row, for a person to look at.
    m_list->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/medialist_droplines.png"));

    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(m_list.get(), &leave);
    EXPECT_EQ(linesShown(), none);

    // A drag of files never shows them, nor does any drag once drags are off.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(m_dir.filePath("m1.png"))});
    // The same spot drew the full frame for dragged rows, so the missing lines are due to the kind
    // of data and not to the position.
    dragMoveAt(&files, spotOf(row("Sub"), Into));
    EXPECT_EQ(linesShown(), none);
    m_list->setDragAble(false);
    dragMoveAt(rows.get(), spotOf(row("Sub"), Into));
    EXPECT_EQ(linesShown(), none);
}

TEST_F(ListDrag, FilesDroppedOnARowOfASubGroupGoThereOnce)
{
    buildScene();
    const QString fresh = m_dir.filePath("fresh.png");
    ASSERT_TRUE(writePng(fresh));
    const QString folder = m_dir.filePath("Extra");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writePng(folder + "/e.png"));
    QFile text(m_dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(fresh), QUrl::fromLocalFile(m_dir.filePath("notes.txt")),
                  QUrl::fromLocalFile(folder)});

    LibraryBusRecorder bus;
    VMsgEngine::instance()->subscribe(&bus, MsgId::MediaLibraryChanged);
    // The position can be used for both drops, since new files are added at the end of Sub and s1
    // stays where it is.
    const QPoint onS1 = spotOf(row("s1"), Into);
    dropAt(&data, onS1);
    // The row under the pointer picks the group and not the place in it: entries are appended in
    // the order of the urls. The folder becomes a sub-group and the text file is skipped.
    EXPECT_EQ(dumpGroup(m_sub), "Sub[s1.png s2.png Inner[i1.png] fresh.png Extra[e.png]]");
    QCoreApplication::processEvents();
    EXPECT_EQ(bus.ids.first(), int(MsgId::MediaBatchAddStarted));
    EXPECT_EQ(bus.count(MsgId::MediaBatchAddFinished), 1);
    // Three urls, one of them a folder, still make a single batch and a single change message.
    EXPECT_EQ(bus.count(MsgId::MediaLibraryChanged), 1);
    // Again: the file is there already.
    data.setUrls({QUrl::fromLocalFile(fresh)});
    dropAt(&data, onS1);
    EXPECT_EQ(dumpGroup(m_sub), "Sub[s1.png s2.png Inner[i1.png] fresh.png Extra[e.png]]");
    // On a row of the shown group's own top level it goes to the shown group.
    dropAt(&data, spotOf(row("m1"), Above));
    // The check for files already there looks at one group at a time: the copy in Sub does not
    // keep the file out of the shown group. The dump covers both, hence two.
    EXPECT_EQ(dumpGroup(m_shown).count("fresh.png"), 2);
    EXPECT_EQ(QFileInfo(m_shown->mediaItems(false).last()->path()).fileName(), "fresh.png");
}

TEST_F(ListDrag, ReplayedMovesChangeTheTreeOnlyForTheShownGroup)
{
    buildScene();
    VMediaGroup* other = group(1, "Other");
    VMediaItemBase* o1 = picture(other, "o1");
    m_list->addItem(o1, true);
    // Taken after o1 was handed to the list, so it is the state that a move within the other group
    // must leave alone.
    const QString unchanged = dumpTree();

    // As a peer's move arrives: the model moves, then the view hears of it.
    auto replay = [this](VMediaListNodeItem* node, VMediaGroup* from, VMediaGroup* to, int index) {
        // The node is taken out before it is put back, so index counts without it. This also lets
        // a move within one group work, where from and to are the same.
        from->removeNode(node);
        m_list->moveAction({from, node, st_GroupMove::Removed, -1});
        if (index < 0)
            to->addNode(node);
        else
            to->insertNode(node, index);
        m_list->moveAction({to, node, st_GroupMove::Added, index});
    };
    replay(o1, other, other, 0);
    EXPECT_EQ(dumpTree(), unchanged);

    replay(m_items["m1"], m_shown, m_inner, 0);
    EXPECT_EQ(dumpTree(), dumpGroup(m_shown));
    replay(m_items["s2"], m_sub, m_shown, -1);
    EXPECT_EQ(dumpTree(), dumpGroup(m_shown));
    // Moves a whole group: its row has to take along the rows below it, by now m1 and i1. Index 1
    // puts it between m2 and m3.
    replay(m_inner, m_sub, m_shown, 1);
    EXPECT_EQ(dumpTree(), dumpGroup(m_shown));
    // Written out in full as well, because comparing tree and groups alone would not notice both
    // ending up in the same wrong order.
    EXPECT_EQ(dumpTree(), m_shown->name() + "[m2.png Inner[m1.png i1.png] m3.png Sub[s1.png] m4.png s2.png]");
    // Out of the shown group: the row leaves the tree.
    replay(m_items["m4"], m_shown, other, -1);
    EXPECT_EQ(dumpTree(), dumpGroup(m_shown));
}

} // namespace
