// The question asked before a preplan is overwritten: its title and text by
// kind, nothing asked for a null preplan or an unknown kind, nothing run on No
// or when the question is closed, and on Yes one update command with the
// preplan, the kind, true and the program; the library's "更新预案" entry asks
// through it. Screenshot in the build folder.
#include "tests/panels/medialib/mediaplaycontainerfixture.h"
#include "tests/ui/guitestkit.h"

#include "commands/preplanlibrarycommands.h"
#include "core/commandmanager.h"
#include "core/datapack.h"
#include "panels/updatepreplanwidget.h"
#include "ui/tipdlg.h"
#include "tests/recordinglink.h"

#include <QLabel>

namespace {

struct Asked
{
    bool shown = false;
    QString title;
    QString text;
    int defaultButton = 0;
};

// Answers the next question with the button (0: closes it with the title bar's
// control) and keeps what it showed.
void answerQuestion(Asked* asked, int button, const char* screenshot = nullptr)
{
    UiTest::whenShown([=](QDialog* wrapper, VFrameDialog*) {
        auto* tip = wrapper->findChild<VTipDlg*>();
        if (!tip)
            return;
        asked->shown = true;
        asked->title = tip->windowTitle();
        asked->text = tip->textLabel()->text();
        if (QAbstractButton* d = tip->defaultButton())
            asked->defaultButton = VFrameDialog::standardButtonOf(d);
        if (screenshot)
            wrapper->grab().save(UiTest::screenshotPath(screenshot));
        QAbstractButton* b = button ? UiTest::buttonWithCode(tip, button) : UiTest::closeButton(tip);
        if (b)
            b->click();
    });
}

class UpdatePrePlanConfirmation : public medialibtest::LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        VCMD::VCommandManager::instance()->setLanLink(&m_link);
        m_group = prePlanGroup(QStringLiteral("plans"));
        m_plan = prePlan(QStringLiteral("开场"), 0);
        ASSERT_TRUE(m_group && m_plan);
        ASSERT_EQ(m_plan->kvType(), 0);
    }
    void TearDown() override
    {
        VCMD::VCommandManager::instance()->setLanLink(nullptr);
        LibraryTest::TearDown();
    }

    QList<VCMD::CommandPtr> updates() const
    {
        QList<VCMD::CommandPtr> out;
        for (const VCMD::CommandPtr& c : m_link.commands)
            if (c->typeId() == CmdImpl::Preplan::UpdatePrePlan::Type)
                out << c;
        return out;
    }

    RecordingLink m_link;
    VMediaGroup* m_group = nullptr;
    VPrePlanMediaItem* m_plan = nullptr;
};

TEST_F(UpdatePrePlanConfirmation, AsksByKindAndRunsTheUpdateOnYes)
{
    struct Case
    {
        int kind;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {1, "更新主KV", "使用当前配置覆盖原配置?"},
        {2, "更新图片式KV", "使用当前配置覆盖原配置?"},
        {0, "更新预案", "使用当前配置覆盖原预案?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Asked asked;
        answerQuestion(&asked, VFrameDialog::Yes, c.kind == 0 ? "update_preplan_question.png" : nullptr);
        VUpdatePrePlanWidget widget;
        widget.confirmPrePlanUpdate(m_plan, c.kind, nullptr);
        EXPECT_TRUE(asked.shown);
        EXPECT_EQ(asked.title, QString::fromUtf8(c.title));
        EXPECT_EQ(asked.text, QString::fromUtf8(c.text));
        EXPECT_EQ(asked.defaultButton, int(VFrameDialog::Yes));
        EXPECT_EQ(m_plan->kvType(), c.kind) << "the command ran";
    }
    const QList<VCMD::CommandPtr> sent = updates();
    ASSERT_EQ(sent.size(), 3);
    QString guid, programText;
    int kind = -1;
    bool flag = false;
    VDataPack::unpackArgs(sent.last()->arguments(), guid, kind, flag, programText);
    EXPECT_EQ(guid, m_plan->guid());
    EXPECT_EQ(kind, 0);
    EXPECT_TRUE(flag) << "the third argument is always true";
    EXPECT_EQ(programText, QStringLiteral("invalid")) << "no program given";
}

TEST_F(UpdatePrePlanConfirmation, NoClosedUnknownKindAndNullPreplanChangeNothing)
{
    for (int answer : {int(VFrameDialog::No), 0}) {
        SCOPED_TRACE(answer);
        Asked asked;
        answerQuestion(&asked, answer);
        VUpdatePrePlanWidget widget;
        widget.confirmPrePlanUpdate(m_plan, 1, nullptr);
        EXPECT_TRUE(asked.shown);
        EXPECT_EQ(m_plan->kvType(), 0);
    }

    // Nothing is asked; a question that came up anyway is answered Yes, so it shows.
    for (auto [plan, kind] : {std::pair<VPrePlanMediaItem*, int>{m_plan, 3}, {m_plan, -1}, {nullptr, 0}}) {
        SCOPED_TRACE(kind);
        Asked asked;
        answerQuestion(&asked, VFrameDialog::Yes);
        VUpdatePrePlanWidget widget;
        widget.confirmPrePlanUpdate(plan, kind, nullptr);
        QTest::qWait(20);  // lets the answering step look for a question and give up
        EXPECT_FALSE(asked.shown);
    }
    EXPECT_EQ(m_plan->kvType(), 0);
    EXPECT_TRUE(updates().isEmpty());
}

TEST_F(UpdatePrePlanConfirmation, TheLibrarysUpdateEntryAsksAsAPreplan)
{
    m_plan->setKvType(2);
    viewOf(m_group);
    m_view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    VMediaPlayerWidget* tile = tileOf(m_plan);
    ASSERT_NE(tile, nullptr);

    Asked asked;
    answerQuestion(&asked, VFrameDialog::Yes);
    tile->onMenuItemTriggered(1399);
    EXPECT_TRUE(asked.shown);
    EXPECT_EQ(asked.title, QStringLiteral("更新预案"));
    EXPECT_EQ(m_plan->kvType(), 0) << "the menu updates it as a preplan";
    EXPECT_EQ(updates().size(), 1);
}

}  // namespace
