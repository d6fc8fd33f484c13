// The save-as-preplan name page: the names it suggests from the working
// canvas and the names it refuses.

#include "stagemenufixture.h"

#include "core/configer.h"
#include "dialogs/addpreplandlg.h"
#include "media/preplanmediaitem.h"

#include <QComboBox>

using namespace stagemenutest;

namespace {

// Tries the name page on the fixture's canvas and the shared media library: what it suggests, what
// it refuses and which text it hands back. One of the page's process-wide services is replaced so
// that mainKv chooses the group, and the service set and the RealMode setting are put back after
// each case. check() types a name, runs the page's own Ok handler and hands out the warning the
// log noted, so that a case compares verdict and wording together.
class AddPrePlanPage : public StageMenuTest
{
protected:
    void SetUp() override
    {
        StageMenuTest::SetUp();
        realMode = VConfiger::instance()->getBool(QStringLiteral("RealMode"));
        VConfiger::instance()->setValue(QStringLiteral("RealMode"), true);
        saved = VAddPrePlanDlg::services();
        // Reads mainKv at each call, so a case can switch the group while its page is open. It
        // holds the fixture's this pointer and must not outlive it, which is why TearDown puts the
        // saved set back.
        VAddPrePlanDlg::services().isMainKvGroupCurrent = [this] { return mainKv; };
    }
    void TearDown() override
    {
        VAddPrePlanDlg::services() = saved;
        VConfiger::instance()->setValue(QStringLiteral("RealMode"), realMode);
        StageMenuTest::TearDown();
    }

    // Runs the page's Ok check with the typed text; the refusal box expected is noted and closed.
    bool check(VAddPrePlanDlg& page, const QString& text, QString& refusal, bool refused = true)
    {
        page.nameBox()->setCurrentText(text);
        WarningLog log;
        if (refused)
            log.expectOne();
        const bool ok = page.onOk();
        drain();
        // value(0) is an empty string when no box was shown, so an accepted name leaves refusal
        // empty.
        refusal = log.shown.value(0);
        return ok;
    }

    bool realMode = false;
    bool mainKv = false;
    VAddPrePlanServices saved;
};

}  // namespace

TEST_F(AddPrePlanPage, SuggestsTheShownMediaNamesCutAtTheFirstFullStop)
{
    // Four items give three names: "clip.a.mp4" and "clip.b" both become "clip", which is listed
    // once, ".hidden" has nothing before its full stop, and "poster" stays whole.
    for (const char* name : {"clip.a.mp4", ".hidden", "clip.b", "poster"}) {
        VProgramFileItemBase* item = place(MediaType::Picture, axisRect(0, 0, 100, 100));
        ASSERT_TRUE(item);
        item->fileInfo().name = QString::fromUtf8(name);
    }
    EXPECT_EQ(VAddPrePlanDlg::mediaNames(), (QStringList{"clip", "", "poster"}));

    VAddPrePlanDlg page;
    EXPECT_EQ(page.objectName(), QStringLiteral("VAddPrePlanDlg"));
    EXPECT_EQ(page.height(), 30);
    ASSERT_EQ(page.nameBox()->count(), 3);
    EXPECT_EQ(page.nameBox()->itemText(2), QStringLiteral("poster"));
    // The suggestion handed in becomes the text; typed text never joins the list.
    QString suggestion = QStringLiteral("预案1");
    page.setData(&suggestion);
    st_PrePlanNameStru out;
    page.getParam(&out);
    EXPECT_EQ(out.name, suggestion);
    EXPECT_TRUE(out.bSaveStartTime);
    EXPECT_EQ(page.nameBox()->count(), 3);
}

TEST_F(AddPrePlanPage, RefusesEmptyAndTakenNamesInTheWordingOfTheGroup)
{
    VMediaManager* library = VMediaManager::instance();
    library->createDefaultGroups();
    library->addGroup(VSafeObjectRegistry::createGuid(), QStringLiteral("Shows"), 8, library->getMediaGroup(8), -1,
                      true, true);
    ASSERT_TRUE(library->addPrePlan(VSafeObjectRegistry::createGuid(), {}, QStringLiteral("Opening"), 0, 0, true));

    VAddPrePlanDlg page;
    QString refusal;
    EXPECT_FALSE(check(page, QStringLiteral("   "), refusal));
    EXPECT_EQ(refusal, QStringLiteral("另存为播放预案|预案名称为空"));
    mainKv = true;
    EXPECT_FALSE(check(page, QString(), refusal));
    EXPECT_EQ(refusal, QStringLiteral("另存为主KV|主KV名称为空"));
    // The blanks are ignored in the comparison, so this matches the library's "Opening".
    EXPECT_FALSE(check(page, QStringLiteral(" Opening "), refusal));
    EXPECT_EQ(refusal, QStringLiteral("另存为主KV|与其他名称相同"));
    mainKv = false;
    EXPECT_FALSE(check(page, QStringLiteral("Opening"), refusal));
    EXPECT_EQ(refusal, QStringLiteral("另存为播放预案|与其他播放预案名称相同"));
    // A new name with blanks around it passes and is handed back as typed.
    EXPECT_TRUE(check(page, QStringLiteral(" Closing "), refusal, false));
    EXPECT_TRUE(refusal.isEmpty());
    st_PrePlanNameStru out;
    page.getParam(&out);
    EXPECT_EQ(out.name, QStringLiteral(" Closing "));
    // The library is a single shared object; what this case added must not reach later cases.
    library->clear();
}
