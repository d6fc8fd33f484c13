// The steps of the automatic test and its project switch.
#include "shell/devtools/automatictestingdlg.h"

#include "commands/medialibrarycommands.h"
#include "commands/preplaninvoker.h"
#include "commands/preplanlibrarycommands.h"
#include "commands/projectcommands.h"
#include "core/any.h"
#include "core/commandmanager.h"
#include "core/configloader.h"
#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "model/programfileitem.h"
#include "model/programlayeritem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "network/lanclient.h"
#include "network/lannetworkmanager.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <limits>
#include <memory>

namespace {

// The switch step and the delete step both ask the media manager for this kind, so they draw from
// the same selection of items.
constexpr int kPrePlanKind = 0x20000;
// These are the media groups placeableMedia collects from. The tools group joins the other two
// only when the caller asks for it.
constexpr int kGroupMedia = 1;
constexpr int kGroupPlayLists = 2;
constexpr int kGroupTools = 16;

// The check below compares this suffix without regard to case, but testCopyPath writes it as it
// stands here: "Gala.ORV" gets a copy ending in ".orv".
const QString kProjectSuffix = QStringLiteral(".orv");

// A project file the switch may copy: an existing regular file of the
// project suffix, no larger than a project file the program reads.
bool isCopyableProject(const QString& path, QString* why)
{
    // The first check that fails gives the reason. The text behind why is written only on a false
    // return, so a caller may read it only then.
    const QFileInfo info(path);
    if (!path.endsWith(kProjectSuffix, Qt::CaseInsensitive)) {
        *why = QStringLiteral("not a project file");
        return false;
    }
    if (!info.isFile()) {
        *why = QStringLiteral("missing");
        return false;
    }
    // A file of exactly the limit still passes.
    if (info.size() > VProjectReadLimits().maxFileBytes) {
        *why = QStringLiteral("too large");
        return false;
    }
    return true;
}

}  // namespace

// ---- test copies ---------------------------------------------------------------------------

QString VAutomaticTestingDlg::testCopyMark()
{
    return QStringLiteral("_自动测试副本");
}

// Judges by the name alone, without looking at the disk. The mark must stand directly before the
// last suffix; an empty path is no test copy.
bool VAutomaticTestingDlg::isTestCopy(const QString& projectPath)
{
    return !projectPath.isEmpty() && QFileInfo(projectPath).completeBaseName().endsWith(testCopyMark());
}

// Applying this twice changes nothing, because a test copy is returned as it is. Only the last
// suffix is cut off, so "/shows/Gala.v2.orv" becomes "/shows/Gala.v2_自动测试副本.orv", in the same
// folder.
QString VAutomaticTestingDlg::testCopyPath(const QString& projectPath)
{
    if (projectPath.isEmpty() || isTestCopy(projectPath))
        return projectPath;
    const QFileInfo info(projectPath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + testCopyMark() + kProjectSuffix;
}

// Returns the entry as it is listed, which can still be an original; switchProject then sees to
// the copy. For the list copy of A, B, A, the third entry maps to the copy already seen and is
// skipped, so the result is B. Without the skip, A would win and the switch would reopen the
// project just left.
QString VAutomaticTestingDlg::nextProjectOf(const QStringList& recentPaths)
{
    // Each entry stands for its test copy; the first entry of a copy counts,
    // later ones (the original behind an open copy) are the same project.
    QStringList copies;
    QString last;
    for (const QString& path : recentPaths) {
        const QString copy = testCopyPath(path);
        bool seen = false;
        for (const QString& earlier : copies)
            seen = seen || VProjectManager::sameProjectPath(earlier, copy);
        if (seen)
            continue;
        copies << copy;
        last = path;
    }
    return last;
}

QString VAutomaticTestingDlg::ensureTestCopy(const QString& original)
{
    const QString copy = testCopyPath(original);
    // An existing copy is used as it is and not refreshed from the original, so changes made by
    // earlier test runs stay in it.
    if (QFileInfo(copy).isFile())
        return copy;
    QString why;
    if (!isCopyableProject(original, &why)) {
        appendLog(tr("无法复制工程：") + original + QStringLiteral(" (") + why + QStringLiteral(")"));
        return QString();
    }
    // QFile::copy does not overwrite, so anything else already standing under the copy's name ends
    // here with a log line.
    if (!QFile::copy(original, copy)) {
        appendLog(tr("无法复制工程：") + original);
        return QString();
    }
    // The preplan thumbnails travel in the companion file beside the project.
    const QString sidecar = VConfigLoader::sidecarPath(original);
    // A failed thumbnail copy is only logged; the project copy is made by then and is still
    // returned.
    if (QFileInfo(sidecar).isFile() && !QFile::copy(sidecar, VConfigLoader::sidecarPath(copy)))
        appendLog(tr("无法复制工程的缩略图文件：") + sidecar);
    appendLog(tr("测试副本：") + copy);
    return copy;
}

// ---- project switch --------------------------------------------------------------------------

void VAutomaticTestingDlg::switchProject(Stage stage)
{
    // Closing and opening are separate calls. The Close stage ends once the close command has been
    // issued; OpenNext picks the next project and opens it.
    VProjectManager* projects = VProjectManager::instance();
    if (stage == Stage::Close) {
        // Only a test copy is saved: a project the operator opened during the
        // test is closed as it stands on disk.
        if (isTestCopy(projects->projectPath()))
            projects->saveProject();
        else if (projects->isProjectOpen())
            appendLog(tr("未保存工程(不是测试副本)：") + projects->projectPath());
        // Runs in each case, also when nothing was saved or no project is open.
        VCMD::runCommand(std::make_shared<CmdImpl::Project::Close>());
        return;
    }
    // Opening goes ahead only while the test counts as running and its timer is stopped. With an
    // active timer a step could fire in the middle of the switch, and with m_running false there
    // is no test to go on with.
    if (m_timer->isActive() || !m_running)
        return;
    VConfigLoader* recent = VConfigLoader::instance();
    const int n = recent->count();
    if (n == 0)
        return;
    QStringList paths;
    for (int i = 0; i < n; ++i) {
        QString name, path, cover, time;
        recent->project(i, name, path, cover, time);
        paths << path;
    }
    const QString entry = nextProjectOf(paths);
    if (entry.isEmpty())
        return;
    // The recent list may still name a test copy that has since been deleted from the disk, so the
    // file is checked below even when nothing had to be copied.
    const QString copy = isTestCopy(entry) ? entry : ensureTestCopy(entry);
    if (copy.isEmpty() || !QFileInfo(copy).isFile())
        return;
    appendLog(tr("切换到工程:") + copy);
    projects->openProject(copy, false);
}

// ---- steps -----------------------------------------------------------------------------------

void VAutomaticTestingDlg::switchToPrePlan()
{
    appendLog(tr("预案切换..."));
    QList<VMediaItemBase*> preplans;
    VMediaManager::instance()->getMediaItemsByType(kPrePlanKind, preplans);
    if (preplans.isEmpty()) {
        appendLog(tr("没有发现预案!"));
        return;
    }
    // randomIndex gives 0 for an empty list, and at(0) would then be out of range, so the
    // emptiness check has to come first.
    VMediaItemBase* item = preplans.at(randomIndex(preplans.size()));
    appendLog(tr("预案切换:") + item->name());
    if (auto* preplan = dynamic_cast<VPrePlanMediaItem*>(item))
        VPreplanInvoker::switchPrePlan(preplan, false, false);
}

// Keeps the number of program files between bounds: none forces an add, ten or more force a
// delete, and from one to nine the two alternate. Starting from none, with each add succeeding,
// the steps are add, add, delete, add, delete, because the forced first add leaves addNext true.
void VAutomaticTestingDlg::addOrDeleteProgramFile()
{
    // Kept for the life of the process: the alternation goes on across stops and starts.
    static bool addNext = true;
    appendLog(tr("节目文件增删..."));
    const int n = VProgramManager::instance()->fileItemCount();
    if (n >= 10) {
        deleteProgramFile(randomIndex(n));
    } else if (n == 0) {
        addProgramFile();
    } else {
        if (addNext)
            addProgramFile();
        else
            deleteProgramFile(randomIndex(n));
        // Flips even when the step found nothing to place or remove, so a fruitless add is
        // followed by a delete.
        addNext = !addNext;
    }
}

QList<VMediaItemBase*> VAutomaticTestingDlg::placeableMedia(bool withTools) const
{
    QList<VMediaItemBase*> items;
    VMediaManager* media = VMediaManager::instance();
    QList<int> groups{kGroupMedia, kGroupPlayLists};
    if (withTools)
        groups << kGroupTools;
    // A group the media manager does not have is skipped, so the result can be empty. Both callers
    // test for that before they index into it.
    for (int type : groups)
        if (VMediaGroup* group = media->getMediaGroup(type))
            items += group->mediaItems(true);
    return items;
}

void VAutomaticTestingDlg::addProgramFile()
{
    const QList<VMediaItemBase*> items = placeableMedia(m_checkTools->isChecked());
    if (items.isEmpty())
        return;
    VMediaItemBase* item = items.at(randomIndex(items.size()));
    // The point goes out as text, x from 0 to 3839 and y from 0 to 2159, for example "1200,45".
    const QString point = QStringLiteral("%1,%2").arg(randomIndex(3840)).arg(randomIndex(2160));
    appendLog(tr("添加节目文件：") + item->name());
    // This step only sends the message; the placing itself is left to the handler of PlaceMediaAt.
    VMsgEngine::instance()->postString(MsgId::PlaceMediaAt, item, point.toLocal8Bit().toStdString(), false);
}

void VAutomaticTestingDlg::deleteProgramFile(int index)
{
    VProgramFileItemBase* file = VProgramManager::instance()->fileItemAt(index);
    if (!file)
        return;
    // The name is logged before the removal, while the item is certainly still there to be read.
    appendLog(tr("删除节目文件：") + file->fileInfo().name);
    if (VProgramLayerItem* layer = file->layer())
        layer->removeFileItem(file);
}

void VAutomaticTestingDlg::replaceProgramFile()
{
    appendLog(tr("节目文件替换..."));
    VProgramManager* programs = VProgramManager::instance();
    const int count = programs->fileItemCount();
    // The count is tested first because randomIndex(0) returns 0, which would ask for a file that
    // does not exist.
    VProgramFileItemBase* file = count > 0 ? programs->fileItemAt(randomIndex(count)) : nullptr;
    if (!file) {
        appendLog(tr("替换目标未找到"));
        return;
    }
    // Tools are left out as a replacement source, whatever the tools check box says; that box
    // counts only for adding.
    const QList<VMediaItemBase*> items = placeableMedia(false);
    if (items.isEmpty()) {
        appendLog(tr("替换源未找到"));
        return;
    }
    VMediaItemBase* item = items.at(randomIndex(items.size()));
    // The message sent below carries only the new media, so the file to be replaced has to be
    // selected beforehand.
    programs->setSelectedFileItem(file);
    appendLog(tr("目标文件：") + file->fileInfo().name + QStringLiteral(" ") + tr("替换源：") + item->name());
    VMsgEngine::instance()->postData(MsgId::OpenDocumentMedia, item, false);
}

void VAutomaticTestingDlg::seekProgramFiles()
{
    appendLog(tr("节目seek..."));
    VProgramManager* programs = VProgramManager::instance();
    // Makes five attempts, not five seeks: a pass without a usable file is spent, and the same
    // file may be drawn more than once. The count is read anew in each pass.
    for (int i = 0; i < 5; ++i) {
        const int count = programs->fileItemCount();
        if (count < 1)
            continue;
        VProgramFileItemBase* file = programs->fileItemAt(randomIndex(count));
        if (!file)
            continue;
        VMediaItemBase* media = VMediaManager::instance()->getMediaItem(file->fileInfo().resourceid);
        if (!media)
            continue;
        const qint64 duration = media->info().duration;
        if (duration <= 0)
            continue;
        // A whole second below the length in whole seconds.
        const int seconds = int(qMin<qint64>(duration / 1000, std::numeric_limits<int>::max()));
        // For a duration of 95500 the whole seconds are 95, the draw is 0 to 94 and the latest
        // target is 94000. Below one second the draw is 0 and the seek goes to the start. The
        // factor is widened to 64 bits before multiplying, since long media would overflow an int.
        file->seek(qint64(randomIndex(seconds)) * 1000, 0);
    }
}

void VAutomaticTestingDlg::savePrePlan()
{
    const QStringList groups = VMediaManager::instance()->prePlanGroupNames();
    const int s = randomIndex(groups.size());
    // Catches the empty group list: randomIndex returns 0 there, which is not below a size of 0.
    if (s < 0 || s >= groups.size())
        return;
    // The group is recognised by its displayed name, so the branch is taken only where the media
    // manager's name equals this translation.
    if (groups.at(s) == tr("主KV")) {
        const QString name = VPrePlanMediaItem::uniquePrePlanName(true);
        appendLog(tr("保存主KV...") + name);
        VCMD::runCommand(
            std::make_shared<CmdImpl::Preplan::AddMainKV>(name, VSafeObjectRegistry::createGuid(), s, true, true, nullptr));
    } else {
        const QString name = VPrePlanMediaItem::uniquePrePlanName(false);
        appendLog(tr("保存预案...") + name);
        VCMD::runCommand(
            std::make_shared<CmdImpl::Preplan::AddPreplan>(name, VSafeObjectRegistry::createGuid(), s, true, nullptr));
    }
}

void VAutomaticTestingDlg::deletePrePlan()
{
    QList<VMediaItemBase*> preplans;
    VMediaManager::instance()->getMediaItemsByType(kPrePlanKind, preplans);
    if (preplans.isEmpty()) {
        appendLog(tr("删除预案or主KV...没有预案可以删除"));
        return;
    }
    VMediaItemBase* item = preplans.at(randomIndex(preplans.size()));
    appendLog(tr("删除预案or主KV...") + item->name());
    // The item's name is logged before this command, since the pointer must not be relied on once
    // the item has been removed.
    VCMD::runCommand(std::make_shared<CmdImpl::Media::Remove>(item->guid()));
}

void VAutomaticTestingDlg::synchronizeBackup()
{
    appendLog(tr("主备同步..."));
    VLanNetWorkManager* lan = VLanNetWorkManager::instance();
    switch (lan->role()) {
    case OstrevaneRole_Master: {
        // Only the first client is looked at. It may be null, and without a valid replica the step
        // ends with a log line.
        VLanClient* client = lan->clientAt(0);
        if (client && client->isReplicaValid()) {
            appendLog(tr("主备同步...被端IP：") + client->peerIp());
            VMsgEngine::instance()->postAny(MsgId::UiActionTriggered, 1028, true);
        } else {
            appendLog(tr("主备同步...当前为主端但无被端链接"));
        }
        break;
    }
    case OstrevaneRole_Backup:
        appendLog(tr("主备同步...当前为被端"));
        break;
    case OstrevaneRole_Slave:
        appendLog(tr("主备同步...当前为从端"));
        break;
    default:
        appendLog(tr("主备同步...当前角色未知"));
        break;
    }
}
