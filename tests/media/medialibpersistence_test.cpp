// The media library written into the project pack and read back: groups,
// sub-groups and files of ffmpeg-made media, merge loads, split lists,
// play lists after groups, and refused documents.
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/fixedids.h"
#include "core/registrations/mediatables.h"
#include "core/safeobject.h"
#include "effects/effectcatalogue.h"
#include "media/filemediaitem.h"
#include "media/mediamanager.h"
#include "media/playlistlibrary.h"
#include "media/preplanmediaitem.h"
#include "media/splitinputs.h"
#include "media/splitlist.h"
#include "media/thumbnails.h"
#include "tests/sharedmedia.h"
#include "tests/keepservices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Subscribes itself to the given message ids and keeps them in order of arrival, so a test can
// check both how often a message came and what came before it. It lives on the stack of a test;
// the destructor unsubscribes so that the engine keeps no pointer to a dead object.
class BusCount : public QObject
{
public:
    explicit BusCount(std::initializer_list<int> ids)
    {
        for (int id : ids)
            VMsgEngine::instance()->subscribe(this, id);
    }
    ~BusCount() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QList<int> ids;

protected:
    // A message travels as an event whose type is the message id itself, so the recorded numbers
    // compare directly with MsgId values. Queued messages arrive here only once the event loop
    // runs.
    void customEvent(QEvent* event) override { ids.append(int(event->type())); }
};

// Waits for the item initialisations and the thumbnails that loading started.
void settle()
{
    // Finished pool work can queue events for this thread, and handling those can start more pool
    // work, so one pass may not be enough. The number of rounds is fixed: this bounds the wait and
    // does not prove that nothing is left.
    for (int i = 0; i < 5; ++i) {
        VMediaManager::instance()->initPool()->waitForDone();
        VThumbnailManager::instance()->pool()->waitForDone();
        QCoreApplication::processEvents();
    }
}

// Builds one pack with attributes and children in the order given. The order counts, since the
// tests read children by index and compare whole documents with ==.
VDataPack node(const QString& name, const QList<QPair<QString, QVariant>>& attributes,
               const QList<VDataPack>& children = {})
{
    VDataPack n;
    n.setName(name);
    for (const auto& a : attributes)
        n.setAttribute(a.first, a.second);
    for (const VDataPack& c : children)
        n.appendChild(c);
    return n;
}

// The groups of the library as "name(guid)[items]" lines, depth-first.
QStringList outline(VMediaGroup* group, const QString& indent = QString())
{
    QStringList lines;
    QStringList items;
    // Takes the group's own items; those of sub-groups come from the recursion below, so an item
    // is listed once. A hidden, folded group with one file reads "Deep({g-deep})
    // hidden[r-sound:sound.m4a]", indented by two spaces for each level.
    for (VMediaItemBase* item : group->mediaItems(false))
        items.append(item->info().resourceid + ":" + item->name());
    lines.append(indent + group->name() + "(" + group->guid() + ")" + (group->isVisible() ? "" : " hidden") +
                 (group->isUnfold() ? " unfold" : "") + "[" + items.join(",") + "]");
    // nodes() mixes items and sub-groups, so the kind must be checked before the cast to
    // VMediaGroup.
    for (VMediaListNodeItem* n : group->nodes())
        if (n->nodeKind() == VMediaListNodeItem::GroupNode)
            lines += outline(static_cast<VMediaGroup*>(n), indent + "  ");
    return lines;
}

// Describes the library by text instead of pointers, so an outline taken before a clear can be
// compared with one of newly made objects after a load.
QStringList libraryOutline()
{
    QStringList lines;
    // The tool tiles and the effect entries are made afresh at every start.
    for (VMediaGroup* g : VMediaManager::instance()->mediaGroups())
        if (g->type() != 16 && g->type() != 64)
            lines += outline(g);
    return lines;
}

// Media files are made once for the suite, while the library, a single shared instance, is filled
// and emptied around each test. Pointers to groups or items therefore hold no longer than one
// test.
class LibraryFile : public ::testing::Test
{
protected:
    // The services a case fills are put back after it.
    KeepServices<VMediaLibraryServices> keepLibrary{VMediaManager::libraryServices(), VMediaManager::setLibraryServices};

    static void SetUpTestSuite()
    {
        // The catalogue must exist before SetUp() calls createDefaultGroups(), as the entries of
        // the effect group come from it.
        initEffectCatalogue();
        // Created ahead of the copies below, because file() builds its paths from dir.
        dir = new QTemporaryDir;
        ASSERT_TRUE(sharedmedia::copy("small.mp4", file("clip.mp4")));
        ASSERT_TRUE(sharedmedia::copy("tone.mp3", file("tone.mp3")));
        ASSERT_TRUE(sharedmedia::copy("sound.m4a", file("sound.m4a")));
        QImage still(32, 18, QImage::Format_RGB32);
        still.fill(Qt::darkCyan);
        ASSERT_TRUE(still.save(file("still.png")));
    }
    static void TearDownTestSuite() { delete dir; }
    void SetUp() override { manager()->createDefaultGroups(); }
    void TearDown() override
    {
        // Services go back first: the lambdas a test installs capture its local variables by
        // reference, and those are gone by now, so nothing run by settle() or clear() may reach
        // them. The first settle() lets background initialisation finish before its items go, the
        // second handles what clearing itself set off.
        keepLibrary.restore();
        settle();
        manager()->clear();
        settle();
    }
    static VMediaManager* manager() { return VMediaManager::instance(); }
    static QString file(const char* name) { return dir->path() + "/" + name; }
    // Looks the group up by its type on each call, because clear() drops the groups and
    // createDefaultGroups() makes new ones; a stored pointer would go stale in reopen().
    static VMediaGroup* media() { return manager()->getMediaGroup(1); }

    // Groups two deep, a hidden one, a processor-input group and files of two kinds.
    static void buildLibrary()
    {
        // Clips sits in the media group and Deep in Clips, while Inputs has no parent and so
        // becomes a top-level group, the third child of the saved document. Deep is the one group
        // added with a false last argument, which makes it the hidden one.
        VMediaGroup* clips = manager()->addGroup("{g-clips}", "Clips", 1, media(), -1, true, true);
        VMediaGroup* deep = manager()->addGroup("{g-deep}", "Deep", 1, clips, -1, false, false);
        VMediaGroup* inputs = manager()->addGroup("{g-inputs}", "Inputs", 128, nullptr, -1, false, true);
        ASSERT_TRUE(clips && deep && inputs);
        // This size is the real one; the sizes 11 to 14 below are markers handed in by the caller.
        // The round trip expects 11 back for r-tone, which shows that the stored number is what
        // returns.
        ASSERT_TRUE(manager()->addFile("r-clip", media(), file("clip.mp4"), QFileInfo(file("clip.mp4")).size(), false));
        ASSERT_TRUE(manager()->addFile("r-tone", clips, file("tone.mp3"), 11, false));
        ASSERT_TRUE(manager()->addFile("r-still", clips, file("still.png"), 14, false));
        ASSERT_TRUE(manager()->addFile("r-sound", deep, file("sound.m4a"), 12, false));
        // The same clip.mp4 is already in the media group. That is accepted because a file is
        // refused as a duplicate only within its own group.
        ASSERT_TRUE(manager()->addFile("r-input", inputs, file("clip.mp4"), 13, false));
        settle();
    }

    // Waits before writing, so that facts still being filled in by background initialisation do
    // not make two saves of the same library differ.
    static VDataPack saved()
    {
        settle();
        VDataPack out;
        manager()->saveMedialibs(out);
        return out;
    }

    // Leaves a library with just the default groups, as at program start. They are new objects, so
    // group and item pointers taken before this call must be fetched again.
    static void reopen()
    {
        settle();
        manager()->clear();
        settle();
        manager()->createDefaultGroups();
    }

    static QTemporaryDir* dir;
};
QTemporaryDir* LibraryFile::dir = nullptr;

TEST_F(LibraryFile, SavedLibraryLoadsBackAsItWas)
{
    // Only the built-in groups: the media group and the play list group.
    VDataPack empty = saved();
    EXPECT_EQ(empty.name(), "Medialibs");
    // Five default groups exist, but the tool, preplan and effect groups are not written to this
    // document. Preplans have their own pair, savePrePlanGroups() and loadPrePlans().
    ASSERT_EQ(empty.childCount(), 2);
    EXPECT_EQ(empty.childAt(0).attribute("guid").toString(), kMaterialGroupGuid);
    EXPECT_EQ(empty.childAt(1).attribute("guid").toString(), kPlayListGroupGuid);

    buildLibrary();
    const QStringList before = libraryOutline();
    const VDataPack first = saved();
    ASSERT_EQ(first.childCount(), 3);  // media, play lists, processor inputs

    reopen();
    // Subscribed after reopen(), so the messages from building the first library are not counted.
    BusCount bus{MsgId::MediaLibraryLoadStarted, MsgId::MediaLibraryLoaded, MsgId::MediaItemAdded};
    ASSERT_TRUE(manager()->loadMedialibs(first, false, nullptr));
    QCoreApplication::processEvents();
    // The start and end of the load are queued.
    EXPECT_EQ(bus.ids.count(MsgId::MediaLibraryLoadStarted), 1);
    // indexOf() gives -1 for an id that never came, so this comparison would also hold with no
    // start message at all; the count checked above rules that out.
    EXPECT_LT(bus.ids.indexOf(MsgId::MediaLibraryLoadStarted), bus.ids.indexOf(MsgId::MediaLibraryLoaded));
    EXPECT_EQ(bus.ids.last(), MsgId::MediaLibraryLoaded);
    // buildLibrary() adds five files and one of them, r-sound, is in the hidden group Deep: 5 - 1
    // = 4.
    EXPECT_EQ(bus.ids.count(MsgId::MediaItemAdded), 4) << "the item of the hidden group is not announced";

    EXPECT_EQ(libraryOutline(), before);
    VMediaItemBase* clip = manager()->getMediaItem("r-clip");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->type(), MediaType::Video);
    EXPECT_EQ(clip->info().referPath, file("clip.mp4"));
    EXPECT_EQ(clip->info().size, QFileInfo(file("clip.mp4")).size());
    EXPECT_EQ(manager()->getMediaItem("r-sound")->group(), manager()->findGroup("{g-deep}"));
    VMediaItemBase* still = manager()->getMediaItem("r-still");
    ASSERT_NE(still, nullptr) << "a picture comes back with its library";
    EXPECT_EQ(still->type(), MediaType::Picture);
    EXPECT_EQ(manager()->findGroup("{g-deep}")->parentGroup(), manager()->findGroup("{g-clips}"));
    EXPECT_EQ(manager()->getMediaItem("r-tone")->info().size, 11);

    // Saving what was loaded writes the same document.
    EXPECT_TRUE(saved() == first);
}

TEST_F(LibraryFile, MergeLoadKeepsWhatReappearsAndRemovesTheRest)
{
    buildLibrary();
    const VDataPack document = saved();
    // The two pointers are kept to compare identity later: a merge must reuse the live objects,
    // since other parts of a program may be holding them.
    VMediaItemBase* clip = manager()->getMediaItem("r-clip");
    VMediaGroup* clips = manager()->findGroup("{g-clips}");
    // Things the document does not know: a file, a group with a file.
    VMediaGroup* gone = manager()->addGroup("{g-gone}", "Gone", 1, clips, -1, false, true);
    // tone.mp3 is already in Clips, but the media group does not hold it yet, so this addition is
    // not a duplicate.
    ASSERT_TRUE(manager()->addFile("r-extra", media(), file("tone.mp3"), 0, false));
    ASSERT_TRUE(manager()->addFile("r-gone", gone, file("sound.m4a"), 0, false));
    // Gives the live group a name that differs from the document, so the merge has something to
    // put back.
    clips->setName("Renamed");
    settle();

    // Subscribed after the rename by hand and its settle(), so what is counted comes from the
    // merge.
    BusCount bus{MsgId::MediaGroupRenamed};
    ASSERT_TRUE(manager()->loadMedialibs(document, true, nullptr));
    settle();
    // Five groups in the document (media, clips, deep, play lists, inputs), each reused once.
    EXPECT_EQ(bus.ids.size(), 5);
    EXPECT_EQ(manager()->getMediaItem("r-clip"), clip) << "reappearing items are the same objects";
    EXPECT_EQ(manager()->findGroup("{g-clips}"), clips);
    // For a reused group the name in the document wins over the one in the library.
    EXPECT_EQ(clips->name(), "Clips");
    EXPECT_EQ(manager()->getMediaItem("r-extra"), nullptr);
    EXPECT_EQ(manager()->getMediaItem("r-gone"), nullptr);
    EXPECT_EQ(manager()->findGroup("{g-gone}"), nullptr);
    // The document names neither the tool group nor the preplan group, yet a merge must not take
    // that as a reason to remove them, as it does with {g-gone}.
    EXPECT_NE(manager()->getMediaGroup(16), nullptr) << "the tool group stays";
    EXPECT_NE(manager()->getMediaGroup(8), nullptr) << "the preplan group stays";
    EXPECT_TRUE(saved() == document);

    // The same document again changes nothing.
    ASSERT_TRUE(manager()->loadMedialibs(document, true, nullptr));
    settle();
    EXPECT_EQ(manager()->getMediaItem("r-clip"), clip);
    EXPECT_TRUE(saved() == document);
}

TEST_F(LibraryFile, FileNodesOfTheDocument)
{
    const QString guid = "{f-1}";
    // Each file node carries the name "x" on purpose: it lets the test see whether an item's name
    // comes from the node or from its file.
    auto fileNode = [&](const QString& id, int type, const QString& path, const QString& referPath) {
        return node("file", {{"resourceid", id}, {"type", type}, {"path", path}, {"referPath", referPath},
                             {"name", "x"}});
    };
    // Bad nodes are skipped one by one and the load as a whole still succeeds. The nodes of type
    // 0x4000 and 0x400 and the node called "unknown" leave no item behind, while their neighbours
    // are loaded as usual.
    const VDataPack document = node(
        "Medialibs", {},
        {node("MediaGroup", {{"name", "Media"}, {"guid", kMaterialGroupGuid}, {"type", 1}, {"visible", true}},
              {fileNode("empty-refer", 1, file("clip.mp4"), ""),
               fileNode("no-creator", 0x4000, file("clip.mp4"), file("clip.mp4")),
               fileNode("no-item", 0x400, "", ""),
               node("unknown", {{"resourceid", "ignored"}}),
               node("group", {{"name", "主KV2019214"}, {"guid", guid}, {"visible", true}},
                    {fileNode("kv", 2, file("tone.mp3"), file("tone.mp3"))}),
               node("group", {{"name", "Plain"}, {"guid", ""}, {"visible", true}}, {})})});
    ASSERT_TRUE(manager()->loadMedialibs(document, false, nullptr));
    settle();

    VMediaItemBase* refer = manager()->getMediaItem("empty-refer");
    ASSERT_NE(refer, nullptr);
    EXPECT_EQ(refer->info().referPath, file("clip.mp4")) << "an empty referPath takes the path";
    // The node said "x", but the item takes the name of the file it points to.
    EXPECT_EQ(refer->name(), "clip.mp4");
    EXPECT_EQ(manager()->getMediaItem("no-creator"), nullptr);
    EXPECT_EQ(manager()->getMediaItem("no-item"), nullptr);
    EXPECT_EQ(manager()->getMediaItem("ignored"), nullptr);

    // The node brought a guid of its own, {f-1}, and it is replaced on loading. Code that looks
    // for this group must use the fixed guid, because the one in the document leads nowhere.
    EXPECT_EQ(manager()->findGroup(guid), nullptr);
    VMediaGroup* kv = manager()->findGroup(kImageGroupGuid);
    ASSERT_NE(kv, nullptr) << "the main key visual group has its fixed guid";
    VMediaItemBase* kvItem = manager()->getMediaItem("kv");
    ASSERT_NE(kvItem, nullptr);
    EXPECT_EQ(kvItem->group(), kv);
    // The flag comes from being loaded into this group; the file directly in the media group does
    // not get it. It matters on removal, where it allows the file on disk to be deleted too.
    EXPECT_TRUE(kvItem->deleteWhenUnused());
    EXPECT_FALSE(refer->deleteWhenUnused());
    // A group without a guid gets a new one.
    QStringList names;
    // Collects the direct sub-groups in document order, so index 0 is the key visual group and
    // index 1 is Plain. A generated guid cannot be predicted, so only its opening brace is
    // checked.
    for (VMediaListNodeItem* n : media()->nodes())
        if (n->nodeKind() == VMediaListNodeItem::GroupNode)
            names.append(static_cast<VMediaGroup*>(n)->name() + "|" + static_cast<VMediaGroup*>(n)->guid());
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names.at(1).startsWith("Plain|{")) << names.at(1).toStdString();
}

TEST_F(LibraryFile, SplitListsSurviveSeparatorsInNames)
{
    // In the text a comma parts the fields and a semicolon ends an entry, so names holding either
    // must be escaped. The last name has percent signs and a literal "%3B", the usual escape for a
    // semicolon: it must come back as typed, which needs the percent sign itself to be escaped.
    const struct
    {
        VSplitEntry entry;
    } cases[] = {
        {{0, 0, 960, 540, "{c-1}", "plain"}},
        {{960, 0, 960, 540, "{c-2}", "left;right"}},
        {{0, 540, 960, 540, "{c-3}", "a,b,c"}},
        {{960, 540, 960.5, 539.25, "{c-4}", "50% 2C;%3B,"}},
    };
    QString value;
    // splitEntryText() ends its entry with the separator, so the texts can simply be joined and
    // still read back as four entries.
    for (const auto& c : cases)
        value += splitEntryText(c.entry);
    const QList<VSplitEntry> read = parseSplitList(value);
    // Stops the test on a wrong count; the loop below would otherwise index cases[] past its end.
    ASSERT_EQ(read.size(), int(std::size(cases)));
    for (int i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        const VSplitEntry& want = cases[i].entry;
        EXPECT_EQ(read.at(i).name, want.name);
        EXPECT_EQ(read.at(i).resourceId, want.resourceId);
        EXPECT_DOUBLE_EQ(read.at(i).x, want.x);
        EXPECT_DOUBLE_EQ(read.at(i).width, want.width);
        EXPECT_DOUBLE_EQ(read.at(i).height, want.height);
    }

    // Texts written before names were escaped, and broken entries.
    const struct
    {
        // Rules for reading: "0,0,960,540,{a},a,b" has seven fields, and those from the sixth on
        // are joined again as the name "a,b". Empty entries between semicolons are skipped, and a
        // percent sign that starts no escape stays as it is. Coordinates that are not numbers do
        // not drop the entry, and the last semicolon may be missing.
        const char* value;
        QStringList names;
    } older[] = {
        {"0,0,960,540,{a},a;960,0,960,540,{b},b;", {"a", "b"}},
        {"0,0,960,540,{a},a,b;0,0,1,1,{c};", {"a,b"}},  // five fields: dropped
        {";;0,0,960,540,{a},100%;", {"100%"}},
        {"x,y,w,h,{a},a", {"a"}},
        {"", {}},
    };
    for (const auto& o : older) {
        QStringList names;
        for (const VSplitEntry& e : parseSplitList(o.value))
            names.append(e.name);
        EXPECT_EQ(names, o.names) << o.value;
    }

    // The real writer: a source with two split children (gone again before
    // the load, which makes children under the same ids).
    auto* source = manager()->addFile("r-src", media(), file("clip.mp4"), 0, false);
    ASSERT_NE(source, nullptr);
    VDataPack written;
    {
        // Both children live on the stack and end with this block, so that the ids {c-left} and
        // {c-right} are free when the load below makes children under them.
        VFileMediaItem left(MediaType::Video, "{c-left}", file("clip.mp4"));
        VFileMediaItem right(MediaType::Video, "{c-right}", file("clip.mp4"));
        // One name holds the entry separator and the other the field separator, so the real writer
        // has to escape both kinds.
        left.rename("west;side", false);
        right.rename("east,side", false);
        left.setRegion(PointRect::fromOrigin(QPointF(0, 0), 0, 960, 540));
        right.setRegion(PointRect::fromOrigin(QPointF(960, 0), 0, 960, 540));
        left.setSplitParent(source);
        right.setSplitParent(source);
        // Must run while the children are still attached: the split node is made from the source's
        // children, not from a list given to save().
        source->save(written);
        // The qualified call names the base class's own version, whatever a derived class may
        // declare. It runs while both items are still whole, ahead of their destructors.
        left.VCoreMediaUser::releaseAllCores();
        right.VCoreMediaUser::releaseAllCores();
    }
    VDataPack split;
    for (const VDataPack& c : written.children())
        if (c.name() == "split")
            split = c;
    // The name is checked as well as validity, because a default VDataPack already has a
    // placeholder name; without a match in the loop, split would still be such a pack.
    ASSERT_TRUE(split.isValid() && split.name() == "split");

    // Loading hands each entry to the program's cloner, then refreshes the
    // split group.
    struct Clone
    {
        QString id, name;
        PointRect region;
    };
    QList<Clone> clones;
    // Counts calls of refreshSplitGroup, to tell one refresh per loaded source from one per child.
    int refreshed = 0;
    // The library's own cloner, as the program installs it at start-up.
    SplitInputs::installServices();
    VMediaLibraryServices services = VMediaManager::libraryServices();
    ASSERT_TRUE(services.cloneMediaItem) << "the media library's cloner";
    // The capture copies the real cloner before the assignment replaces it; calling
    // services.cloneMediaItem from inside would make the wrapper call itself. It records each
    // request and passes it on, so the children are really made.
    services.cloneMediaItem = [&, clone = services.cloneMediaItem](const QString& id, const QString& name,
                                                                   VMediaItemBase* from, const PointRect& region) {
        // The item handed over must be the newly loaded copy with its new id already set, not
        // r-src, which is still in the library.
        EXPECT_EQ(from->info().resourceid, "r-copy");
        clones.append({id, name, region});
        return clone(id, name, from, region);
    };
    services.refreshSplitGroup = [&] { ++refreshed; };
    VMediaManager::setLibraryServices(services);
    // Cloned so that the new id is not written into the pack that save() filled. r-src keeps its
    // id in the library, so the loaded item needs another. loadMediaItem() takes it although the
    // group already holds clip.mp4, which addFile() would refuse.
    VDataPack copy = written.clone();
    copy.setAttribute("resourceid", "r-copy");
    VMediaItemBase* loaded = manager()->loadMediaItem(media(), copy);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(clones.size(), 2);
    QStringList names{clones[0].name, clones[1].name};
    // Sorted because the order in which the children are cloned is not part of what is tested; the
    // checks below pair id and region by name for the same reason.
    names.sort();
    EXPECT_EQ(names, QStringList({"east,side", "west;side"}));
    for (const Clone& c : clones) {
        EXPECT_EQ(c.id, c.name == "west;side" ? "{c-left}" : "{c-right}");
        EXPECT_FLOAT_EQ(c.region.ltx, c.name == "west;side" ? 0 : 960);
        EXPECT_FLOAT_EQ(c.region.rby, 540);
    }
    // The children are the library's, split from the loaded copy.
    for (const Clone& c : clones) {
        VMediaItemBase* child = manager()->getMediaItem(c.id);
        ASSERT_NE(child, nullptr) << c.id.toStdString();
        EXPECT_EQ(child->name(), c.name);
        EXPECT_EQ(child->splitParent(), loaded);
        EXPECT_FLOAT_EQ(child->region().ltx, c.region.ltx);
    }
    // Two children but one refresh: the split group is refreshed once for the loaded source, not
    // after each clone.
    EXPECT_EQ(refreshed, 1);
    EXPECT_FALSE(loaded->isVisible()) << "an item with child nodes is hidden";
}

TEST_F(LibraryFile, PlayListsAreBuiltAfterEveryGroupAndFile)
{
    // The play list node comes first in the document; the file it plays comes
    // later, in a later group.
    const auto document = [](const char* listId) {
        return node(
            "Medialibs", {},
            {node("MediaGroup", {{"name", "Lists"}, {"guid", kPlayListGroupGuid}, {"type", 2}, {"visible", true}},
                  {node("playlist", {{"resourceid", listId}, {"name", "Evening"}})}),
             node("MediaGroup", {{"name", "Media"}, {"guid", kMaterialGroupGuid}, {"type", 1}, {"visible", true}},
                  {node("group", {{"name", "Late"}, {"guid", "{late}"}, {"visible", true}},
                        {node("file", {{"resourceid", "r-late"}, {"type", 1}, {"path", file("clip.mp4")},
                                       {"referPath", file("clip.mp4")}})})})});
    };
    QStringList seen;
    // The library's own play-list loader, as the program installs it at start-up.
    PlayListLibrary::installServices();
    VMediaLibraryServices services = VMediaManager::libraryServices();
    ASSERT_TRUE(services.loadPlayList) << "the play-list loader";
    // Wraps the installed loader, copied by the capture before it is replaced. At the moment of
    // the call it notes whether r-late is already in the library, which tells if play lists wait
    // for the files. In the merge r-late is there from the first load, so the order is proved by
    // the first entry.
    services.loadPlayList = [&, load = services.loadPlayList](VDataPack n, bool merge, VMediaGroup* parent) {
        seen.append(n.attribute("name").toString() + (manager()->getMediaItem("r-late") ? " after" : " before") +
                    (merge ? " merge" : ""));
        return load(n, merge, parent);
    };
    VMediaManager::setLibraryServices(services);
    ASSERT_TRUE(manager()->loadMedialibs(document("pl-1"), false, nullptr));
    VMediaItemBase* list = manager()->getMediaItem("pl-1");
    ASSERT_NE(list, nullptr) << "the play list is the library's";
    EXPECT_EQ(list->name(), "Evening");
    // A merge reuses the library's file under its id; a play list under an id
    // the library holds would be a second item, so the merged one is new.
    ASSERT_TRUE(manager()->loadMedialibs(document("pl-2"), true, nullptr));
    ASSERT_NE(manager()->getMediaItem("pl-2"), nullptr);
    EXPECT_EQ(seen, QStringList({"Evening after", "Evening after merge"}));
}

TEST_F(LibraryFile, PrePlanGroupsSaveAndLoadWithTheirPrePlans)
{
    VMediaGroup* top = manager()->getMediaGroup(8);
    ASSERT_NE(top, nullptr);
    // The record names its group in planGroup, apart from the group it is later loaded into; the
    // two can disagree, and the stray preplan below relies on that.
    auto prePlanRecord = [](const QString& id, const QString& name, const QString& group) {
        st_PreplanMediaStru record;
        record.resourceid = id;
        record.name = name;
        record.planGroup = group;
        record.content.appendChild(node("Program", {{"name", name + " program"}}));
        return record;
    };
    VMediaGroup* day = manager()->addGroup("{pg-day}", "Day", 8, top, -1, false, true);
    VMediaGroup* night = manager()->addGroup("{pg-night}", "Night", 8, top, -1, false, true);
    ASSERT_TRUE(manager()->loadPrePlan(day, prePlanRecord("{p-1}", "Opening", "Day")));
    // Loaded into Day although its record says "Elsewhere". Loading accepts this; saving compares
    // the record with the group's name and leaves it out.
    ASSERT_TRUE(manager()->loadPrePlan(day, prePlanRecord("{p-2}", "Stray", "Elsewhere")));
    ASSERT_TRUE(manager()->loadPrePlan(day, prePlanRecord("{p-3}", "Close", "Day")));
    ASSERT_TRUE(manager()->loadPrePlan(night, prePlanRecord("{p-4}", "Late", "Night")));

    VDataPack saved;
    manager()->savePrePlanGroups(saved);
    EXPECT_EQ(saved.name(), "PrePlanGroups");
    ASSERT_EQ(saved.childCount(), 2);
    EXPECT_EQ(saved.childAt(0).name(), "prePlanGroup");
    EXPECT_EQ(saved.childAt(0).attribute("name").toString(), "Day");
    ASSERT_EQ(saved.childAt(0).childCount(), 2) << "a preplan of another group name is not written";
    // Day holds Opening, Stray and Close. Stray is not written, so Close moves from index 2 to
    // index 1.
    EXPECT_EQ(saved.childAt(0).childAt(1).attribute("resourceid").toString(), "{p-3}");
    EXPECT_EQ(saved.childAt(1).childCount(), 1);

    reopen();
    QList<QStringList> shown;
    // Starts from an empty set instead of a copy, so during this test the library has no services
    // but the two set here. TearDown() puts the former ones back.
    VMediaLibraryServices services;
    services.setPrePlanGroupNames = [&](const QStringList& names) { shown.append(names); };
    int commands = 0;
    // Groups are made through this command, and the group it returns is the one the preplans go
    // into. The index must equal the parent's node count before the addition, so each group is
    // appended and the saved order is kept.
    services.addGroupCommand = [&](const QString& name, const QString& guid, int type, VMediaGroup* parent,
                                   int index) {
        ++commands;
        EXPECT_EQ(index, parent->nodeCount());
        return manager()->addGroup(guid, name, type, parent, index, false, true);
    };
    VMediaManager::setLibraryServices(services);
    BusCount bus{MsgId::FirstPreplanGroupName};
    manager()->loadPrePlans(saved);
    EXPECT_EQ(bus.ids.size(), 1);
    EXPECT_EQ(commands, 2);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first(), QStringList({"Day", "Night"}));
    // reopen() replaced the default groups, so the pointer from the start of the test must not be
    // used any more.
    top = manager()->getMediaGroup(8);
    ASSERT_EQ(top->subGroupCount(), 2);
    auto* dayAgain = static_cast<VMediaGroup*>(top->nodes().at(0));
    EXPECT_EQ(dayAgain->name(), "Day");
    EXPECT_EQ(dayAgain->acceptedMediaTypes(), top->acceptedMediaTypes());
    EXPECT_EQ(dayAgain->mediaItems(false).size(), 2);
    ASSERT_NE(manager()->getMediaItem("{p-3}"), nullptr);
    EXPECT_EQ(manager()->getMediaItem("{p-3}")->group(), dayAgain);
    // The stray preplan was never written, so saving and loading loses it. That is also why the
    // second save can equal the first.
    EXPECT_EQ(manager()->getMediaItem("{p-2}"), nullptr);
    VDataPack again;
    manager()->savePrePlanGroups(again);
    EXPECT_TRUE(again == saved);

    // An empty node posts nothing and empties the panel's list.
    bus.ids.clear();
    VDataPack empty;
    empty.setName("PrePlanGroups");
    manager()->loadPrePlans(empty);
    EXPECT_TRUE(bus.ids.isEmpty());
    EXPECT_EQ(shown.last(), QStringList());
}

TEST_F(LibraryFile, RefusedDocumentsChangeNothing)
{
    buildLibrary();
    // Taken from a filled library, because the merge attempts below would remove items missing
    // from their documents if anything ran before the check.
    const QStringList before = libraryOutline();
    auto media = [](const QList<VDataPack>& children) {
        return node("MediaGroup", {{"name", "Media"}, {"guid", kMaterialGroupGuid}, {"type", 1}}, children);
    };
    // The case's attributes come after the defaults, so a "type" given by a case is set after the
    // default 1.
    auto fileWith = [](const QList<QPair<QString, QVariant>>& attributes) {
        QList<QPair<QString, QVariant>> all{{"resourceid", "r-new"}, {"type", 1}};
        return node("file", all + attributes);
    };
    // One innermost group wrapped 200 times gives a chain of 201 groups, each holding the one
    // before it.
    VDataPack deep = node("group", {{"name", "bottom"}});
    for (int i = 0; i < 200; ++i)
        deep = node("group", {{"name", QString::number(i)}}, {deep});
    const struct
    {
        const char* what;
        // Each document breaks one rule: a wrong root name, a misplaced node, an unreadable or
        // negative number, a null character in a path, or too much depth or text. The split value
        // has 2 << 20 = 2097152 characters. The null pack holds no package at all, so it must be
        // caught before anything is read from it.
        VDataPack document;
    } cases[] = {
        {"wrong name", node("Medialib", {}, {media({})})},
        {"null pack", VDataPack(std::shared_ptr<_Package>())},
        {"file at top", node("Medialibs", {}, {fileWith({})})},
        {"play list at top", node("Medialibs", {}, {node("playlist", {})})},
        {"top group nested", node("Medialibs", {}, {media({media({})})})},
        {"type not a number", node("Medialibs", {}, {media({fileWith({{"type", "video"}}).clone()})})},
        {"group type not a number",
         node("Medialibs", {}, {node("MediaGroup", {{"name", "M"}, {"guid", "{m}"}, {"type", "lots"}})})},
        {"negative size", node("Medialibs", {}, {media({fileWith({{"size", -5}}).clone()})})},
        {"size not a number", node("Medialibs", {}, {media({fileWith({{"size", "huge"}}).clone()})})},
        {"null character in path",
         node("Medialibs", {}, {media({fileWith({{"path", QString("/tmp/a") + QChar(0) + "b"}})})})},
        {"nesting past any library", node("Medialibs", {}, {media({deep})})},
        {"oversized split list",
         node("Medialibs", {},
              {media({node("file", {{"resourceid", "r-new"}, {"type", 1}},
                           {node("split", {{"value", QString(2 << 20, 'x')}})})})})},
    };
    BusCount bus{MsgId::MediaLibraryLoadStarted};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // checkMedialibs() returns a description of the problem, and empty text means the document
        // is accepted. Loading must refuse the same documents, with and without merging.
        EXPECT_FALSE(VMediaManager::checkMedialibs(c.document).isEmpty());
        EXPECT_FALSE(manager()->loadMedialibs(c.document, true, nullptr));
        EXPECT_FALSE(manager()->loadMedialibs(c.document, false, nullptr));
        EXPECT_EQ(libraryOutline(), before);
        EXPECT_EQ(manager()->getMediaItem("r-new"), nullptr);
    }
    // The start message is queued, so the event loop has to run before an empty list means that
    // nothing was announced.
    QCoreApplication::processEvents();
    EXPECT_TRUE(bus.ids.isEmpty());

    // A type of the right kind written as text reads as its number.
    const VDataPack typed =
        node("Medialibs", {}, {media({fileWith({{"type", "1"}, {"path", file("clip.mp4")}, {"size", "42"}})})});
    EXPECT_TRUE(VMediaManager::checkMedialibs(typed).isEmpty());
}

TEST_F(LibraryFile, EffectListTextThroughTheManager)
{
    // The long alpha value shows that decimals are cut and not rounded: 0.123456789 becomes
    // 0.1234, where rounding would give 0.1235. A short value such as "1" is not padded.
    VDataPack effects = node("Effects", {},
                             {node("effect", {{"name", "x"}, {"type", 25u}, {"enable", true}, {"lineEdit", false},
                                              {"alpha", "0.123456789"}, {"bright", "1"}})});
    CoverShapeInfo cover;
    QString text;
    VMediaManager::writeEffectList(text, effects, cover);
    VDataPack back;
    VMediaManager::readEffectList(text, back);
    ASSERT_EQ(back.name(), "Effects");
    ASSERT_EQ(back.childCount(), 1);
    EXPECT_EQ(back.childAt(0).attribute("alpha").toString(), "0.1234");
    EXPECT_EQ(back.childAt(0).attribute("bright").toString(), "1");
    EXPECT_EQ(back.childAt(0).attribute("type").toUInt(), 25u);
    // Empty text must leave the target pack as it was, so it still has the name of a default pack,
    // spelled as the code spells it.
    VDataPack untouched;
    VMediaManager::readEffectList(QString(), untouched);
    EXPECT_EQ(untouched.name(), "unkown");
}

}  // namespace
