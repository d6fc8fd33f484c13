// Projects that cannot be opened whole are not opened at all: a library with
// two items under one resource id, a library node the loader refuses, and
// damaged saved item states. The open project stays as it was (its items
// alive in their groups, saved and closed afterwards), the operator is told,
// and no open is reported: neither by the file open of the project manager
// nor by an Open command as a peer sends it.

#include "commandfixture.h"

#include "commands/projectcommands.h"
#include "core/configer.h"
#include "core/configloader.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/projectmanager.h"
#include "model/projectupgrade.h"
#include "tests/questionanswers.h"
#include "ui/framedialog.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamWriter>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <optional>

using namespace CmdImpl;

namespace {

class OpenedBus : public QObject
{
public:
    OpenedBus() { VMsgEngine::instance()->subscribe(this, MsgId::ProjectOpened); }
    ~OpenedBus() override { VMsgEngine::instance()->unsubscribeAll(this); }
    int posts = 0;

protected:
    void customEvent(QEvent*) override { ++posts; }
};

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

class ProjectOpenRefusal : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        VConfiger::instance()->setValue("AutoBackup", false);
        VConfiger::instance()->setValue("AutoBackupPath", m_dir.path() + "/backups");
        Project::installProjectCommands();
        m_answers.emplace();
        m_answers->reply = [this](const VQuestion& q) {
            m_told << q.text;
            return int(VFrameDialog::Ok);
        };
        // Two small clips made now, the library's files.
        for (const char* name : {"a.mp4", "b.mp4"}) {
            QProcess ffmpeg;
            ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:size=32x32:rate=25", "-t",
                                    "1", "-pix_fmt", "yuv420p", m_dir.filePath(name)});
            ASSERT_TRUE(ffmpeg.waitForFinished(120000));
            ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        }
    }
    void TearDown() override
    {
        projects()->closeProjectCommand();
        m_answers.reset();
        VMediaManager::instance()->initPool()->waitForDone();
        CommandTest::TearDown();
    }
    static VProjectManager* projects() { return VProjectManager::instance(); }

    // An open, saved project whose library holds the two clips as {clip-a} and {clip-b}.
    QString openProjectWithTwoClips()
    {
        const QString file = m_dir.filePath("show.orv");
        EXPECT_TRUE(projects()->createProjectCommand(file));
        VMediaManager* media = VMediaManager::instance();
        VMediaGroup* group = media->addGroup("{clips-group}", "Clips", 1, nullptr, -1, true, true);
        EXPECT_NE(group, nullptr);
        m_a = media->addFile("{clip-a}", group, m_dir.filePath("a.mp4"), QFileInfo(m_dir.filePath("a.mp4")).size(), false);
        m_b = media->addFile("{clip-b}", group, m_dir.filePath("b.mp4"), QFileInfo(m_dir.filePath("b.mp4")).size(), false);
        EXPECT_NE(m_a, nullptr);
        EXPECT_NE(m_b, nullptr);
        media->initPool()->waitForDone();
        EXPECT_TRUE(projects()->saveProject());
        return file;
    }

    // The saved project read back, changed by edit and written as a file of its own.
    QString editedCopy(const QString& from, const QString& name, const std::function<void(VDataPack&)>& edit)
    {
        QString error;
        VDataPack pack = VProjectManager::readProjectXml(from, &error);
        EXPECT_TRUE(pack.isValid()) << error.toStdString();
        edit(pack);
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(VProjectManager::writeThumbnailFile(replaceSuffix(path, "vdat"), {}, &error));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        QXmlStreamWriter writer(&out);
        writer.writeStartDocument();
        VProjectManager::writeXmlElement(pack, writer);
        writer.writeEndDocument();
        return path;
    }

    static VDataPack fileNode(const VDataPack& pack, const QString& id)
    {
        for (const VDataPack& group : pack.childAt(2).children())
            for (const VDataPack& file : group.children())
                if (file.attribute("resourceid").toString() == id)
                    return file;
        return VDataPack(std::shared_ptr<_Package>());
    }

    // What the open project looks like: path, guid, its items and their groups.
    struct Look
    {
        QString path;
        QString guid;
        QList<VMediaItemBase*> items;
        bool operator==(const Look& o) const { return path == o.path && guid == o.guid && items == o.items; }
    };
    static Look look()
    {
        Look l{projects()->projectPath(), projects()->guid(), {}};
        VMediaManager::instance()->allMediaItems(l.items);
        std::sort(l.items.begin(), l.items.end());
        return l;
    }

    QTemporaryDir m_dir;
    QStringList m_told;
    std::optional<QuestionAnswers> m_answers;
    VMediaItemBase* m_a = nullptr;
    VMediaItemBase* m_b = nullptr;
};

}  // namespace

TEST_F(ProjectOpenRefusal, AProjectThatCannotOpenWholeLeavesTheOpenOneAsItWas)
{
    const QString show = openProjectWithTwoClips();
    const QString hugeList = QString::fromLatin1(
        (be32(1) + be32(0) + be32(9) + QByteArray(1, '\0') + be32(0xFFFFFFF0u)).toBase64());
    QByteArray deepBytes = be32(1) + be32(0);
    for (int i = 0; i < 200000; ++i)
        deepBytes += be32(9) + QByteArray(1, '\0') + be32(1);
    const QString deep = QString::fromLatin1(deepBytes.toBase64());

    struct Case
    {
        const char* what;
        std::function<void(VDataPack&)> edit;
    };
    const std::vector<Case> cases = {
        // The second file under the first one's id: the register kept one and
        // destroyed the other while its group still listed it.
        {"two files under one id", [](VDataPack& p) { fileNode(p, "{clip-b}").setAttribute("resourceid", "{clip-a}"); }},
        // A library node the loader refuses: the project opened without its files.
        {"a file outside any group",
         [](VDataPack& p) {
             VDataPack stray = fileNode(p, "{clip-b}").clone();
             stray.setAttribute("resourceid", "{stray}");
             p.childAt(2).appendChild(stray);
         }},
        // Saved item states Qt's variant reader could not take.
        {"a 19-byte list of a huge count", [&](VDataPack& p) { p.childAt(6).setAttribute("data", hugeList); }},
        {"lists nested 200000 deep", [&](VDataPack& p) { p.childAt(6).setAttribute("data", deep); }},
        {"item states cut short",
         [](VDataPack& p) { p.childAt(6).setAttribute("data", QString::fromLatin1(be32(3).toBase64())); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString copy = editedCopy(show, QString("refused-%1.orv").arg(n++), c.edit);
        const Look before = look();
        OpenedBus opened;
        m_told.clear();
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(projects()->openProject(copy, false));
        EXPECT_LT(clock.elapsed(), 30000);
        EXPECT_EQ(m_told.size(), 1) << "the operator is told once";
        EXPECT_EQ(opened.posts, 0);
        EXPECT_TRUE(look() == before);
        EXPECT_TRUE(projects()->isProjectOpen());

        // As a peer's Open command, with the pack the file holds.
        QString error;
        const VDataPack pack = VProjectManager::readProjectXml(copy, &error);
        ASSERT_TRUE(pack.isValid()) << error.toStdString();
        VCMD::runCommand(std::make_shared<Project::Open>(copy, pack, QMap<QString, QImage>{}, false, false));
        EXPECT_EQ(opened.posts, 0);
        EXPECT_TRUE(look() == before);
        QString name, recent, cover, time;
        VConfigLoader::instance()->project(0, name, recent, cover, time);
        EXPECT_EQ(recent, show);
    }
    // The open project's items are whole: in their group, saved and closed.
    ASSERT_TRUE(VMediaManager::isAlive(m_a) && VMediaManager::isAlive(m_b));
    EXPECT_EQ(m_a->group(), m_b->group());
    EXPECT_EQ(m_b->guid(), "{clip-b}");
    VMediaManager::instance()->addGroup("{more}", "More", 1, nullptr, -1, true, true);
    EXPECT_TRUE(projects()->saveProject());
    projects()->closeProjectCommand();
    EXPECT_FALSE(projects()->isProjectOpen());

    // The file itself opens with both clips and is reported opened once.
    OpenedBus opened;
    ASSERT_TRUE(projects()->openProject(show, false));
    EXPECT_EQ(opened.posts, 1);
    VMediaManager::instance()->initPool()->waitForDone();
    ASSERT_NE(VMediaManager::instance()->getMediaItem("{clip-a}"), nullptr);
    ASSERT_NE(VMediaManager::instance()->getMediaItem("{clip-b}"), nullptr);
}

// An id already in use by an item the library keeps is no id a loaded file may take.
TEST_F(ProjectOpenRefusal, ALoadedLibraryTakesNoIdTheLibraryAlreadyHolds)
{
    openProjectWithTwoClips();
    VMediaManager* media = VMediaManager::instance();
    VDataPack library;
    library.setName("Medialibs");
    VDataPack group;
    group.setName("MediaGroup");
    group.setAttribute("guid", "{other-group}");
    group.setAttribute("name", "Other");
    group.setAttribute("type", "1");
    VDataPack file;
    file.setName("file");
    file.setAttribute("resourceid", "{clip-a}");
    file.setAttribute("type", "1");
    file.setAttribute("path", m_dir.filePath("b.mp4"));
    group.appendChild(file);
    library.appendChild(group);
    EXPECT_FALSE(media->checkLoad(library, false).isEmpty());
    EXPECT_FALSE(media->loadMedialibs(library, false, nullptr));
    EXPECT_EQ(media->findGroup("{other-group}"), nullptr) << "nothing of a refused library is made";
    ASSERT_TRUE(VMediaManager::isAlive(m_a));
    EXPECT_NE(m_a->group(), nullptr);
    // A merge reuses the library's own file under its id.
    EXPECT_TRUE(media->checkLoad(library, true).isEmpty());
}
