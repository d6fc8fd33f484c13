/*
 * Runs the export of a project for USB playback as two pages. The form page turns its folder field
 * and mode box into an st_ExportParam, and its onOk clears away an earlier export and makes the
 * folder. The run page receives such a record in setData, rebuilds the playback data, writes the
 * playback file and starts the copy only when that write succeeded. Both pages derive the target
 * with exportFolderPath from the folder and the name, which is what makes them meet in one place.
 */
#include "dialogs/usbexport.h"

#include "core/configer.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "ui/framedialog.h"
#include "ui/tipdlg.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kPrePlanGroupType = 8;

}  // namespace

qint64 usbExportEstimate()
{
    qint64 estimate = 0;
    for (VMediaGroup* group : VMediaManager::instance()->mediaGroups()) {
        if (group->type() != 1)
            continue;
        forEachGroupItem(group, [&](VMediaItemBase* item) {
            if (isMediaInUse(item))
                estimate += item->info().size;
        });
        // Only the first group of type 1 counts; with no such group the estimate stays 0.
        break;
    }
    return estimate;
}

// ---- the first page ------------------------------------------------------------------------

VExportProject2USB::VExportProject2USB(QWidget* parent) : VExportFormPage(tr("导出工程"), parent)
{
    setObjectName(QStringLiteral("VExportProject2USB"));
    m_mode = choiceBox("modeBox", {tr("复制到盒子播放"), tr("U盘直接播放")});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addLayout(folderRow(tr("导出路径")));
    column->addLayout(formRow(tr("运行模式"), m_mode));
    column->addStretch(1);
    resize(461, 94);
}

void VExportProject2USB::setData(void* record)
{
    const auto* request = static_cast<const st_ExportParam*>(record);
    if (request && !request->path.isEmpty())
        showFolder(request->path);
}

void VExportProject2USB::getParam(void* record)
{
    auto* request = static_cast<st_ExportParam*>(record);
    if (!request)
        return;
    request->name = exportName();
    request->path = QDir::toNativeSeparators(folderPath());
    // Rests on the order of the items given to choiceBox: index 0 is the mode that copies to the
    // box.
    request->bShouldCopy = m_mode->currentIndex() == 0;
}

bool VExportProject2USB::onOk()
{
    if (!checkFolder())
        return false;
    const QString exportFolder = exportFolderPath(folderPath(), exportName());
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to notice
    // that case too.
    if (QFileInfo(exportFolder).exists() || QFileInfo(exportFolder).isSymLink()) {
        if (VTipDlg::information(this, m_title, tr("文件已存在，是否覆盖？"), VFrameDialog::Yes | VFrameDialog::Cancel)
            != VFrameDialog::Yes)
            return false;
        if (!removeExportFolder(exportFolder)) {
            tell(tr("覆盖失败，请手动删除再重试"));
            return false;
        }
    }
    // Taken after the old folder is gone, so what it occupied is already released when the space
    // is checked.
    m_estimate = usbExportEstimate();
    if (!checkSpace(m_estimate))
        return false;
    if (!createExportFolder(exportFolder))
        return false;
    rememberFolder(folderPath());
    return true;
}

// ---- the run page --------------------------------------------------------------------------

VExportWidget2USB::VExportWidget2USB(QWidget* parent) : VExportRunPage(tr("导出工程"), tr("导出完成"), parent)
{
    setObjectName(QStringLiteral("VExportWidget2USB"));
    VConfiger* settings = VConfiger::instance();
    m_document.insert(QStringLiteral("version"), 1);
    m_document.insert(QStringLiteral("volume"), settings->getInt(QStringLiteral("Volume")));
    m_document.insert(QStringLiteral("mute"), settings->getBool(QStringLiteral("Mute")));
}

void VExportWidget2USB::setData(void* record)
{
    const auto* request = static_cast<const st_ExportParam*>(record);
    if (!request || isRunning())
        return;
    const QString folder = exportFolderPath(request->path, request->name);
    m_playbackFile = folder + QLatin1Char('/') + fileName();
    m_document.insert(QStringLiteral("shouldCopy"), request->bShouldCopy);
    // The arrays and lists are only appended to while building, so a second run would repeat the
    // first one's records if they were not emptied here. The document's keys need no such step, as
    // insert() overwrites them.
    m_programs = QJsonArray();
    m_playlists = QJsonArray();
    m_medias = QJsonArray();
    m_references.clear();
    m_copyList.clear();
    for (VMediaGroup* group : VMediaManager::instance()->mediaGroups())
        if (group->type() == kPrePlanGroupType) {
            buildPrograms(group);
            break;
        }
    const QString problem = writeProjectJson();
    if (!problem.isEmpty()) {
        // Copies without the file that names them would play nothing.
        failBeforeCopy(problem);
        return;
    }
    startCopy(folder, m_copyList);
}
