// The preplan page on a real project and the real engine: chosen in the
// preplan list it shows the preplan's name, shortcut and stored files; it
// renames and binds keys through the preplan commands that the command
// manager forwards to LAN peers; it follows the preplan's changes and sends
// the property area back to its first page when the preplan is removed.

#include "preplanpagefixture.h"

#include "commands/medialibrarycommands.h"
#include "commands/preplangroupcommands.h"
#include "core/packargs.h"
#include "panels/properties/shortcutsdlg.h"
#include "ui/uilib/orderlist.h"

#include <QLineEdit>
#include <QListWidget>

using namespace preplanpagetest;

namespace {

class PrePlanInfoPageTest : public PrePlanPageTest
{
protected:
    // Types the name into the name field and ends the edit with Return.
    void typeName(const QString& name)
    {
        QLineEdit* edit = page->nameEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
        drain();
    }

    // Captures a key in the shortcut field as the operator does: a click, then the key.
    void captureKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        VShortcutsDlg* field = page->shortcutEdit();
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
        ASSERT_TRUE(field->isCapturing());
        QTest::keyClick(field->editor(), key, modifiers);
        drain();
    }

    static QString nameInPack(const VCMD::VPeerMessage& message, int index)
    {
        return VDataPack::fromBase64(message.packText).attribute(PackArgs::key(index)).toString();
    }
};

}  // namespace

TEST_F(PrePlanInfoPageTest, ChoosingAPreplanFillsThePageAndAnythingElseEmptiesIt)
{
    VPrePlanMediaItem* opening = savePrePlan(QStringLiteral("Opening"), {clip, picture});
    VPrePlanMediaItem* finale = savePrePlan(QStringLiteral("Finale"), {picture});
    ASSERT_TRUE(opening && finale);
    EXPECT_EQ(page->objectName(), QStringLiteral("VPrePlanInfoPage"));

    choose(opening);
    EXPECT_EQ(page->shownPreplan(), opening);
    EXPECT_EQ(page->nameEdit()->text(), QStringLiteral("Opening"));
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("预案名称"));
    EXPECT_EQ(page->shortcutEdit()->text(), QString());
    EXPECT_EQ(rowNames(), (QStringList{clip->name(), picture->name()}));
    EXPECT_EQ(page->listWidget()->count(), 2);
    screenshot("preplaninfopage_opening.png");

    // A video of the library empties the page; the preplan chosen again fills it again.
    choose(clip);
    EXPECT_EQ(page->shownPreplan(), nullptr);
    EXPECT_TRUE(page->rows().isEmpty());
    EXPECT_EQ(page->listWidget()->count(), 0);
    choose(opening);
    EXPECT_EQ(page->shownPreplan(), opening);
    choose(finale);
    EXPECT_EQ(page->shownPreplan(), finale);
    EXPECT_EQ(rowNames(), QStringList{picture->name()});

    // A choice that names no entry (null) changes nothing; one naming an entry
    // that has gone since it was posted empties the page without reading it.
    VMsgEngine::instance()->postData(MsgId::LibraryItemChosen, nullptr, false);
    EXPECT_EQ(page->shownPreplan(), finale);
    auto gone = std::make_unique<QWidget>();
    void* goneEntry = gone.get();
    gone.reset();
    VMsgEngine::instance()->postData(MsgId::LibraryItemChosen, goneEntry, false);
    EXPECT_EQ(page->shownPreplan(), nullptr);

    // The project closing empties it too.
    choose(opening);
    ASSERT_EQ(page->shownPreplan(), opening);
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    EXPECT_EQ(page->shownPreplan(), nullptr);
    EXPECT_TRUE(page->rows().isEmpty());
}

TEST_F(PrePlanInfoPageTest, ARefillKeepsOneShortcutConnectionToTheShownPreplanOnly)
{
    VPrePlanMediaItem* a = savePrePlan(QStringLiteral("A"), {clip});
    VPrePlanMediaItem* b = savePrePlan(QStringLiteral("B"), {picture});
    ASSERT_TRUE(a && b);
    // Filled three times from the bus (a content change refills even the shown one).
    for (int i = 0; i < 3; ++i)
        VMsgEngine::instance()->postData(MsgId::PreplanSnapshotTaken, a, false);
    EXPECT_EQ(page->rows().size(), 1);
    EXPECT_EQ(page->listWidget()->count(), 1);
    // Exactly one connection: the first disconnect finds it, the second none.
    EXPECT_TRUE(QObject::disconnect(a, &VPrePlanMediaItem::shortCutChangedSignal, page,
                                    &VPrePlanInfoPage::onShortCutUpdate));
    EXPECT_FALSE(QObject::disconnect(a, &VPrePlanMediaItem::shortCutChangedSignal, page,
                                     &VPrePlanInfoPage::onShortCutUpdate));
    page->showPreplan(a);
    page->showPreplan(b);
    EXPECT_FALSE(QObject::disconnect(a, &VPrePlanMediaItem::shortCutChangedSignal, page,
                                     &VPrePlanInfoPage::onShortCutUpdate));

    // A key bound to the preplan shown before does not reach the field.
    VCMD::runCommand(std::make_shared<CmdImpl::Preplan::BindMainKV>(a, QStringLiteral("7")));
    EXPECT_EQ(a->shortcut(), QStringLiteral("7"));
    EXPECT_EQ(page->shortcutEdit()->text(), QString());
    VCMD::runCommand(std::make_shared<CmdImpl::Preplan::BindMainKV>(b, QStringLiteral("8")));
    EXPECT_EQ(page->shortcutEdit()->text(), QStringLiteral("8"));
    EXPECT_TRUE(QObject::disconnect(b, &VPrePlanMediaItem::shortCutChangedSignal, page,
                                    &VPrePlanInfoPage::onShortCutUpdate));
}

TEST_F(PrePlanInfoPageTest, RenamingRunsTheForwardedCommandAndRefusesClashesAndEmptyNames)
{
    VPrePlanMediaItem* opening = savePrePlan(QStringLiteral("Opening"), {clip, picture});
    VPrePlanMediaItem* finale = savePrePlan(QStringLiteral("Finale"), {picture});
    ASSERT_TRUE(opening && finale);
    choose(opening);
    ASSERT_EQ(page->shownPreplan(), opening);
    link.clear();

    typeName(QStringLiteral("Evening"));
    EXPECT_EQ(opening->name(), QStringLiteral("Evening"));
    EXPECT_EQ(page->nameEdit()->text(), QStringLiteral("Evening"));
    EXPECT_EQ(page->rows().size(), 2);
    ASSERT_EQ(link.types(), QList<int>{CmdImpl::Preplan::ModifyPrePlanAttr::Type});
    EXPECT_EQ(nameInPack(link.messages().first(), 0), opening->guid());
    EXPECT_EQ(nameInPack(link.messages().first(), 1), QStringLiteral("Evening"));

    // What a peer does with it: its copy of the preplan takes the name.
    const VCMD::VPeerMessage forwarded = link.messages().first();
    VCMD::runCommand(
        std::make_shared<CmdImpl::Preplan::ModifyPrePlanAttr>(opening, QStringLiteral("Other"), QList<st_ProgramFileStru>{}));
    ASSERT_EQ(opening->name(), QStringLiteral("Other"));
    VCMD::VCommandManager::instance()->onPeerCommand(forwarded.typeId, VDataPack::fromBase64(forwarded.packText));
    drain();
    EXPECT_EQ(opening->name(), QStringLiteral("Evening"));
    EXPECT_EQ(page->nameEdit()->text(), QStringLiteral("Evening"));
    link.clear();

    // Another preplan's name: refused with the warning, the old name back, no command.
    BoxLog boxes;
    boxes.expectOne();
    typeName(QStringLiteral("Finale"));
    EXPECT_EQ(boxes.shown, QStringList{QStringLiteral("预案重命名|预案名称重名!")});
    EXPECT_EQ(opening->name(), QStringLiteral("Evening"));
    EXPECT_EQ(page->nameEdit()->text(), QStringLiteral("Evening"));
    EXPECT_TRUE(link.commands.isEmpty());

    // An empty name: the old one back, no command.
    typeName(QString());
    EXPECT_EQ(page->nameEdit()->text(), QStringLiteral("Evening"));
    EXPECT_TRUE(link.commands.isEmpty());

    // Its own name again: only other preplans are compared, so the command runs.
    typeName(QStringLiteral("Evening"));
    EXPECT_EQ(link.types(), QList<int>{CmdImpl::Preplan::ModifyPrePlanAttr::Type});

    // A rename from the library reaches the field (1604).
    VCMD::runCommand(std::make_shared<CmdImpl::Media::Rename>(opening->guid(), QStringLiteral("Late show")));
    drain();
    EXPECT_EQ(page->nameEdit()->text(), QStringLiteral("Late show"));
}

TEST_F(PrePlanInfoPageTest, ACapturedKeyIsBoundByTheForwardedCommandAndATakenKeyIsRefused)
{
    VPrePlanMediaItem* opening = savePrePlan(QStringLiteral("Opening"), {clip});
    VPrePlanMediaItem* finale = savePrePlan(QStringLiteral("Finale"), {picture});
    ASSERT_TRUE(opening && finale);
    choose(opening);
    link.clear();

    captureKey(Qt::Key_K);
    EXPECT_EQ(opening->shortcut(), QStringLiteral("K"));
    EXPECT_EQ(page->shortcutEdit()->text(), QStringLiteral("K"));
    EXPECT_TRUE(VShortCutManager::instance()->containsKey(QKeySequence(QStringLiteral("K"))));
    ASSERT_EQ(link.types(), QList<int>{CmdImpl::Preplan::BindMainKV::Type});
    EXPECT_EQ(nameInPack(link.messages().first(), 0), opening->guid());
    EXPECT_EQ(nameInPack(link.messages().first(), 1), QStringLiteral("K"));
    screenshot("preplaninfopage_shortcut.png");

    // The same key again: no change, no command.
    link.clear();
    captureKey(Qt::Key_K);
    EXPECT_TRUE(link.commands.isEmpty());

    // Another preplan cannot take it: the command says who holds it.
    choose(finale);
    BoxLog boxes;
    boxes.expectOne();
    captureKey(Qt::Key_K);
    EXPECT_EQ(boxes.shown, QStringList{QStringLiteral("提示|快捷键已被Opening占用!")});
    EXPECT_EQ(finale->shortcut(), QString());
    EXPECT_EQ(page->shortcutEdit()->text(), QString());
    EXPECT_EQ(opening->shortcut(), QStringLiteral("K"));

    // A peer replaying the refused binding refuses it without a message.
    const VCMD::VPeerMessage refused = link.messages().last();
    VCMD::VCommandManager::instance()->onPeerCommand(refused.typeId, VDataPack::fromBase64(refused.packText));
    drain();
    EXPECT_EQ(finale->shortcut(), QString());

    // Ctrl+5 cannot be captured: the Ctrl press ends the capture and clears the key.
    choose(opening);
    captureKey(Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(opening->shortcut(), QString());
    EXPECT_EQ(page->shortcutEdit()->text(), QString());
    EXPECT_FALSE(VShortCutManager::instance()->containsKey(QKeySequence(QStringLiteral("K"))));
}

TEST_F(PrePlanInfoPageTest, RemovingTheShownPreplanSendsTheAreaToItsFirstPage)
{
    VPrePlanMediaItem* opening = savePrePlan(QStringLiteral("Opening"), {clip});
    VPrePlanMediaItem* finale = savePrePlan(QStringLiteral("Finale"), {picture});
    ASSERT_TRUE(opening && finale);
    choose(opening);
    BusCounter pages(MsgId::ShowPreplanPage);

    VCMD::runCommand(std::make_shared<CmdImpl::Media::Remove>(finale->guid()));
    drain();
    EXPECT_EQ(pages.count, 0);
    EXPECT_EQ(page->shownPreplan(), opening);

    VCMD::runCommand(std::make_shared<CmdImpl::Media::Remove>(opening->guid()));
    ASSERT_TRUE(waitFor([&] { return pages.count > 0; }, 10000));
    EXPECT_EQ(pages.values, QList<int>{0});
    EXPECT_EQ(page->shownPreplan(), nullptr);
    EXPECT_TRUE(page->rows().isEmpty());
    EXPECT_EQ(page->listWidget()->count(), 0);
}

TEST_F(PrePlanInfoPageTest, StoredFilesOfMediaNoLongerInTheLibraryGetNoRow)
{
    VPrePlanMediaItem* saved = savePrePlan(QStringLiteral("Saved"), {clip, picture, clip});
    ASSERT_NE(saved, nullptr);
    // The same content loaded as a project loads it, its picture file naming a
    // medium the library no longer holds.
    VDataPack node;
    node.setName(QStringLiteral("file"));
    saved->save(node);
    st_PreplanMediaStru record;
    record.load(node);
    record.resourceid = VSafeObjectRegistry::createGuid();
    record.name = QStringLiteral("Loaded");
    forEachStoredFileNode(record.content, [&](VDataPack file) {
        if (file.attribute(QStringLiteral("resourceid")).toString() == picture->guid())
            file.setAttribute(QStringLiteral("resourceid"), VSafeObjectRegistry::createGuid());
        file.setAttribute(QStringLiteral("guid"), VSafeObjectRegistry::createGuid());
    });
    VMediaGroup* subGroup = saved->group();
    ASSERT_NE(subGroup, nullptr);
    VPrePlanMediaItem* loaded = VMediaManager::instance()->loadPrePlan(subGroup, record);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->mediaFiles().size(), 3);

    page->showPreplan(loaded);
    EXPECT_EQ(rowNames(), (QStringList{clip->name(), clip->name()}));
}

TEST_F(PrePlanInfoPageTest, AMainKeyVisualOfTheMainKvGroupShowsItsLabel)
{
    VMediaGroup* preplans = VMediaManager::instance()->getMediaGroup(8);
    VCMD::runCommand(std::make_shared<CmdImpl::Preplan::AddPrePlanGroup>(VSafeObjectRegistry::createGuid(),
                                                                         QStringLiteral("主KV"), preplans, true));
    drain();
    const int row = groups->groupNames().indexOf(QStringLiteral("主KV"));
    ASSERT_GE(row, 0);
    groups->listWidget()->setCurrentRow(row);
    ASSERT_EQ(groups->currentGroupName(), QStringLiteral("主KV"));
    ASSERT_TRUE(groups->isMainKvGroupCurrent());
    VPrePlanMediaItem* kv = savePrePlan(QStringLiteral("主KV1"), {picture});
    ASSERT_NE(kv, nullptr);
    choose(kv);
    EXPECT_EQ(page->shownPreplan(), kv);
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("主KV名称"));
}
