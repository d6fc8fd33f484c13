/*
 * Packs the open project and its media files into a new folder, in two steps. VExportProject
 * collects the name, target folder and scope, and its onOk checks them, estimates the space and
 * creates the folder. VExportWidget takes the same kind of record, starts copying the files that
 * projectExportFiles lists, and writes the project file in completeExport. The estimate and the
 * file list draw on the same groups, and one scope flag governs both the copied files and the
 * saved project.
 */
#include "dialogs/projectexport.h"

#include "dialogs/namedialogs.h"
#include "media/imagemediaitem.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "model/projectmanager.h"
#include "ui/framedialog.h"
#include "ui/tipdlg.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Video, audio, picture, PowerPoint, Word and Excel: the kinds whose files the project export copies.
constexpr int kCopiedKinds = 0x1 | 0x2 | 0x4 | 0x40 | 0x2000 | 0x8000;
constexpr int kPictureKind = 0x4;

// The groups the project export takes its media from.
QList<VMediaGroup*> exportedGroups()
{
    QList<VMediaGroup*> groups;
    for (VMediaGroup* group : VMediaManager::instance()->mediaGroups())
        if (group->type() & (1 | 32))
            groups << group;
    return groups;
}

}  // namespace

// Adds up the sizes recorded in the items without touching the disk. It is a figure for the space
// check in onOk, not the exact total of the files that get copied.
qint64 projectExportEstimate(bool allMedia)
{
    qint64 estimate = 0;
    for (VMediaGroup* group : exportedGroups())
        forEachGroupItem(group, [&](VMediaItemBase* item) {
            if (allMedia || isMediaInUse(item))
                estimate += item->info().size;
        });
    return estimate;
}

// Lists the source paths to copy. Items of other kinds, with an empty path or with no file on disk
// are passed over without a message. Two items that share a file put its path in the list twice.
QStringList projectExportFiles(bool allMedia)
{
    QStringList files;
    for (VMediaGroup* group : exportedGroups())
        forEachGroupItem(group, [&](VMediaItemBase* item) {
            if (!(item->type() & kCopiedKinds))
                return;
            const QString path = item->path();
            if (path.isEmpty() || !QFileInfo::exists(path) || !(allMedia || isMediaInUse(item)))
                return;
            files << path;
            auto* picture = item->type() == kPictureKind ? qobject_cast<VImageMediaItem*>(item) : nullptr;
            if (picture && picture->isPictureOptimized()) {
                // A reduced copy that went is made again when the exported project opens.
                const QString copy = picture->optimizedPath();
                if (!copy.isEmpty() && QFileInfo::exists(copy))
                    files << copy;
            }
        });
    return files;
}

// ---- the first page ------------------------------------------------------------------------

VExportProject::VExportProject(QWidget* parent) : VExportFormPage(tr("工程打包"), parent)
{
    setObjectName(QStringLiteral("VExportProject"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("nameEdit"));
    m_name->setFixedHeight(22);
    m_name->setValidator(newFileNameValidator(m_name));
    m_name->setText(defaultName());
    m_scope = choiceBox("scopeBox", {tr("已使用素材"), tr("媒体库所有素材")});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addLayout(formRow(tr("名称"), m_name));
    column->addLayout(folderRow(tr("保存路径")));
    column->addLayout(formRow(tr("素材对象"), m_scope));
    column->addStretch(1);
    resize(464, 125);
}

// Empty fields leave the page's own defaults in place.
void VExportProject::setData(void* record)
{
    const auto* request = static_cast<const st_ExportParam*>(record);
    if (!request)
        return;
    if (!request->name.isEmpty())
        m_name->setText(request->name);
    if (!request->path.isEmpty())
        showFolder(request->path);
}

void VExportProject::getParam(void* record)
{
    auto* request = static_cast<st_ExportParam*>(record);
    if (!request)
        return;
    request->name = m_name->text();
    request->path = QDir::toNativeSeparators(folderPath());
    // Index 0 is the used media only; the other choice takes the whole library.
    request->bAllMedia = m_scope->currentIndex() != 0;
}

QString VExportProject::defaultName()
{
    // The open project's name, as far as the name field takes it.
    QString name = QFileInfo(VProjectManager::instance()->projectPath()).completeBaseName();
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        name.remove(c);
    // Trimmed before it is cut, so leading blanks do not use up the 32 characters. If nothing is
    // left, the generic name stands in.
    name = name.trimmed().left(32);
    return name.isEmpty() ? tr("工程") : name;
}

// The checks that can refuse come before anything is created on disk, and the folder is remembered
// only once the export folder exists.
bool VExportProject::onOk()
{
    const QString name = m_name->text();
    const QString folder = folderPath();
    if (name.isEmpty()) {
        tell(tr("工程名不能为空"));
        m_name->setText(defaultName());
        return false;
    }
    if (!checkFolder())
        return false;
    const QString exportFolder = exportFolderPath(folder, name);
    // exists() follows a link, so a link whose target is gone reports false; isSymLink() catches
    // that name as taken.
    if (QFileInfo(exportFolder).exists() || QFileInfo(exportFolder).isSymLink()) {
        VTipDlg::information(this, m_title, tr("该工程已经存在，请重新命名？"), VFrameDialog::Yes | VFrameDialog::Cancel,
                             VFrameDialog::Yes);
        return false;
    }
    m_estimate = projectExportEstimate(m_scope->currentIndex() != 0);
    if (!checkSpace(m_estimate))
        return false;
    if (!createExportFolder(exportFolder))
        return false;
    rememberFolder(folder);
    return true;
}

// ---- the run page --------------------------------------------------------------------------

VExportWidget::VExportWidget(QWidget* parent) : VExportRunPage(tr("工程打包"), tr("整理完成"), parent)
{
    setObjectName(QStringLiteral("VExportWidget"));
}

void VExportWidget::setData(void* record)
{
    const auto* request = static_cast<const st_ExportParam*>(record);
    // A request that arrives during a copy is dropped, so the paths and scope of the running
    // export stay unchanged.
    if (!request || isRunning())
        return;
    m_allMedia = request->bAllMedia;
    const QString folder = exportFolderPath(request->path, request->name);
    // The folder follows the requested name, but the project file keeps its own: a project file
    // "show.x" exported as "Gala" is still called "show.x".
    m_projectFile = folder + QLatin1Char('/') + QFileInfo(VProjectManager::instance()->projectPath()).fileName();
    startCopy(folder, projectExportFiles(m_allMedia));
}

void VExportWidget::completeExport(QStringList& problems)
{
    // The in-memory project, unsaved changes included, with its media paths
    // naming the copies.
    VProjectManager* projects = VProjectManager::instance();
    // The project can have been closed since the export began, and then there is nothing to write.
    if (!projects->isProjectOpen()) {
        problems << tr("工程已关闭，工程文件未写入");
        return;
    }
    // A failed write is listed with the export's other problems.
    const VProjectManager::CallerReportsSaveErrors listedBelow;
    // The guard above is a named object so that it lives through this call; an unnamed one would
    // be gone before the save starts.
    if (!projects->saveProject(m_projectFile, false, m_allMedia)) {
        const QString reason = projects->lastSaveError();
        // When the manager gives no reason, the message names the target file instead.
        problems << tr("工程文件未能保存：%1").arg(reason.isEmpty() ? QDir::toNativeSeparators(m_projectFile) : reason);
    }
}
