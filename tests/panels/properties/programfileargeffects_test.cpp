// The effect group and the office rows of the program-file page on the real
// engine: one panel per effect of the bound item, shown, refreshed, hidden and
// folded on the item's effect notices (the effects changed by the real
// commands), without the page sending commands of its own; the start page of
// a document sent as the office setting.

#include "filepageenginefixture.h"

#include "commands/programfilesettingcommands.h"
#include "panels/effects/effectpanelbase.h"
#include "effects/rendereffectobj.h"
#include "media/filemediaitem.h"
#include "model/renderrect.h"
#include "panels/effects/effectpanelbody.h"
#include "ui/smallcontrols.h"
#include "ui/uilib/toolbutton.h"

#include <QFile>
#include <QFrame>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace filepagetest;

namespace {

constexpr int kMirror = 3;   // with parameters
constexpr int kInvert = 5;   // without
constexpr int kHsla = 25;    // the default effects of a placed item
constexpr int kClip = 26;
constexpr int kBorder = 10;

}  // namespace

class FilePageEffects : public FilePageEngineTest
{
protected:
    // The ids of the shown panels, in the group's order.
    QList<int> shownPanels() const
    {
        QList<int> ids;
        QVBoxLayout* group = ui().layout_EffectGroup;
        for (int i = 0; i < group->count(); ++i)
            if (auto* panel = qobject_cast<VEffectPanelBase*>(group->itemAt(i)->widget()))
                if (!panel->isHidden())
                    ids << panel->effectId();
        return ids;
    }
    VEffectPanelBase* panel(int id) const { return m_page->effectPanels().value(id); }
};

TEST_F(FilePageEffects, PanelsFollowTheEffectsOfTheBoundItemWithoutCommandsOfTheirOwn)
{
    VProgramFileItemBase* clip = placeFile(makeVideo());
    ASSERT_NE(clip, nullptr);
    m_peers.clear();
    bind(clip);
    // The placed item's default effects, switched off, in the rect's order.
    EXPECT_EQ(shownPanels(), (QList<int>{kHsla, kClip, kBorder}));
    for (int id : {kHsla, kClip, kBorder}) {
        ASSERT_NE(panel(id), nullptr);
        EXPECT_EQ(panel(id)->fileItem(), clip);
        EXPECT_FALSE(panel(id)->enabledCheck()->isChecked()) << id;
    }
    EXPECT_TRUE(m_peers.sent().isEmpty()) << "showing the panels sent " << m_peers.typeIds().join(' ').toStdString();

    // Added by the real command: the panel comes up at the end, named, with
    // the effect's values and switched on.
    clip->addEffect(kMirror, getEffectParams(kMirror));
    drain();
    EXPECT_EQ(shownPanels(), (QList<int>{kHsla, kClip, kBorder, kMirror}));
    VEffectPanelBase* mirror = panel(kMirror);
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->nameLabel()->text(), QStringLiteral("镜像"));
    EXPECT_TRUE(mirror->enabledCheck()->isChecked());
    EXPECT_FALSE(mirror->foldButton()->isChecked());
    EXPECT_EQ(m_peers.typeIds(), QStringList{"516"});

    // Changed and switched off by the commands: the panel shows it.
    EffectParams flipped = getEffectParams(kMirror);
    setEffectParamValue(flipped, QStringLiteral("bx"), QStringLiteral("FALSE"));
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::ModifyEffect>(clip->guid(), kMirror, flipped, QVariant()));
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::EnableEffect>(clip->guid(), kMirror, 0));
    drain();
    ASSERT_NE(mirror->body(), nullptr);
    EXPECT_FALSE(getEffectParamBool(mirror->body()->params(), QStringLiteral("bx")));
    EXPECT_TRUE(getEffectParamBool(mirror->body()->params(), QStringLiteral("by")));
    EXPECT_FALSE(mirror->enabledCheck()->isChecked());
    EXPECT_EQ(m_peers.typeIds(), (QStringList{"516", "518", "519"})) << "the refresh sent nothing of its own";
    EXPECT_FALSE(clip->renderRect()->effectInstance(kMirror)->isEnabled());

    // An effect without parameters: nothing to unfold or restore.
    clip->addEffect(kInvert, getEffectParams(kInvert));
    drain();
    ASSERT_NE(panel(kInvert), nullptr);
    EXPECT_TRUE(panel(kInvert)->foldButton()->isChecked());
    EXPECT_FALSE(panel(kInvert)->foldButton()->isEnabled());
    EXPECT_FALSE(panel(kInvert)->restoreButton()->isEnabled());

    // Removed: the panel goes, unbound.
    clip->removeEffect(kMirror);
    drain();
    EXPECT_EQ(shownPanels(), (QList<int>{kHsla, kClip, kBorder, kInvert}));
    EXPECT_EQ(mirror->fileItem(), nullptr);

    // Another item with other effects: its panels only, bound to it.
    VProgramFileItemBase* other = placeFile(makePicture());
    ASSERT_NE(other, nullptr);
    other->removeEffect(kClip);
    other->addEffect(kMirror, getEffectParams(kMirror));
    drain();
    bind(other);
    EXPECT_EQ(shownPanels(), (QList<int>{kHsla, kBorder, kMirror}));
    EXPECT_EQ(panel(kMirror), mirror) << "a panel is made once per effect and reused";
    EXPECT_EQ(mirror->fileItem(), other);
    EXPECT_TRUE(getEffectParamBool(mirror->body()->params(), QStringLiteral("bx")));
    EXPECT_EQ(panel(kClip)->fileItem(), nullptr);

    // The default effects of a new item come folded.
    VMsgEngine::instance()->postAnyFiltered(other, MsgId::FileItemEffectsAdded, true, false);
    for (int id : {kHsla, kBorder, kMirror})
        EXPECT_TRUE(panel(id)->foldButton()->isChecked()) << id;

    // Locked, every panel is disabled.
    VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::Lock>(other->guid(), true));
    drain();
    for (int id : {kHsla, kBorder, kMirror})
        EXPECT_FALSE(panel(id)->isEnabled()) << id;
}

TEST_F(FilePageEffects, TheTimeRowsAndAnEffectPanelAsTheOperatorSeesThem)
{
    VProgramFileItemBase* clip = placeFile(makeVideo());
    ASSERT_NE(clip, nullptr);
    clip->media()->info().duration = 30 * 3600000LL;
    bind(clip);
    QTest::mouseClick(ui().checkBox_enableTimeCut, Qt::LeftButton);
    drain();
    typeLength(ui().timeEdit_PlayEnd, QStringLiteral("26:15:00:000"));
    ui().cmbPlayMode->setCurrentIndex(1);
    drain();
    typeLength(ui().timeEdit_PlayTime, QStringLiteral("25:00:00:000"));
    ui().cmbEndMode->setCurrentIndex(1);
    drain();
    clip->addEffect(kMirror, getEffectParams(kMirror));
    drain();
    for (int id : {kHsla, kClip, kBorder})
        panel(id)->fold();
    EXPECT_EQ(clip->timeInfo().llOut, 26 * 3600000LL + 15 * 60000);
    EXPECT_EQ(clip->timeInfo().llPlayTime, 25 * 3600000LL);
    EXPECT_EQ(clip->endMode(), 1);
    QTest::qWait(50);
    EXPECT_TRUE(m_page->grab().save(UiTest::screenshotPath("programfile_time_and_effects.png")));
}

// ---- office rows ----------------------------------------------------------------------

class FilePageOffice : public FilePageEngineTest
{
protected:
    void TearDown() override
    {
        FilePageEngineTest::TearDown();
        m_document.reset();
    }
    std::unique_ptr<VFileMediaItem> m_document;
};

TEST_F(FilePageOffice, TheStartPageOfADocumentIsSentAsTheOfficeSetting)
{
    // A stand-in medium of the document kind that is no office document item:
    // the start page rows work on the file item's record alone.
    const QString path = m_dir.filePath(QStringLiteral("notes.docx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    m_document = std::make_unique<VFileMediaItem>(MediaType::Word, VSafeObjectRegistry::createGuid(), path);
    m_document->setInitState(InitReady);
    VProgramFileItemBase* doc = place(m_document.get());
    ASSERT_NE(doc, nullptr);
    VProgramFileItemBase* clip = placeFile(makeVideo());
    ASSERT_NE(clip, nullptr);

    bind(clip);
    EXPECT_TRUE(ui().frame_startPage->isHidden());
    EXPECT_TRUE(ui().frame_pageTurning->isHidden());
    bind(doc);
    EXPECT_TRUE(ui().frame_startPage->isVisibleTo(m_page.get()));
    EXPECT_TRUE(ui().frame_pageTurning->isVisibleTo(m_page.get()));
    EXPECT_TRUE(ui().btnAutoStartPage->isChecked());
    EXPECT_TRUE(ui().spinBox_startPage->isHidden());
    m_peers.clear();

    QTest::mouseClick(ui().btnSpecifyStartPage, Qt::LeftButton);
    drain();
    EXPECT_TRUE(doc->fileInfo().enableSpecifyStartPage);
    EXPECT_TRUE(ui().spinBox_startPage->isVisibleTo(m_page.get()));

    // 0 is no page: the first is taken.
    QSpinBox* spin = ui().spinBox_startPage;
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("0"));
    drain();
    EXPECT_EQ(spin->value(), 1);
    EXPECT_EQ(doc->fileInfo().startPage, 1);
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("7"));
    drain();
    EXPECT_EQ(doc->fileInfo().startPage, 7);

    QTest::qWait(50);
    EXPECT_TRUE(m_page->grab().save(UiTest::screenshotPath("programfile_office_rows.png")));

    QTest::mouseClick(ui().btnAutoStartPage, Qt::LeftButton);
    drain();
    EXPECT_FALSE(doc->fileInfo().enableSpecifyStartPage);
    EXPECT_EQ(doc->fileInfo().startPage, 7);
    EXPECT_TRUE(ui().spinBox_startPage->isHidden());

    QStringList sent;
    for (const PeerRecorder::Sent& s : m_peers.sent()) {
        QString guid;
        bool specify = false;
        int page = 0;
        VDataPack::unpackArgs(VDataPack::fromBase64(s.packText), guid, specify, page);
        EXPECT_EQ(guid, doc->guid());
        sent << QStringLiteral("%1:%2:%3").arg(s.typeId).arg(int(specify)).arg(page);
    }
    EXPECT_EQ(sent, (QStringList{"515:1:1", "515:1:1", "515:1:7", "515:0:7"}));

    // Page turning: the stand-in has no pages to turn; a page number below
    // the first is still shown as the first, and nothing is sent.
    m_peers.clear();
    QLineEdit* pageField = ui().lineEdit_page;
    pageField->setFocus();
    pageField->selectAll();
    QTest::keyClicks(pageField, QStringLiteral("0"));
    QTest::keyClick(pageField, Qt::Key_Return);
    QTest::mouseClick(ui().btnNextPage, Qt::LeftButton);
    QTest::mouseClick(ui().btnPrevPage, Qt::LeftButton);
    drain();
    EXPECT_EQ(pageField->text(), QStringLiteral("1"));
    EXPECT_TRUE(m_peers.sent().isEmpty());

    // Nothing of the video's start page: the rows are the documents'.
    bind(clip);
    m_peers.clear();
    QTest::mouseClick(ui().btnSpecifyStartPage, Qt::LeftButton);
    drain();
    EXPECT_TRUE(m_peers.sent().isEmpty());
}
