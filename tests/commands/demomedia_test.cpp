// A new project's demo media: the clip and the picture made at build time in
// the program's folder for the interface language go into the media group.

#include "commandfixture.h"

#include "commands/demomedia.h"
#include "core/appfolders.h"
#include "core/configer.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/projectmanager.h"
#include "tests/media/fakemediaengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

class DemoMedia : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        VMediaManager::instance()->clear();
        m_language = VConfiger::instance()->getInt("Language");
        m_lastFolder = VConfiger::instance()->getString("LastOpenDir");
    }
    void TearDown() override
    {
        VConfiger::instance()->setValue("Language", m_language);
        VConfiger::instance()->setValue("LastOpenDir", m_lastFolder);
        VMediaManager::instance()->clear();
        QCoreApplication::sendPostedEvents();
        CommandTest::TearDown();
    }
    // The media group's items, by their file names.
    static QMap<QString, VMediaItemBase*> mediaGroupItems()
    {
        QMap<QString, VMediaItemBase*> items;
        VMediaGroup* group = VMediaManager::instance()->getMediaGroup(1);
        if (!group)
            return items;
        for (VMediaListNodeItem* node : group->nodes())
            if (auto* item = dynamic_cast<VMediaItemBase*>(node))
                items.insert(QFileInfo(item->path()).fileName(), item);
        return items;
    }

    FakeMediaEngine m_mediaEngine;
    int m_language = 0;
    QString m_lastFolder;
};

}  // namespace

TEST_F(DemoMedia, EachLanguageHasItsFolderBesideTheProgram)
{
    using CmdImpl::Media::demoMediaFolder;
    const QString program = QDir(appDirPath()).absolutePath();
    EXPECT_EQ(demoMediaFolder(0), program + "/Language/zh_cn/Demo");
    EXPECT_EQ(demoMediaFolder(1), program + "/Language/en/Demo");
    EXPECT_EQ(demoMediaFolder(2), program + "/Language/zh-cn/Demo");
    EXPECT_EQ(demoMediaFolder(-1), program + "/Language/zh-cn/Demo");
    // The build puts a clip and a picture into each.
    for (int language : {0, 1, 2}) {
        const QStringList files = QDir(demoMediaFolder(language)).entryList(QDir::Files, QDir::Name);
        EXPECT_EQ(files, (QStringList{"Ostrevane-demo.mp4", "Ostrevane-demo.png"})) << language;
    }
}

TEST_F(DemoMedia, ANewProjectsMediaGroupTakesTheLanguagesDemoClipAndPicture)
{
    VConfiger::instance()->setValue("Language", 1);
    VConfiger::instance()->setValue("LastOpenDir", "/operator/last");
    // Without a media group there is nowhere to put them.
    CmdImpl::Media::loadDemoMedia();
    EXPECT_TRUE(mediaGroupItems().isEmpty());

    VMediaManager::instance()->createDefaultGroups();
    // The project manager's new project asks for them through its hook, as start-up connects it.
    CmdImpl::Media::installDemoMedia();
    const auto hook = VProjectManager::instance()->services().loadDemoMedia;
    ASSERT_TRUE(hook) << "the demo media are connected at start-up";
    hook();
    VMediaManager::instance()->initPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    const QMap<QString, VMediaItemBase*> items = mediaGroupItems();
    ASSERT_EQ(items.keys(), (QStringList{"Ostrevane-demo.mp4", "Ostrevane-demo.png"}));
    EXPECT_EQ(items.value("Ostrevane-demo.mp4")->type(), int(MediaType::Video));
    EXPECT_EQ(items.value("Ostrevane-demo.png")->type(), int(MediaType::Picture));
    EXPECT_EQ(QFileInfo(items.value("Ostrevane-demo.mp4")->path()).absolutePath(),
              CmdImpl::Media::demoMediaFolder(1));
    EXPECT_NE(items.value("Ostrevane-demo.mp4")->guid(), items.value("Ostrevane-demo.png")->guid());
    EXPECT_EQ(VConfiger::instance()->getString("LastOpenDir"), "/operator/last")
        << "the operator's file dialogs start where they did";
}
