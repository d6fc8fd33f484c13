// The group navigator over the real media manager: rows from groups, rotating
// icons, in-place rename, the group menu, page buttons, reordering, and drops
// of library items onto a row (a video probed by the real engine, and items of
// kinds the library makes without an engine).
#include "panels/medialib/groupnavi.h"

#include "core/globalinitializer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "media/mediadrag.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "tests/commands/enginehelpers.h"
#include "ui/dynamicmenu.h"
#include "ui/widgetsubclasses.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace enginetest;

// These numbers serve twice: KindCreators registers its creators under them, and kindItem writes
// them as the type attribute of the node it loads. The two uses have to agree for a loaded node to
// become a KindItem.
constexpr int kSubtitle = 16;
constexpr int kWebPage = 4096;

// Library items of kinds that need no engine to be ready (subtitles, web pages).
class KindItem : public VMediaItemBase
{
public:
    // The base constructor takes only type, guid and name, so path and format are set in the body.
    // The name is "item" for every instance; tests tell items apart by pointer.
    KindItem(int type, const QString& guid, const QString& path, const QString& format)
        : VMediaItemBase(type, guid, QStringLiteral("item"))
    {
        setPath(path);
        m_mimeType = format;
    }
    // The three engine hooks are stubs: there is no core object to create, opening returns 0 and
    // closing returns true.
    VEngineObject* createCore() override { return nullptr; }
    int openCore(VEngineObject*) override { return 0; }
    bool closeCore(VEngineObject*) override { return true; }
};

// Puts KindItem creators in place of the program's subtitle and web-page
// creators for one case, and the program's back after it.
class KindCreators
{
public:
    // Replacing the creators changes global state, so an instance has to exist before the first
    // kindItem call and outlive the items made through it.
    KindCreators()
    {
        // It must be a reference: a copy of the map would leave the program's registry unchanged.
        auto& creators = VGlobalInitializer::instance()->mediaItemCreators;
        for (const auto& [type, format] : {std::pair{kSubtitle, "vmedia/subtitle"}, std::pair{kWebPage, "vmedia/web"}}) {
            // The old creator is read before the insert below overwrites it; in the other order
            // the stub itself would be saved and later "restored".
            m_saved.insert(type, creators.value(type));
            // The init captures copy type and format into the lambda, which outlives the loop.
            // Copying the format pointer is enough because it points at a string literal. The new
            // item is handed to whoever calls the creator.
            creators.insert(type, [type = type, format = format](VDataPack node) -> VMediaItemBase* {
                return new KindItem(type, node.attribute(QStringLiteral("resourceid")).toString(),
                                    node.attribute(QStringLiteral("path")).toString(), QLatin1String(format));
            });
        }
    }
    // Puts the saved creators back under their types. A type that had none before gets a
    // default-constructed entry, because value() returns one for a missing key.
    ~KindCreators()
    {
        auto& creators = VGlobalInitializer::instance()->mediaItemCreators;
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it)
            creators.insert(it.key(), it.value());
    }

private:
    QMap<int, VGlobalInitializer::MediaItemCreator> m_saved;
};

// Bus posts of one id with their data pointers.
class BusLog : public QObject
{
public:
    // Only posts made while the log exists are recorded, so tests create it after their setup and
    // just before the action they check. The destructor unsubscribes, so the bus is not left with
    // a pointer to a dead object.
    explicit BusLog(int id) { VMsgEngine::instance()->subscribe(this, id); }
    ~BusLog() override { VMsgEngine::instance()->unsubscribeAll(this); }
    // Pointers in order of arrival. Tests compare them by address and do not follow them.
    QList<void*> data;
    QList<int> anyInts;

protected:
    // Sorts posts by event class: a VDataEvent gives its pointer, anything else must be a
    // VAnyDataEvent holding an int. The cast to a reference throws on another class, so an
    // unexpected kind of event does not pass unnoticed.
    void customEvent(QEvent* event) override
    {
        if (auto* d = dynamic_cast<VDataEvent*>(event))
            data.append(d->data());
        else
            anyInts.append(dynamic_cast<VAnyDataEvent&>(*event).value().cast<int>());
    }
};

// Lets background work and its results reach the widgets. Pool jobs may post events, and handling
// those may start further jobs, so the wait and the event delivery are repeated. Three rounds is
// the limit: a longer chain of follow-up work would still be pending on return.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        VMediaManager::instance()->initPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Renders at one fixed size and pixel format, so that comparing two QImages compares their pixels
// and not how the icons are stored.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The manager is a singleton shared by all cases in the process, so the fixture empties it both
// before and after each case. Tests add groups to the manager first and then give rows to the ones
// they need.
class GroupNaviTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager()->clear();
        // Work left from an earlier case is finished while the program's own creators are still in
        // place.
        settle();
        kindCreators = std::make_unique<KindCreators>();
        window = std::make_unique<QWidget>();
        window->resize(160, 374);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window owns the navigator through Qt parenting; this pointer is invalid once window
        // is reset.
        navi = new VGroupNaviWidget(window.get());
        layout->addWidget(navi);
        window->show();
        // The tests send mouse events, read geometry and check isVisible(), which is true only
        // when the parents are shown too, so the window has to be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The order matters: rows refer to groups, so the window goes before the manager is
        // cleared, and the stub creators stay until the items they made are gone.
        window.reset();
        settle();
        manager()->clear();
        settle();
        kindCreators.reset();
    }

    static VMediaManager* manager() { return VMediaManager::instance(); }
    // Each call generates a new guid, so a group's identity does not depend on the name or type
    // given. No row appears by itself in these tests; addGroupItem makes it.
    static VMediaGroup* group(const QString& name, int type)
    {
        return manager()->addGroup(VSafeObjectRegistry::createGuid(), name, type, nullptr, -1, false, true);
    }
    // A subtitle or web-page item of the library in the group.
    static VMediaItemBase* kindItem(VMediaGroup* into, int type, const QString& path)
    {
        VDataPack node;
        node.setName(QStringLiteral("file"));
        node.setAttribute(QStringLiteral("type"), type);
        // The creators in KindCreators read resourceid and path back under these exact names. The
        // fresh guid keeps two items of the same path distinct.
        node.setAttribute(QStringLiteral("resourceid"), VSafeObjectRegistry::createGuid());
        node.setAttribute(QStringLiteral("path"), path);
        VMediaItemBase* item = manager()->loadMediaItem(into, node);
        // Delivers whatever loading posted, so that it does not turn up in a BusLog the test
        // creates afterwards.
        settle();
        return item;
    }
    QListWidget* list() const { return navi->listWidget(); }
    // Gives nullptr when the entry's widget is not a VGroupNaviItem.
    VGroupNaviItem* row(int index) const
    {
        return qobject_cast<VGroupNaviItem*>(list()->itemWidget(list()->item(index)));
    }
    // Reads the texts of the list entries, not the names held by the row widgets or groups. Tests
    // use it to see that those separate copies agree.
    QStringList rowTexts() const
    {
        QStringList texts;
        for (int i = 0; i < list()->count(); ++i)
            texts << list()->item(i)->text();
        return texts;
    }
    // Sends a drag enter and, when asked, a drop of the data onto the row;
    // whether the row took the drag.
    static bool dragOnto(VGroupNaviItem* target, const QMimeData* data, bool drop)
    {
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // Read before the drop, so it tells about the enter alone. Qt offers a refused enter to
        // the parent widgets, so true can also mean that the list under the row accepted it.
        const bool accepted = enter.isAccepted();
        if (drop) {
            QDropEvent dropEvent(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
            // The drop is sent whatever the enter returned, and sendEvent works synchronously, so
            // the events can live on the stack.
            QCoreApplication::sendEvent(target, &dropEvent);
        } else {
            // A hover without a drop has to end with a leave, or the row could stay highlighted.
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(target, &leave);
        }
        settle();
        return accepted;
    }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<KindCreators> kindCreators;
    VGroupNaviWidget* navi = nullptr;
};

TEST_F(GroupNaviTest, RowsFollowTheGroupsAndTheFirstRowBecomesCurrent)
{
    QSignalSpy current(navi, &VGroupNaviWidget::currentChanged);
    VMediaGroup* media = group(QStringLiteral("素材"), 1);
    VMediaGroup* tagA = group(QStringLiteral("标签A"), 32);
    VMediaGroup* tagB = group(QStringLiteral("标签B"), 32);
    // All three start with the same order, 99, so the values 0, 1 and 2 checked below can only
    // have been assigned when the rows were added.
    for (VMediaGroup* g : {tagB, tagA, media})
        g->setDisplayOrder(99);
    VGroupNaviItem* first = navi->addGroupItem(media);
    navi->addGroupItem(tagA);
    navi->addGroupItem(tagB);

    EXPECT_EQ(rowTexts(), (QStringList{"素材", "标签A", "标签B"}));
    ASSERT_EQ(current.count(), 1);  // only the first row made itself current
    EXPECT_EQ(current.at(0).at(0).toInt(), 0);
    EXPECT_EQ(navi->currentItemWidget(), first);
    EXPECT_EQ(navi->currentGroupName(), "素材");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(row(i)->rowIndex(), i);
        EXPECT_EQ(row(i)->group()->displayOrder(), i);
        EXPECT_EQ(list()->item(i)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
    }
    EXPECT_EQ(navi->groupNameAt(2), "标签B");
    // Indexes outside the list, below or above, give an empty name.
    EXPECT_EQ(navi->groupNameAt(-1), "");
    EXPECT_EQ(navi->groupNameAt(7), "");

    // A click on a row widget reaches the list under it.
    QTest::mouseClick(row(1), Qt::LeftButton, Qt::NoModifier, row(1)->rect().center());
    // Signal counts have grown since the first check, so only the last emission is looked at.
    EXPECT_EQ(current.last().at(0).toInt(), 1);
    EXPECT_EQ(navi->currentGroupName(), "标签A");

    navi->selectGroupByName(QStringLiteral("标签B"));
    EXPECT_EQ(current.last().at(0).toInt(), 2);
    EXPECT_EQ(navi->currentItemWidget(), row(2));
    navi->clearCurrent();
    EXPECT_EQ(navi->currentItemWidget(), nullptr);

    // Removal by exact text only; a name no row has changes nothing.
    navi->removeGroupItem(QStringLiteral("标签"));
    // Two rows begin with this text, so matching by prefix or substring would have removed one.
    EXPECT_EQ(list()->count(), 3);
    navi->selectGroupByName(QStringLiteral("标签A"));
    navi->removeGroupItem(QStringLiteral("标签A"));
    EXPECT_EQ(rowTexts(), (QStringList{"素材", "标签B"}));
    // The row after the removed one moves up: 标签B was at index 2 and now answers at index 1.
    EXPECT_EQ(navi->groupNameAt(1), "标签B");
}

TEST_F(GroupNaviTest, RowIconsRotateThroughTheTenAndARemovalStepsBack)
{
    QList<QImage> icons;
    // Eleven rows are one more than the ten icons, so the last one shows the wrap: row 10 has to
    // look like row 0.
    for (int i = 0; i < 11; ++i) {
        navi->addGroupItem(group(QStringLiteral("组%1").arg(i), 32));
        icons << iconImage(list()->item(i)->icon());
    }
    for (int i = 0; i < 10; ++i) {
        // Null images compare equal to each other, so this separates a missing icon from a
        // repeated one.
        EXPECT_FALSE(icons.at(i).isNull());
        for (int j = i + 1; j < 10; ++j)
            EXPECT_NE(icons.at(i), icons.at(j)) << i << " " << j;
    }
    EXPECT_EQ(icons.at(10), icons.at(0));

    navi->removeGroupItem(QStringLiteral("组10"));
    navi->addGroupItem(group(QStringLiteral("新组"), 32));
    // The removed row had taken the first icon of the second round. The new row gets that same
    // icon and not the next one, so removing a row gives its turn back.
    EXPECT_EQ(iconImage(list()->item(10)->icon()), icons.at(10));
}

// One text typed into the editor and whether the group should take it as its new name.
struct RenameCase
{
    const char* typed;
    bool renamed;
};

TEST_F(GroupNaviTest, RenameKeepsTheOldNameForEmptyUnchangedOrTakenNames)
{
    // This group and 其他 below exist only in the manager, without rows, so a taken name has to be
    // found in the library and not in the list.
    group(QStringLiteral("素材"), 1);
    VMediaGroup* tag = group(QStringLiteral("标签"), 32);
    group(QStringLiteral("其他"), 32);
    VGroupNaviItem* tagRow = navi->addGroupItem(tag);
    navi->selectGroupByName(QStringLiteral("标签"));

    // The order matters, because the name carries over from case to case. The four refusals run
    // while it is still 标签; then the spaced form is accepted as a different name, and the last
    // case replaces that.
    const RenameCase cases[] = {
        {"", false}, {"标签", false}, {"其他", false}, {"素材", false}, {" 标签 ", true}, {"节目单", true},
    };
    QString expected = QStringLiteral("标签");
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // The log and the spy are new for each case, so their counts start at zero.
        BusLog renamed(MsgId::MediaGroupRenamed);
        QSignalSpy edited(tagRow, &VGroupNaviItem::editName);
        QTest::mouseDClick(tagRow, Qt::LeftButton, Qt::NoModifier, tagRow->rect().center());
        QLineEdit* editor = tagRow->nameEditor();
        ASSERT_TRUE(editor->isVisible());
        // The editor opens with the current name, so text refused in an earlier case must not
        // linger in it.
        EXPECT_EQ(editor->text(), expected);
        EXPECT_EQ(editor->geometry(), tagRow->rect());
        editor->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
        // The editor closes after a refusal as well as after a rename.
        EXPECT_FALSE(editor->isVisible());
        if (c.renamed)
            expected = QString::fromUtf8(c.typed);  // used as typed, spaces and all
        // The name is held in three places, the group, the row widget and the list entry, and they
        // have to stay equal.
        EXPECT_EQ(tag->name(), expected);
        EXPECT_EQ(tagRow->name(), expected);
        EXPECT_EQ(list()->item(0)->text(), expected);
        // A line edit can finish editing on Return and again when it loses focus by being hidden.
        // The count of one makes sure that a rename is reported once only.
        EXPECT_EQ(edited.count(), c.renamed ? 1 : 0);
        EXPECT_EQ(renamed.data, c.renamed ? QList<void*>{tag} : QList<void*>{});
    }
    EXPECT_EQ(manager()->findGroupByName(QStringLiteral("节目单")), tag);
}

TEST_F(GroupNaviTest, ARenamedRowThatIsNotCurrentKeepsItsOwnText)
{
    navi->addGroupItem(group(QStringLiteral("甲"), 32));
    VGroupNaviItem* second = navi->addGroupItem(group(QStringLiteral("乙"), 32));
    ASSERT_EQ(list()->currentRow(), 0);
    // The handlers are called directly, because a simulated double click begins with a press that
    // would make this row current. With row 0 current, a rename that wrote to the current entry
    // would change 甲 instead. The handler gets no event, so it must not depend on one.
    second->mouseDoubleClickEvent(nullptr);
    second->nameEditor()->setText(QStringLiteral("丙"));
    second->onNameEditFinished();
    EXPECT_EQ(rowTexts(), (QStringList{"甲", "丙"}));
    // Removal searches by entry text, so it finds the row only if the rename reached that row's
    // own entry.
    navi->removeGroupItem(QStringLiteral("丙"));
    EXPECT_EQ(rowTexts(), (QStringList{"甲"}));
}

TEST_F(GroupNaviTest, ABuiltInGroupIsNotRenamedByDoubleClick)
{
    VGroupNaviItem* media = navi->addGroupItem(group(QStringLiteral("素材"), 1));
    // The flag is set by hand, so this case checks that the row obeys it, not when the flag is
    // given.
    media->setEditable(false);
    QTest::mouseDClick(media, Qt::LeftButton, Qt::NoModifier, media->rect().center());
    EXPECT_FALSE(media->nameEditor()->isVisible());
}

TEST_F(GroupNaviTest, DeleteAndRenameEntriesOnlyForGroupsBeyondTheBuiltInKinds)
{
    // Types 32 and 128 show both entries; the six others show neither.
    const std::pair<int, bool> cases[] = {{1, false}, {2, false},  {4, false},  {8, false},
                                          {16, false}, {64, false}, {32, true}, {128, true}};
    for (const auto& [type, shown] : cases) {
        SCOPED_TRACE(type);
        VGroupNaviItem* item = navi->addGroupItem(group(QStringLiteral("类型%1").arg(type), type));
        // The caller owns the menu that createMenu returns.
        std::unique_ptr<VDynamicMenu> menu(item->createMenu());
        ASSERT_TRUE(menu);
        // Visibility is worked out here, so it has to run before the entries are read.
        menu->refreshStates();
        for (int id : {1381, 1382}) {
            const auto entry = menu->items().value(id);
            // An entry that is absent from the menu counts as hidden, just like one whose action
            // is invisible.
            EXPECT_EQ(entry && entry->action && entry->action->isVisible(), shown) << id;
        }
    }

    // A chosen entry goes out on the bus for the panel.
    VGroupNaviItem* tag = navi->addGroupItem(group(QStringLiteral("标签"), 32));
    std::unique_ptr<VDynamicMenu> menu(tag->createMenu());
    menu->refreshStates();
    BusLog actions(MsgId::UiActionTriggered);
    // Emitting the signal stands in for a user's choice without opening the menu, which would wait
    // for input.
    emit menu->triggered(menu->items().value(1382)->action);
    settle();
    // The post carries the entry's id as an int, so it lands in anyInts and not in data.
    EXPECT_EQ(actions.anyInts, QList<int>{1382});
}

TEST_F(GroupNaviTest, PageButtonsScrollTheListByAPage)
{
    // Thirty rows are meant to overflow the 374-pixel window by more than a page; the assertion on
    // maximum() below confirms it.
    for (int i = 0; i < 30; ++i)
        navi->addGroupItem(group(QStringLiteral("组%1").arg(i), 32));
    QCoreApplication::processEvents();
    QScrollBar* bar = list()->verticalScrollBar();
    // With more than one page to scroll, the first click can move a full page without being cut
    // short at the end.
    ASSERT_GT(bar->maximum(), bar->pageStep());
    auto* down = navi->findChild<QPushButton*>(QStringLiteral("btnDown"));
    auto* up = navi->findChild<QPushButton*>(QStringLiteral("btnUp"));
    ASSERT_TRUE(down && up);
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(bar->value(), bar->pageStep());
    // More clicks than needed: the value has to stop at the maximum, and the same holds for zero
    // on the way up.
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::mouseClick(up, Qt::LeftButton);
    // Going back from the end starts at the real maximum, so extra clicks at the bottom must not
    // have been counted.
    EXPECT_EQ(bar->value(), bar->maximum() - bar->pageStep());
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(GroupNaviTest, TheAddButtonAsksThePanelForAGroup)
{
    // The navigator only has to emit the request; this test expects no group from the click
    // itself.
    QSignalSpy asked(navi, &VGroupNaviWidget::addGroupClicked);
    QTest::mouseClick(navi->findChild<QPushButton*>(QStringLiteral("btnAddGroup")), Qt::LeftButton);
    EXPECT_EQ(asked.count(), 1);
}

TEST_F(GroupNaviTest, AMovedRowGivesTheGroupsTheListOrder)
{
    QList<VMediaGroup*> groups;
    for (const char* name : {"一", "二", "三"}) {
        groups.append(group(QString::fromUtf8(name), 32));
        navi->addGroupItem(groups.last());
    }
    // Moves the third entry to the front through the model, as a drag inside the list would: 一, 二,
    // 三 becomes 三, 一, 二.
    ASSERT_TRUE(list()->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0));
    // moveRow is not a drop, so the list's drop handling is called by hand to pass the new order
    // on.
    navi->listWidget()->on_drop_Signal();

    EXPECT_EQ(rowTexts(), (QStringList{"三", "一", "二"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(navi->groupNameAt(i), rowTexts().at(i));  // the row widget moved with its entry
    // The manager's own group list is reordered too, not just the display numbers.
    EXPECT_EQ(manager()->mediaGroups(), (QList<VMediaGroup*>{groups[2], groups[0], groups[1]}));
    EXPECT_EQ(groups[2]->displayOrder(), 0);
}

TEST_F(GroupNaviTest, DropsOfItemsOfOtherKindsThanFiles)
{
    VMediaGroup* media = group(QStringLiteral("素材"), 1);
    VMediaGroup* tag = group(QStringLiteral("标签"), 32);
    VMediaGroup* playlists = group(QStringLiteral("播放列表"), 2);
    VGroupNaviItem* tagRow = navi->addGroupItem(tag);
    VGroupNaviItem* mediaRow = navi->addGroupItem(media);
    VGroupNaviItem* playlistRow = navi->addGroupItem(playlists);

    // A subtitle is not a file kind: one of the same path in the target does not block it.
    VMediaItemBase* subtitle = kindItem(media, kSubtitle, QStringLiteral("/titles/a.txt"));
    // The result is dropped because only the presence of this path in the target group matters.
    kindItem(tag, kSubtitle, QStringLiteral("/titles/a.txt"));
    VMediaItemBase* web = kindItem(media, kWebPage, QStringLiteral("http://example.invalid/"));
    VMediaItemBase* last = kindItem(media, kSubtitle, QStringLiteral("/titles/b.txt"));
    ASSERT_TRUE(subtitle && web && last);

    // Created after all loading, so it holds nothing but the posts of the drops below.
    BusLog moved(MsgId::MediaItemMovedToGroup);
    auto drag = MediaDrag::tileDrag(subtitle);
    ASSERT_TRUE(drag.mimeData);
    EXPECT_TRUE(dragOnto(tagRow, drag.mimeData.get(), true));
    EXPECT_EQ(subtitle->group(), tag);
    // A moved item is appended at the end of the target group, after the subtitle already there.
    EXPECT_EQ(tag->nodes().last(), subtitle);
    EXPECT_FALSE(media->nodes().contains(subtitle));
    EXPECT_EQ(moved.data, QList<void*>{subtitle});
    EXPECT_FALSE(tagRow->isDragHighlighted());

    // A web page dropped on its own group goes to the end of it.
    ASSERT_EQ(media->nodes().last(), last);
    // The temporary drag lives until the end of the full expression, so its data stays valid
    // throughout dragOnto.
    EXPECT_TRUE(dragOnto(mediaRow, MediaDrag::tileDrag(web).mimeData.get(), true));
    EXPECT_EQ(media->nodes().last(), web);
    // Moving inside one group must take the item out of its old place, not list it twice.
    EXPECT_EQ(media->nodes().count(web), 1);
    // A move within the same group is announced as well.
    EXPECT_EQ(moved.data, (QList<void*>{subtitle, web}));

    // Outside the kind mask of the playlist group: no highlight, nothing moves.
    auto refused = MediaDrag::tileDrag(last);
    // The enter is sent alone because dragOnto would follow it with the drop before the highlight
    // could be checked.
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, refused.mimeData.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(playlistRow, &enter);
    EXPECT_FALSE(playlistRow->isDragHighlighted());
    // The returned value is ignored: the list under the row may take the enter, and what counts is
    // that the item stays.
    dragOnto(playlistRow, refused.mimeData.get(), true);
    EXPECT_EQ(last->group(), media);
    EXPECT_EQ(moved.data.size(), 2);
}

TEST_F(GroupNaviTest, DropsThatMoveNothing)
{
    VMediaGroup* media = group(QStringLiteral("素材"), 1);
    VMediaGroup* tag = group(QStringLiteral("标签"), 32);
    VGroupNaviItem* tagRow = navi->addGroupItem(tag);
    VMediaItemBase* first = kindItem(media, kWebPage, QStringLiteral("http://one.invalid/"));
    VMediaItemBase* second = kindItem(media, kWebPage, QStringLiteral("http://two.invalid/"));
    ASSERT_TRUE(first && second);
    BusLog moved(MsgId::MediaItemMovedToGroup);

    QMimeData unknown;
    // A known media format, but with a guid that no library item has.
    unknown.setData(QStringLiteral("vmedia/web"), MediaDrag::encodeGuid(VSafeObjectRegistry::createGuid()));
    QMimeData text;
    text.setText(QStringLiteral("not media"));
    QMimeData empty;
    // The structure marker is present but carries no data, so there is no item to find.
    empty.setData(MediaDrag::kStructureMarker, {});
    for (const QMimeData* data : {&unknown, &text, &empty}) {
        // The row itself refuses; the drag goes on to the list under it.
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        // Calling event() directly skips the forwarding to parents that sendEvent does, so the
        // result is the row's own answer. The cast is needed because event() is public in QObject
        // but protected in QWidget.
        static_cast<QObject*>(tagRow)->event(&enter);
        EXPECT_FALSE(enter.isAccepted());
        dragOnto(tagRow, data, true);
        EXPECT_FALSE(tagRow->isDragHighlighted());
    }
    EXPECT_TRUE(moved.data.isEmpty());

    // A drag of two items moves the first only.
    auto both = MediaDrag::listDrag({first, second});
    ASSERT_TRUE(both.mimeData);
    // Both guids really are in the drag, so the second item stays behind because of how the row
    // reads it, not for lack of data.
    ASSERT_EQ(MediaDrag::mediaGuids(both.mimeData.get()).size(), 2);
    EXPECT_TRUE(dragOnto(tagRow, both.mimeData.get(), true));
    EXPECT_EQ(first->group(), tag);
    EXPECT_EQ(second->group(), media);
    EXPECT_EQ(moved.data, QList<void*>{first});

    // A row whose group is gone from the library moves nothing.
    VGroupNaviItem* orphan = navi->addGroupItem(group(QStringLiteral("孤儿"), 32));
    manager()->renameGroup(orphan->group(), QStringLiteral("改名"));
    settle();
    dragOnto(orphan, MediaDrag::tileDrag(second).mimeData.get(), true);
    EXPECT_EQ(second->group(), media);
}

// A video probed by the real engine, dragged as a tile: it moves into the tag
// group once; the same file again is refused, as is a second copy of its path.
TEST_F(GroupNaviTest, ARealVideoMovesIntoTheGroupOnce)
{
    static QTemporaryDir dir;  // the engine's thumbnail threads may read it after the test
    const QString clip = dir.path() + "/clip.mp4";
    // One second of plain blue at 160x90 and 25 frames per second keeps encoding and probing
    // short.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=160x90:rate=25:duration=1", "-pix_fmt", "yuv420p",
                        clip}));
    ASSERT_TRUE(installRealEngine());
    VMediaGroup* media = group(QStringLiteral("素材"), 1);
    VMediaGroup* tag = group(QStringLiteral("标签"), 32);
    VMediaGroup* other = group(QStringLiteral("其他"), 32);
    VGroupNaviItem* tagRow = navi->addGroupItem(tag);
    VGroupNaviItem* otherRow = navi->addGroupItem(other);
    VMediaItemBase* video = addLibraryFile(clip);
    ASSERT_TRUE(video);
    // Probing runs in the background, and a video may be dragged only once it can be placed.
    ASSERT_TRUE(waitFor([&] { return MediaDrag::mayBePlaced(video); }));
    // The copy has its own guid and the same path, so a refusal by the other group is due to the
    // path and not to the item's identity.
    VMediaItemBase* copy = manager()->addFile(VSafeObjectRegistry::createGuid(), other, clip, 0, false);
    ASSERT_TRUE(copy);
    settle();

    BusLog moved(MsgId::MediaItemMovedToGroup);
    auto drag = MediaDrag::tileDrag(video);
    // Checks that the drag names this video; otherwise the drops below would prove nothing.
    ASSERT_TRUE(MediaDrag::guidOf(drag.mimeData.get(), MediaDrag::firstMediaFormat(drag.mimeData.get())) ==
                video->guid());
    // The return value covers the enter only, so all three calls give true although just the first
    // drop moves the video.
    EXPECT_TRUE(dragOnto(tagRow, drag.mimeData.get(), true));
    EXPECT_TRUE(dragOnto(tagRow, drag.mimeData.get(), true));  // taken, but its own path is there now
    EXPECT_TRUE(dragOnto(otherRow, drag.mimeData.get(), true));  // a video of that path is there
    EXPECT_EQ(video->group(), tag);
    EXPECT_EQ(tag->nodes().count(video), 1);
    EXPECT_FALSE(media->nodes().contains(video));
    // Three drops leave one post: a refused drop is not announced.
    EXPECT_EQ(moved.data, QList<void*>{video});

    // Shown with the drag highlight on the row.
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, drag.mimeData.get(), Qt::LeftButton, Qt::NoModifier);
    // The drag is left hovering on purpose, so that the picture is taken with the highlight on.
    QCoreApplication::sendEvent(otherRow, &enter);
    EXPECT_TRUE(otherRow->isDragHighlighted());
    window->repaint();
    window->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/groupnavi_drag_highlight.png"));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(otherRow, &leave);
    EXPECT_FALSE(otherRow->isDragHighlighted());
}

TEST_F(GroupNaviTest, Screenshot)
{
    const std::pair<const char*, int> groups[] = {{"素材", 1}, {"节目单", 2}, {"工具", 16}, {"预案", 8}, {"标签一", 32}};
    for (const auto& [name, type] : groups)
        navi->addGroupItem(group(QString::fromUtf8(name), type));
    navi->selectGroupByName(QStringLiteral("标签一"));
    // Lets pending layout and selection changes be applied before the picture is taken.
    QCoreApplication::processEvents();
    const QImage shot = window->grab().toImage();
    shot.save(QStringLiteral(OST_SCREENSHOT_DIR "/groupnavi.png"));
    // The side strips carry the tile pattern: the strip colour and the lighter tiles.
    const QRect strip = navi->findChild<QLabel*>(QStringLiteral("label_left"))->geometry();
    EXPECT_EQ(strip.width(), 17);
    EXPECT_EQ(shot.pixelColor(strip.topLeft()), QColor(29, 29, 29));
    // Eight pixels right and seven down from the corner lies inside one of the lighter tiles,
    // while the corner itself shows the strip colour.
    EXPECT_EQ(shot.pixelColor(strip.topLeft() + QPoint(8, 7)), QColor(40, 40, 41));
}

}  // namespace
