// The project manager's automatic backup and crash recovery, the save
// question, the synchronisation to the LAN backup machine, leaving black
// output and the global settings dialog.
#include "model/projectbackup.h"

#include "core/appfolders.h"
#include "core/configer.h"
#include "core/hookledger.h"
#include "core/logmsgmanage.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/questionservice.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/fileswitchdetector.h"
#include "model/modelinstall.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"
#include "model/projectupgrade.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>

namespace {

const QString kBackupTitle = QStringLiteral("自动恢复");
const QString kBackupText = QStringLiteral("该工程上次未正常关闭，是否自动恢复?");
const QString kSaveTitle = QStringLiteral("保存工程");
const QString kSaveText = QStringLiteral("是否保存工程?");
// The operation log's module of project events ("工程").
constexpr int kProjectLogModule = 2;

VProjectBackupServices& installedServices()
{
    static VProjectBackupServices services;
    return services;
}

int ask(VQuestion::Kind kind, const QString& title, const QString& text, int buttons, int defaultButton)
{
    return askOperator({kind, title, text, buttons, defaultButton});
}

// Project paths are kept with backslashes; on disk they name files with "/".
QString onDisk(const QString& path) { return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')); }

// The program output and the preplan switch leave black output through the
// project manager.
}  // namespace

void installBlackOutputCommand()
{
    VProgramOutputCommands c = programOutputCommands();
    c.endBlackOutput = [](int switchMs) { VProjectManager::instance()->switchBlackOutput(switchMs); };
    setProgramOutputCommands(c);
}

void setProjectBackupServices(VProjectBackupServices services) { installedServices() = std::move(services); }

VProjectBackupServices projectBackupServices() { return installedServices(); }

QString usableBackupFolder(const QString& configured)
{
    const QString fallback = backupDir();
    QString reason;
    if (configured.trimmed().isEmpty()) {
        reason = QStringLiteral("no backup folder is set");
    } else {
        const QFileInfo info(configured);
        if (info.exists() && !info.isDir())
            reason = QStringLiteral("%1 is a file, not a folder").arg(QDir::toNativeSeparators(configured));
        else if (!info.exists() && !makeOperatorsFolders(configured))
            reason = QStringLiteral("%1 could not be made").arg(QDir::toNativeSeparators(configured));
        else if (!folderTakesFiles(configured))
            reason = QStringLiteral("files cannot be written in %1").arg(QDir::toNativeSeparators(configured));
        else
            return configured;
    }
    qWarning().noquote() << "VProjectManager:" << reason << "; automatic backups go to"
                         << QDir::toNativeSeparators(fallback);
    return fallback;
}

bool copyFileAtomically(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QObject::tr("%1 could not be read: %2").arg(QDir::toNativeSeparators(source), in.errorString());
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError || bytes.size() != in.size()) {
        if (error)
            *error = QObject::tr("%1 could not be read whole: %2")
                         .arg(QDir::toNativeSeparators(source), in.errorString());
        return false;
    }
    return writeFileAtomically(target, VProjectManager::temporaryPath(target), bytes, error);
}

QString VProjectManager::saveFailureReason(const QString& error)
{
    // The error texts of the project writer carry the system's words for the
    // cause (strerror, in this process's locale).
    struct Known
    {
        int code;
        const char* words;
    };
    static const Known known[] = {
        {ENOSPC, "磁盘空间不足"},           {EDQUOT, "超出磁盘配额"},
        {EROFS, "磁盘是只读的"},            {EACCES, "没有写入权限"},
        {EPERM, "没有写入权限"},            {EIO, "磁盘读写出错"},
        {ENOENT, "保存位置不存在"},         {ENOTDIR, "保存位置不存在"},
        {EISDIR, "保存位置被同名文件夹占用"}, {ENAMETOOLONG, "文件名太长"},
    };
    for (const Known& k : known)
        if (error.contains(QString::fromLocal8Bit(std::strerror(k.code))))
            return QString::fromUtf8(k.words);
    return error;
}

void VProjectManager::tellSaveFailure(const QString& target)
{
    const QString reason = saveFailureReason(m_lastSaveError);
    const bool backup = sameProjectPath(target, m_backupPath);
    const QString where = QDir::toNativeSeparators(onDisk(target));
    qWarning().noquote() << "VProjectManager: the save to" << where << "failed:" << m_lastSaveError;
    VLogMsgManage::instance()->logError(
        kProjectLogModule, (backup ? QStringLiteral("工程自动备份失败（%1）：%2") : QStringLiteral("工程保存失败（%1）：%2"))
                               .arg(where, reason));
    if (m_callerReportsSaveErrors > 0)
        return;
    if (backup) {
        // Once for a run of failed backups: the next good one arms it again.
        if (m_backupFailureTold)
            return;
        m_backupFailureTold = true;
        ask(VQuestion::Warning, kSaveTitle,
            QStringLiteral("工程自动备份失败：%1。\n备份文件：%2\n工程本身未受影响，请尽快腾出空间或更换备份位置。")
                .arg(reason, where),
            VQuestion::Ok, VQuestion::Ok);
        return;
    }
    const QString kept = sameProjectPath(target, m_projectPath)
                             ? QStringLiteral("磁盘上的工程文件仍是上次保存的内容，这次的修改还没有保存。")
                             : QStringLiteral("该位置原有的文件保持不变。");
    ask(VQuestion::Warning, kSaveTitle,
        QStringLiteral("工程保存失败：%1。\n文件：%2\n%3").arg(reason, where, kept), VQuestion::Ok,
        VQuestion::Ok);
}

void VProjectManager::autoBackup()
{
    // Without a backup path an empty path would name the project file itself.
    if (!m_open || m_backupPath.isEmpty())
        return;
    if (!saveProject(m_backupPath, true, true))
        return;
    const auto entry = m_backupList.constFind(m_projectPath);
    if (entry != m_backupList.cend() && entry.value() == m_backupPath)
        return;
    m_backupList.insert(m_projectPath, m_backupPath);
    QString error;
    if (!writeBackupList(&error))
        qWarning().noquote() << "VProjectManager: the crash-recovery list was not written:" << error;
}

void VProjectManager::checkCrashRecovery(const QString& path)
{
    // A save that was cut short (the program killed, the machine off) leaves
    // its temporary files beside the project; they are never a project of
    // their own (a file takes its place only by a rename when it is whole),
    // so they go whatever is answered below.
    for (const QString& file : {onDisk(path), replaceSuffix(onDisk(path), QStringLiteral("vdat"))}) {
        const QString temporary = temporaryPath(file);
        const QFileInfo left(temporary);
        if (left.exists() && !left.isDir() && !QFile::remove(temporary))
            qWarning().noquote() << "VProjectManager: the left-over temporary file"
                                 << QDir::toNativeSeparators(temporary) << "could not be removed";
    }
    const auto entry = m_backupList.constFind(path);
    if (entry == m_backupList.cend())
        return;
    const QString backup = entry.value();
    const int answer = ask(VQuestion::Question, kBackupTitle, kBackupText,
                           VQuestion::Yes | VQuestion::No, VQuestion::Yes);
    if (answer != VQuestion::Yes) {
        m_backupList.remove(path);
        return;
    }
    // The project file stays where it is until a whole copy of the backup can
    // take its place in one rename.
    const QString target = onDisk(path);
    QString error;
    if (!copyFileAtomically(onDisk(backup), target, &error)) {
        qWarning().noquote() << "VProjectManager: the project was not restored from its backup; the project file"
                             << "and its recovery entry are kept:" << error;
        return;
    }
    const QString backupCompanion = replaceSuffix(onDisk(backup), QStringLiteral("vdat"));
    if (!QFile::exists(backupCompanion))
        qWarning().noquote() << "VProjectManager: the backup has no thumbnail file"
                             << QDir::toNativeSeparators(backupCompanion) << "; the project's own is kept";
    else if (!copyFileAtomically(backupCompanion, replaceSuffix(target, QStringLiteral("vdat")), &error))
        qWarning().noquote() << "VProjectManager: the thumbnails were not restored from the backup:" << error;
    m_backupList.remove(path);
}

bool VProjectManager::keepUnsavedForRecovery()
{
    if (!m_open)
        return true;
    const VDataPack pack = buildProjectPack(false);
    if (pack == m_lastSavedPack)
        return true;
    if (m_backupPath.isEmpty())
        return false;
    // The copy is written unless it already holds this very pack. No box:
    // nobody is there to close it; a failure goes to the logs.
    const CallerReportsSaveErrors noBox;
    const bool written = saveProject(m_backupPath, true, true, pack);
    if (!written && (!m_lastSaveError.isEmpty() || !QFile::exists(onDisk(m_backupPath))))
        return false;
    if (m_backupList.value(m_projectPath) != m_backupPath) {
        m_backupList.insert(m_projectPath, m_backupPath);
        QString error;
        if (!writeBackupList(&error)) {
            qWarning().noquote() << "VProjectManager: the crash-recovery list was not written:" << error;
            m_backupList.remove(m_projectPath);
            return false;
        }
    }
    m_keepRecoveryEntry = true;
    qInfo().noquote() << "VProjectManager: the unsaved changes of" << QDir::toNativeSeparators(onDisk(m_projectPath))
                      << "are kept at" << QDir::toNativeSeparators(onDisk(m_backupPath))
                      << "and offered when the project is opened next";
    return true;
}

bool VProjectManager::askSaveProject()
{
    if (!m_open)
        return true;
    const VDataPack pack = buildProjectPack(false);
    if (pack == m_lastSavedPack)
        return true;
    const int answer = ask(VQuestion::Question, kSaveTitle, kSaveText,
                           VQuestion::Yes | VQuestion::No | VQuestion::Cancel, VQuestion::Yes);
    if (answer == VQuestion::Yes) {
        if (saveProject(QString(), true, true, pack) || m_lastSaveError.isEmpty())
            return true;
        // A save that wrote nothing (the operator has been told why) must not
        // let the caller go on as if the project were safe: closing would drop
        // the changes.
        return false;
    }
    // Closing the box is taken as Cancel: nothing is lost by asking again.
    return answer == VQuestion::No;
}

void VProjectManager::syncProjectToBackup()
{
    if (m_syncBusy)
        return;
    m_syncBusy = true;
    struct Idle
    {
        bool& busy;
        ~Idle() { busy = false; }
    } idle{m_syncBusy};

    const VProjectBackupServices b = projectBackupServices();
    if (!b.masterReplicaValid) {
        noteUnset("the LAN client of the master");
        return;
    }
    if (!b.masterReplicaValid())
        return;
    if (b.cancelMasterTransfer)
        b.cancelMasterTransfer();
    else
        noteUnset("the cancelling of the master's file transfer");

    VMsgEngine::instance()->postMessage(MsgId::ProjectSyncStarted, false);
    if (m_commands.synchronize)
        m_commands.synchronize();
    else
        noteUnset("the project synchronisation command");
    bool timedOut = false;
    if (m_services.waitPeersReady)
        timedOut = m_services.waitPeersReady(6, {m_guid}, 120000, true);
    else
        noteUnset("the wait for the LAN peers");
    VMsgEngine::instance()->postMessage(MsgId::ProjectSyncFinished, false);

    QVariantMap slogan;
    slogan.insert(QStringLiteral("OutputSlogan"), VConfiger::instance()->getString(QStringLiteral("OutputSlogan")));
    if (m_services.sysSetting)
        m_services.sysSetting(slogan);
    else
        noteUnset("the global settings command");

    if (timedOut) {
        ask(VQuestion::Warning, QStringLiteral("警告"), QStringLiteral("同步工程超时，请重试"),
            VQuestion::Ok, VQuestion::NoButton);
        return;
    }
    if (m_commands.update)
        m_commands.update();
    else
        noteUnset("the project update command");
}

void VProjectManager::switchBlackOutput(int length)
{
    VConfiger* config = VConfiger::instance();
    const QString black = QStringLiteral("RT_BlackOutput");
    const QString effectLength = QStringLiteral("SwitchEffLen");
    if (!config->getBool(black) || !VFileSwitchDetector::instance()->canSwitch())
        return;

    const int savedLength = config->getInt(effectLength);
    config->setValue(effectLength, length);
    if (m_services.blackScreen)
        m_services.blackScreen(false);
    else
        noteUnset("the black screen command");
    config->setValue(effectLength, savedLength);

    VCanvasItem* output = VCanvasManager::instance()->canvasByName(QStringLiteral("OutputCanvas"));
    if (VProgramItem* program = output ? output->currentProgram() : nullptr) {
        QElapsedTimer waited;
        waited.start();
        if (m_services.waitPeersReady) {
            m_services.waitPeersReady(5, {program->guid()}, 5000, true);
            m_services.waitPeersReady(5, {program->guid()}, 1000, false);
        } else {
            noteUnset("the wait for the LAN peers");
        }
        qDebug().noquote() << "======>等待时长:" << waited.elapsed() << " ms";
    }

    // The black screen ends with its switch; a switch that never reports its
    // end is given up after the switch watchdog's time, so the program does
    // not hang here.
    QElapsedTimer waiting;
    waiting.start();
    for (;;) {
        const bool stillBlack = config->getBool(black);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!stillBlack)
            return;
        if (waiting.elapsed() > VFileSwitchDetector::kWatchdogMs) {
            qWarning() << "VProjectManager: the output is still black after" << waiting.elapsed()
                       << "ms; no longer waiting for it";
            return;
        }
        QThread::msleep(1);
    }
}

void VProjectManager::openSettingsDialog(int row)
{
    const VProjectBackupServices b = projectBackupServices();
    if (!b.showSettingsDialog) {
        qWarning() << "VProjectManager: the global settings dialog is not available";
        return;
    }
    QVariantMap changed;
    if (!b.showSettingsDialog(row, changed))
        return;
    if (m_services.sysSetting)
        m_services.sysSetting(changed);
    else
        noteUnset("the global settings command");
}

// The hooks above, in the hook ledger.
namespace {

const VHookGroup kModelProjectBackupHooks(
    "model.projectBackup",
    [] { return projectBackupServices(); },
    OST_HOOK(VProjectBackupServices, masterReplicaValid),
    OST_HOOK(VProjectBackupServices, cancelMasterTransfer),
    OST_HOOK(VProjectBackupServices, showSettingsDialog));

}  // namespace
