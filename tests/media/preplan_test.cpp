/*
 * Checks how preplans are stored, loaded, marked, named, ordered and bound to keys. Most cases
 * work through the one process-wide media manager, so the fixture creates its default groups
 * before a case and empties it afterwards. Calls that would reach the shortcut manager, the
 * operator or the panel go to recording hooks instead, and a case triggers a key by calling the
 * function registered for it. The services replaced by the hooks are restored when the fixture
 * goes, so the hooks have to be installed before a preplan is added and must live until the
 * manager is cleared.
 */
#include "core/appfolders.h"
#include "core/programrecords.h"
#include "core/shortcutservice.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "tests/keepservices.h"
#include "tests/media/preplanshortcutsdouble.h"
#include "tests/questionanswers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Gives the keys in the order the node hands them out, so comparing two lists checks the order as
// well as the names.
QStringList keysOf(const VDataPack& node)
{
    QStringList keys;
    node.forEachAttribute([&](const QString& key, const QVariant&) { keys.append(key); });
    return keys;
}

// A VDataPack works as a handle to shared data: the parent is taken by value and still gains the
// node, and whatever the caller later sets on the returned node appears in the tree.
VDataPack child(VDataPack parent, const QString& name)
{
    VDataPack node;
    node.setName(name);
    parent.appendChild(node);
    return node;
}

// A stored program: "Program" / "LayerList" / "layer" / one "file" per play mode.
VDataPack programNode(const QString& name, const QList<int>& playModes)
{
    // For example, name "main" with modes {0, 1} gives one layer holding the files "main0" and
    // "main1".
    VDataPack program;
    program.setName(QStringLiteral("Program"));
    program.setAttribute(QStringLiteral("name"), name);
    VDataPack layer = child(child(program, QStringLiteral("LayerList")), QStringLiteral("layer"));
    for (int mode : playModes) {
        VDataPack file = child(layer, QStringLiteral("file"));
        st_ProgramFileStru record;
        // A new guid for each file lets a case address a single file and satisfies the check that
        // refuses a file without one.
        record.guid = VSafeObjectRegistry::createGuid();
        record.resourceid = VSafeObjectRegistry::createGuid();
        record.name = name + QString::number(mode);
        record.playMode = mode;
        // The same stored end mode in every file, so a different one after loading must come from
        // the mapping of the play mode.
        record.endMode = 1;
        packFileItemRecord(record, file);
    }
    return program;
}

// What the shortcut manager, the operator, the panel and the invoker were asked.
struct Hooks
{
    KeepServices<VShortcutServices> keepKeys{shortcutServices()};
    // The main window's shortcuts, with one of the program's own keys.
    PrePlanShortcutsDouble keyboard{{}, {}, {}, {QStringLiteral("Ctrl+S")}};
    QMap<QString, std::function<void()>>& shortcuts = keyboard.shortcuts;  // by name
    QStringList& removed = keyboard.removed;
    QList<VPrePlanMediaItem*> switched;
    QStringList messages;
    QStringList groupNames;
    QuestionAnswers answers;

    // Can be called again within a case to set the services anew. The functions capture this
    // object, so it must stay alive for as long as the services can be called.
    void install()
    {
        keyboard.fill(shortcutServices());
        // Answers each question with Ok at once, so a warning cannot hold up the run, and keeps
        // its text for the case to compare.
        answers.reply = [this](const VQuestion& q) {
            messages.append(q.text);
            return int(VQuestion::Ok);
        };
        VPrePlanServices s;
        // Only the preplan is recorded. Nothing is switched, so the current preplan does not
        // change when a key is pressed.
        s.switchPrePlan = [this](VPrePlanMediaItem* p, bool, bool) { switched.append(p); };
        // The list's rows: those a case gives, else the library's sub-groups,
        // which the list follows.
        s.groupNames = [this] {
            return groupNames.isEmpty() ? VMediaManager::instance()->libraryPrePlanGroupNames() : groupNames;
        };
        setPrePlanServices(s);
    }
};

class PrePlans : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default groups come first, because subGroup() hangs its groups below one of them.
        manager()->createDefaultGroups();
        hooks.install();
    }
    void TearDown() override
    {
        // Clearing asks for keys to be removed, so it happens here, while the hooks that receive
        // those calls still exist.
        manager()->clear();
        // Runs what clearing has queued before the fixture and its hooks are destroyed.
        QCoreApplication::processEvents();
    }
    static VMediaManager* manager() { return VMediaManager::instance(); }
    VMediaGroup* subGroup(const QString& name)
    {
        // Group 8 is the parent of the preplan sub-groups. It exists only after
        // createDefaultGroups().
        VMediaGroup* top = manager()->getMediaGroup(8);
        return manager()->addGroup(VSafeObjectRegistry::createGuid(), name, 8, top, -1, true, true);
    }
    // The index is a position in the list of group names that the hooks supply, not a group id.
    // The result is null when there is no such position.
    VPrePlanMediaItem* add(const QString& name, int index, int kvType)
    {
        return manager()->addPrePlan(VSafeObjectRegistry::createGuid(), {}, name, index, kvType, true);
    }
    // The services the hooks fill are put back after each case.
    KeepServices<VPrePlanServices> keepPlans{prePlanServices(), setPrePlanServices};
    KeepServices<VShortcutServices> keepKeys{shortcutServices()};
    // Declared after the two keepers and so destroyed before them: the former services come back
    // once the hooks are gone.
    Hooks hooks;
};

}  // namespace

TEST(PrePlanRecord, SavesItsKeysInOrderWithTheProgramsAndReadsThemBack)
{
    st_PreplanMediaStru record;
    record.name = QStringLiteral("预案1");
    record.path = QStringLiteral("/tmp/__prepan.jpg");
    record.resourceid = QStringLiteral("{id}");
    record.planGroup = QStringLiteral("组1");
    record.kvtype = 2;
    record.isusing = 5;
    record.shortcut = QStringLiteral("Ctrl+F5");
    record.kvshortcut = 1;
    record.content.appendChild(programNode("A", {1}));
    record.content.appendChild(programNode("B", {1, 2}));

    VDataPack node;
    record.save(node);
    EXPECT_EQ(keysOf(node), (QStringList{"name", "path", "resourceid", "planGroup", "kvtype", "isusing", "shortcut",
                                         "kvshortcut"}));
    ASSERT_EQ(node.childCount(), 2);
    EXPECT_EQ(node.childAt(1).attribute("name").toString(), "B");
    // The node holds copies: the record's programs stay its own.
    node.childAt(0).setAttribute("name", "changed");
    EXPECT_EQ(record.content.childAt(0).attribute("name").toString(), "A");

    st_PreplanMediaStru back;
    back.load(node);
    EXPECT_EQ(back.name, record.name);
    EXPECT_EQ(back.path, record.path);
    EXPECT_EQ(back.resourceid, record.resourceid);
    EXPECT_EQ(back.planGroup, record.planGroup);
    EXPECT_EQ(back.kvtype, 2);
    EXPECT_EQ(back.isusing, 5);
    EXPECT_EQ(back.shortcut, record.shortcut);
    EXPECT_EQ(back.kvshortcut, 1);
    EXPECT_EQ(back.content.childCount(), 2);

    // Absent keys: empty texts and 0 (so a record without "kvshortcut" takes Alt+1).
    VDataPack bare;
    bare.setAttribute("name", "x");
    st_PreplanMediaStru fromBare;
    // Filled with 7 beforehand, so the zeros below prove that load() overwrites a field whose key
    // is absent instead of leaving it alone.
    fromBare.kvshortcut = 7;
    fromBare.kvtype = 7;
    fromBare.load(bare);
    EXPECT_EQ(fromBare.kvshortcut, 0);
    EXPECT_EQ(fromBare.kvtype, 0);
    EXPECT_TRUE(fromBare.planGroup.isEmpty());
    EXPECT_EQ(fromBare.content.childCount(), 0);

    // The registered record of the kind is this record.
    EXPECT_NE(std::dynamic_pointer_cast<st_PreplanMediaStru>(createMediaInfo(0x20000)), nullptr);
}

TEST_F(PrePlans, SavedPreplanLoadsWithItsMarksKeysAndMappedPlayModes)
{
    VMediaGroup* group = subGroup("组1");
    st_PreplanMediaStru record;
    record.name = "cue";
    record.resourceid = VSafeObjectRegistry::createGuid();
    record.planGroup = "组1";
    // This mark alone makes the loaded preplan the current one, as checked below. The case does
    // not call setCurrentPrePlan().
    record.isusing = VPrePlanMediaItem::OutputPreOpened;
    record.shortcut = "Ctrl+F7";
    record.kvshortcut = 2;
    // The first program is the main one. The second is there to show that its file is kept but not
    // counted.
    record.content.appendChild(programNode("main", {0, 1, 3, 4, 5, 6}));
    record.content.appendChild(programNode("other", {1}));

    VPrePlanMediaItem* preplan = manager()->loadPrePlan(group, record);
    ASSERT_NE(preplan, nullptr);
    EXPECT_TRUE(manager()->contains(preplan));
    EXPECT_EQ(preplan->group(), group);
    EXPECT_EQ(preplan->planGroup(), "组1");
    EXPECT_EQ(preplan->shortcut(), "Ctrl+F7");
    EXPECT_TRUE(hooks.shortcuts.contains(preplan->guid()));
    EXPECT_EQ(preplan->kvShortcutIndex(), 2);
    // Key numbers are one higher than the index, so index 2 answers to Alt+3.
    EXPECT_EQ(manager()->prePlanForShortcut("Alt+3"), preplan);
    EXPECT_EQ(manager()->currentPrePlan(), preplan);
    EXPECT_EQ(preplan->usingBits(), VPrePlanMediaItem::OutputPreOpened);

    // Old play modes map to end modes; only the main program's files count.
    struct Case { int playMode, endMode; bool loop; };
    // One row per stored mode 0, 1, 3, 4, 5 and 6. Stored mode 3, for instance, becomes play mode
    // 1 with end mode 2, and 6 becomes play mode 2 with end mode 0. Only mode 0 turns looping on.
    const Case expected[] = {{0, 1, true}, {1, 1, false}, {1, 2, false}, {1, 3, false}, {1, 0, false}, {2, 0, false}};
    const auto files = preplan->mediaFiles();
    ASSERT_EQ(files.size(), 6);
    // Seven files are stored in the two programs, and the six of the main program are counted.
    EXPECT_EQ(preplan->storedFileCount(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(files[i]->playMode, expected[i].playMode);
        EXPECT_EQ(files[i]->endMode, expected[i].endMode);
        EXPECT_EQ(files[i]->loop, expected[i].loop);
    }

    // Saved again it writes the same programs and marks.
    VDataPack node;
    preplan->save(node);
    EXPECT_EQ(node.name(), "PrePlan");
    // Both programs are written back, including the one whose file was not counted.
    EXPECT_EQ(node.childCount(), 2);
    EXPECT_EQ(node.attribute("kvshortcut").toInt(), 2);
    EXPECT_EQ(node.attribute("shortcut").toString(), "Ctrl+F7");
    EXPECT_EQ(node.attribute("planGroup").toString(), "组1");

    // A record saved without "kvshortcut" takes Alt+1 (and so takes it from its holder).
    VDataPack bare;
    bare.setAttribute("name", "old");
    bare.setAttribute("resourceid", VSafeObjectRegistry::createGuid());
    st_PreplanMediaStru old;
    old.load(bare);
    VPrePlanMediaItem* loadedOld = manager()->loadPrePlan(group, old);
    ASSERT_NE(loadedOld, nullptr);
    // An absent key reads as 0, which is a valid index, and not as -1, which would mean unbound.
    EXPECT_EQ(loadedOld->kvShortcutIndex(), 0);
    EXPECT_EQ(manager()->prePlanForShortcut("Alt+1"), loadedOld);
    EXPECT_EQ(manager()->currentPrePlan(), preplan);  // its "isusing" is 0

    // Stored files follow renames and updates of their records.
    st_ProgramFileStru update = *files[1];
    // Works on a copy: the stored file changes only when updateStoredFile() finds it by its guid,
    // so the list is fetched again to see the new count.
    update.playCount = 9;
    preplan->updateStoredFile(update.guid, update);
    EXPECT_EQ(preplan->mediaFiles()[1]->playCount, 9);
}

TEST_F(PrePlans, MalformedStoredContentIsRefusedWhole)
{
    VMediaGroup* group = subGroup("组1");
    // Builds one valid program and lets the case spoil a single thing in it, so a refusal can have
    // no other cause. The node is passed by value, yet the change lands in the program because
    // both share the same data.
    auto withProgram = [](const std::function<void(VDataPack)>& spoil) {
        VDataPack content;
        VDataPack program = programNode("p", {1});
        spoil(program);
        content.appendChild(program);
        return content;
    };
    // Counting down from the program, the first childAt(0) is the layer list, the next the layer
    // and the last the file. The second case therefore puts a file where only layers belong.
    const QList<QPair<const char*, VDataPack>> cases{
        {"not a program", withProgram([](VDataPack p) { p.setName("Layer"); })},
        {"foreign node in the layer list",
         withProgram([](VDataPack p) { child(p.childAt(0), "file"); })},
        {"file without guid",
         withProgram([](VDataPack p) { p.childAt(0).childAt(0).childAt(0).setAttribute("guid", QString()); })},
    };
    // The number of items is taken beforehand and compared after each refusal, so a half-loaded
    // preplan left in the library would be noticed.
    QList<VMediaItemBase*> before;
    manager()->allMediaItems(before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        st_PreplanMediaStru record;
        record.name = "broken";
        record.resourceid = VSafeObjectRegistry::createGuid();
        record.content = c.second;
        // The check returns a text describing the problem. An empty text means that the content is
        // accepted.
        EXPECT_FALSE(VPrePlanMediaItem::validateContent(record.content).isEmpty());
        EXPECT_EQ(manager()->loadPrePlan(group, record), nullptr);
        QList<VMediaItemBase*> after;
        manager()->allMediaItems(after);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(group->nodeCount(), 0);
        EXPECT_TRUE(hooks.shortcuts.isEmpty());
    }
    // A preplan whose id is taken does not replace the item holding it.
    VPrePlanMediaItem* first = add("first", 0, 0);
    // The content of the twin is empty and not malformed, so the id already in use is the reason
    // for the refusal.
    st_PreplanMediaStru twin;
    twin.name = "twin";
    twin.resourceid = first->guid();
    EXPECT_EQ(manager()->loadPrePlan(group, twin), nullptr);
    EXPECT_EQ(manager()->getMediaItem(first->guid()), first);
}

TEST_F(PrePlans, MainKeyVisualsTakeTheFirstFreeKeyAndStaleBindingsCountAsFree)
{
    subGroup("组1");
    QList<VPrePlanMediaItem*> kv;
    for (int i = 0; i < 4; ++i)
        kv.append(add(QStringLiteral("主KV%1").arg(i + 1), 0, i == 3 ? 2 : 1));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kv[i]->kvShortcutIndex(), i);
        EXPECT_EQ(manager()->prePlanForShortcut(VMediaManager::mainKvShortcutText(i)), kv[i]);
        EXPECT_TRUE(hooks.shortcuts.contains(VMediaManager::mainKvShortcutText(i)));
    }
    EXPECT_EQ(kv[3]->kvShortcutIndex(), -1);
    // An ordinary preplan takes no key.
    EXPECT_EQ(add("预案1", 0, 0)->kvShortcutIndex(), -1);

    // Removing the preplan frees its key, so the next main key visual takes index 0 instead of
    // finding all three in use.
    ASSERT_TRUE(manager()->removeMediaItem(kv[0], false));
    VPrePlanMediaItem* fifth = add("主KV5", 0, 1);
    EXPECT_EQ(fifth->kvShortcutIndex(), 0);
    EXPECT_EQ(manager()->prePlanForShortcut("Alt+1"), fifth);

    // Pressing a key recalls its preplan; a key whose preplan went away recalls
    // nothing and forgets it.
    hooks.shortcuts.value("Alt+1")();
    ASSERT_EQ(hooks.switched.size(), 1);
    EXPECT_EQ(hooks.switched[0], fifth);
    ASSERT_TRUE(manager()->removeMediaItem(kv[2], false));
    // The function for Alt+3 is still registered after its preplan was removed, so it has to look
    // up the holder when pressed. The count of switches stays at 1.
    hooks.shortcuts.value("Alt+3")();
    EXPECT_EQ(hooks.switched.size(), 1);
    EXPECT_EQ(manager()->prePlanForShortcut("Alt+3"), nullptr);
    EXPECT_EQ(manager()->prePlanForShortcut("Alt+4"), nullptr);

    // Clearing the library removes the three keys.
    manager()->clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(hooks.removed.contains(VMediaManager::mainKvShortcutText(i)));
    EXPECT_TRUE(hooks.shortcuts.isEmpty());
}

TEST_F(PrePlans, RebindingAKeyMovesItAndUnbindsThePreviousHolder)
{
    subGroup("组1");
    VPrePlanMediaItem* a = add("a", 0, 1);
    VPrePlanMediaItem* b = add("b", 0, 0);
    // As a main key visual, a received the first key when it was added. The moves below start from
    // there.
    ASSERT_EQ(a->kvShortcutIndex(), 0);

    // A preplan holds one key at a time, so binding a to index 1 also releases Alt+1.
    manager()->bindMainKvShortcut(1, a);
    EXPECT_EQ(a->kvShortcutIndex(), 1);
    EXPECT_EQ(manager()->prePlanForShortcut("Alt+1"), nullptr);
    EXPECT_EQ(manager()->prePlanForShortcut("Alt+2"), a);

    // An explicit binding also works for an ordinary preplan such as b, which got no key of its
    // own when added.
    manager()->bindMainKvShortcut(1, b);
    EXPECT_EQ(a->kvShortcutIndex(), -1);
    EXPECT_EQ(b->kvShortcutIndex(), 1);

    // An index outside 0..2 only unbinds.
    manager()->bindMainKvShortcut(5, b);
    EXPECT_EQ(b->kvShortcutIndex(), -1);
    EXPECT_EQ(manager()->prePlanForShortcut("Alt+2"), nullptr);
    // Nothing is asserted here: the call only has to cope with a null preplan.
    manager()->bindMainKvShortcut(0, nullptr);

    EXPECT_EQ(VMediaManager::mainKvShortcutIndex("Alt+3"), 2);
    // The text has to match exactly, including upper and lower case.
    EXPECT_EQ(VMediaManager::mainKvShortcutIndex("alt+3"), -1);
    // Index 3 lies past the last key and gives an empty text.
    EXPECT_EQ(VMediaManager::mainKvShortcutText(3), QString());
}

TEST_F(PrePlans, OrderFollowsTheGroupListAndNextStaysInsideItsGroup)
{
    // The names are listed in another order than the groups are created in, so a lookup by order
    // of creation would put the preplans in the wrong group.
    hooks.groupNames = QStringList{"B", "A", "Empty"};
    hooks.install();
    subGroup("A");
    subGroup("B");
    subGroup("Empty");
    // The list's order: B is entry 0, A entry 1 (the children are A, B, Empty).
    VPrePlanMediaItem* b1 = add("b1", 0, 0);
    VPrePlanMediaItem* a1 = add("a1", 1, 0);
    VPrePlanMediaItem* a2 = add("a2", 1, 0);
    // There are three names, so position 7 has no group and nothing is added.
    EXPECT_EQ(manager()->addPrePlan(VSafeObjectRegistry::createGuid(), {}, "none", 7, 0, true), nullptr);
    EXPECT_EQ(b1->planGroup(), "B");
    EXPECT_EQ(b1->group()->name(), "B");
    EXPECT_EQ(a1->group()->name(), "A");

    const auto map = manager()->prePlansByGroup();
    // The map sorts by group name, so the order of the list is lost here. orderedPrePlans() is the
    // call that keeps it.
    EXPECT_EQ(map.keys(), (QStringList{"A", "B", "Empty"}));
    EXPECT_TRUE(map.value("Empty").isEmpty());
    EXPECT_EQ(map.value("A"), (QList<VPrePlanMediaItem*>{a1, a2}));

    const auto ordered = manager()->orderedPrePlans();
    QStringList keys;
    for (const auto& entry : ordered)
        keys.append(entry.first);
    // Each key is the group name, a dash and the preplan name. B comes first as in the list, a1
    // and a2 keep the order they were added in, and the empty group adds nothing.
    EXPECT_EQ(keys, (QStringList{"B-b1", "A-a1", "A-a2"}));

    // Without a current preplan there is no starting point, so there is no next one. Despite the
    // name of the call, the preplans it steps through here are ordinary ones of type 0.
    EXPECT_EQ(manager()->nextMainKv(), nullptr);
    manager()->setCurrentPrePlan(a1);
    EXPECT_EQ(manager()->nextMainKv(), a2);
    manager()->setCurrentPrePlan(a2);
    EXPECT_EQ(manager()->nextMainKv(), nullptr);
    manager()->setCurrentPrePlan(b1);
    EXPECT_EQ(manager()->nextMainKv(), nullptr);  // last of B, though A follows
}

TEST_F(PrePlans, PendingMarkIsCommittedOnlyForOrdinaryLivePreplans)
{
    subGroup("组1");
    VPrePlanMediaItem* kv = add("kv", 0, 1);
    VPrePlanMediaItem* p1 = add("p1", 0, 0);
    VPrePlanMediaItem* p2 = add("p2", 0, 0);

    // A main key visual is not accepted as pending, so the commit after it changes neither the
    // current preplan nor the marks.
    manager()->setPendingPrePlan(kv);
    EXPECT_TRUE(manager()->hasNoPendingPrePlan());
    manager()->commitPendingPrePlan();
    EXPECT_EQ(manager()->currentPrePlan(), nullptr);
    EXPECT_EQ(kv->usingBits(), 0);

    // Sets the mark for being in use first, to show that the commit replaces it with the
    // pre-opened one instead of adding to it.
    p1->setOutputUsing(true);
    manager()->setPendingPrePlan(p1);
    manager()->commitPendingPrePlan();
    EXPECT_EQ(manager()->currentPrePlan(), p1);
    EXPECT_EQ(p1->usingBits(), VPrePlanMediaItem::OutputPreOpened);  // bit 4 cleared

    manager()->setPendingPrePlan(p2);
    manager()->commitPendingPrePlan();
    EXPECT_EQ(manager()->currentPrePlan(), p2);
    // Only one preplan carries the output mark: committing p2 takes it away from p1.
    EXPECT_EQ(p1->usingBits(), 0);

    // A removed pending preplan is ignored; removal forgets the marks.
    manager()->setPendingPrePlan(p1);
    ASSERT_TRUE(manager()->removeMediaItem(p1, false));
    EXPECT_EQ(manager()->pendingPrePlan(), nullptr);
    manager()->commitPendingPrePlan();
    EXPECT_EQ(manager()->currentPrePlan(), p2);

    // Marks of a main key visual stay untouched; edit bits exclude each other too.
    kv->setPreOpened(true);
    EXPECT_EQ(kv->usingBits(), 0);
    p2->setEditUsing(true);
    p2->setEditPreOpened(true);
    // The mask leaves out the output mark that p2 still has from the commit, so only the two edit
    // bits are compared.
    EXPECT_EQ(p2->usingBits() & (VPrePlanMediaItem::EditUsing | VPrePlanMediaItem::EditPreOpened),
              VPrePlanMediaItem::EditPreOpened);

    // An unsupported type is refused and the old one stays. The types accepted elsewhere in these
    // cases are 0, 1 and 2.
    EXPECT_FALSE(manager()->setPrePlanKvType(p2, 3, true, nullptr));
    EXPECT_EQ(p2->kvType(), 0);
}

TEST_F(PrePlans, NewNamesTakeTheFirstFreeNumber)
{
    subGroup("组1");
    EXPECT_EQ(VPrePlanMediaItem::uniquePrePlanName(false), "预案1");
    EXPECT_EQ(VPrePlanMediaItem::uniquePrePlanName(true), "主KV1");
    add("预案1", 0, 0);
    add("预案3", 0, 0);
    // The gap is filled: with 1 and 3 in use the next number is 2, not 4. The two kinds of preplan
    // are numbered separately because their names begin differently.
    EXPECT_EQ(VPrePlanMediaItem::uniquePrePlanName(false), "预案2");
}

TEST_F(PrePlans, OwnShortcutIsCheckedBeforeItIsBound)
{
    subGroup("组1");
    VPrePlanMediaItem* a = add("a", 0, 0);
    VPrePlanMediaItem* b = add("b", 0, 0);
    EXPECT_TRUE(a->setShortcut("Ctrl+F9", true));
    EXPECT_EQ(a->shortcut(), "Ctrl+F9");

    // A null message means that no question may be asked. That holds when warnings are off, and
    // also for a text that is no key sequence, even with warnings on.
    struct Case { const char* key; bool warn; const char* message; };
    const Case cases[] = {
        {"Ctrl+F9", true, "快捷键已被a占用!"},  // held by another preplan
        {"Ctrl+S", true, "快捷键已被占用!"},    // one of the program's own keys
        {"Ctrl+S", false, nullptr},
        {"Ctrl+Nonsense+Q", true, nullptr},    // no key sequence at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Cleared for each case so that only the messages of this attempt are compared.
        hooks.messages.clear();
        EXPECT_FALSE(b->setShortcut(c.key, c.warn));
        EXPECT_TRUE(b->shortcut().isEmpty());
        EXPECT_EQ(hooks.messages, c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
    }
    // A key read from a project that is no key sequence binds nothing.
    b->applyShortcut("Ctrl+Nonsense+Q");
    EXPECT_TRUE(b->shortcut().isEmpty());
    EXPECT_FALSE(hooks.shortcuts.contains(b->guid()));

    // The preplan's key switches to it; an empty key unbinds.
    hooks.shortcuts.value(a->guid())();
    ASSERT_EQ(hooks.switched.size(), 1);
    EXPECT_EQ(hooks.switched[0], a);
    EXPECT_TRUE(a->setShortcut(QString(), false));
    EXPECT_FALSE(hooks.shortcuts.contains(a->guid()));
}

TEST(MainKvPictureNames, RecordNamesCannotLeaveThePictureFolder)
{
    const QDir folder(pictureCacheDir());
    // Covers separators of both kinds, steps to a parent folder, control characters and an
    // absolute path, since a record's name may hold any text.
    const char* names[] = {"clip.mp4", "../../etc/passwd", "a\\b\\..\\c", "line\nbreak\ttab", "\x1b[31mred",
                           "/absolute"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString file = VMediaManager::mainKvPictureFileName(QString::fromUtf8(name), "{g}");
        EXPECT_TRUE(file.startsWith("KV[")) << file.toStdString();
        EXPECT_TRUE(file.endsWith("]{g}.jpg")) << file.toStdString();
        EXPECT_FALSE(file.contains('/') || file.contains('\\'));
        for (const QChar c : file)
            EXPECT_FALSE(c.category() == QChar::Other_Control);
        // Resolves the name as a real path: if it still led elsewhere, the parent would no longer
        // be the picture folder itself.
        EXPECT_EQ(QFileInfo(folder.absoluteFilePath(file)).absolutePath(), folder.absolutePath());
    }
    // A harmless name goes in unchanged, so the replacement touches only characters that cannot
    // stay.
    EXPECT_EQ(VMediaManager::mainKvPictureFileName("clip.mp4", "{g}"), "KV[clip.mp4]{g}.jpg");
}
