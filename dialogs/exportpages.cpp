/*
 * Provides the two page bases of an export: a form that finds and checks the target folder, and a
 * run page that copies files into a folder made beforehand. The form keeps the typed text in its
 * field and the last picked folder apart, and its checks read the field. The run page moves from
 * Idle to Running in startCopy(), then to Finished through endRun() or to Cancelled through
 * cancel(). The worker touches only its own copies of the arguments and the shared progress
 * counters; widgets and state stay with the page's thread, fed by a timer and a future watcher.
 */
#include "dialogs/exportpages.h"

#include "core/appfolders.h"
#include "core/configer.h"
#include "core/logmsgmanage.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "ui/framedialog.h"
#include "ui/tipdlg.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kFolderKey = QStringLiteral("exportPath");
// The operation log's module of projects ("工程").
constexpr int kProjectLogModule = 2;
// How many problems the closing report names one by one.
constexpr int kListedProblems = 10;

}  // namespace

// Recurses into a group node before going on with its next sibling. Nodes that are neither groups
// nor media items are passed over, and a null group calls nothing.
void forEachGroupItem(VMediaGroup* group, const std::function<void(VMediaItemBase*)>& fn)
{
    if (!group)
        return;
    for (VMediaListNodeItem* node : group->nodes()) {
        if (node->nodeKind() == VMediaListNodeItem::GroupNode)
            forEachGroupItem(static_cast<VMediaGroup*>(node), fn);
        else if (auto* item = dynamic_cast<VMediaItemBase*>(node))
            fn(item);
    }
}

// A null item counts as not in use.
bool isMediaInUse(const VMediaItemBase* item)
{
    return item && (item->hasObservers() || item->hasUsers());
}

// ---- the first page ------------------------------------------------------------------------

VExportFormPage::VExportFormPage(const QString& title, QWidget* parent) : VDialogContentBase(parent), m_title(title)
{
    setStyleSheet(QStringLiteral("color:rgb(255,255,255);"));
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("folderEdit"));
    m_folder->setFixedHeight(22);
    m_choose = new QPushButton(tr("选择路径"), this);
    m_choose->setObjectName(QStringLiteral("chooseButton"));
    m_choose->setFixedHeight(22);
    // At least 72 pixels, and wider when the translated text needs it: a text of 60 pixels gives
    // 88, one of 40 stays at 72.
    m_choose->setFixedWidth(qMax(72, m_choose->fontMetrics().horizontalAdvance(m_choose->text()) + 28));
    // Enter confirms the page; it must not open the chooser.
    m_choose->setAutoDefault(false);
    connect(m_choose, &QPushButton::clicked, this, &VExportFormPage::openPath);

    // Comes last because showFolder() writes into the field made above. An empty remembered folder
    // is skipped by startFolder().
    showFolder(startFolder(readRegistryValue(kFolderKey, QVariant()).toString()));
}

QString VExportFormPage::startFolder(const QString& remembered)
{
    // The page starts from a folder that exists, so that confirming at once
    // works: the folder used last time, else the desktop, else the home folder.
    const QString candidates[] = {remembered, QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
                                  QDir::homePath()};
    for (const QString& folder : candidates)
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QDir::homePath();
}

// The row comes back without a parent, so the caller must add it to a layout, which then owns it.
// The stretch of 1 gives the field the width that the label leaves.
QHBoxLayout* VExportFormPage::formRow(const QString& label, QWidget* field)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* text = new QLabel(label, this);
    text->setMinimumSize(60, 22);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text->setStyleSheet(QStringLiteral("color:rgb(150, 154, 166);"));
    row->addWidget(text);
    row->addWidget(field, 1);
    return row;
}

// Places the page's one folder field and one chooser button, so it is meant for a single call per
// page.
QHBoxLayout* VExportFormPage::folderRow(const QString& label)
{
    QHBoxLayout* row = formRow(label, m_folder);
    row->addWidget(m_choose);
    return row;
}

QComboBox* VExportFormPage::choiceBox(const char* objectName, const QStringList& items)
{
    auto* box = new QComboBox(this);
    box->setObjectName(QLatin1String(objectName));
    box->addItems(items);
    box->setMinimumHeight(22);
    QFont font = box->font();
    font.setPointSize(9);
    box->setFont(font);
    box->setMaxVisibleItems(11);
    return box;
}

// Sets the field and m_chosenFolder together. Typing changes the field alone, so m_chosenFolder
// stays available to openPath() as a fallback. The cursor goes to the start so that a long path
// shows its beginning.
void VExportFormPage::showFolder(const QString& folder)
{
    m_chosenFolder = QDir::toNativeSeparators(folder);
    m_folder->setText(m_chosenFolder);
    m_folder->setCursorPosition(0);
}

// Reads the field afresh at each call, so the checks see what was typed last: " /data/out/ "
// becomes "/data/out".
QString VExportFormPage::folderPath() const
{
    const QString typed = m_folder->text().trimmed();
    return typed.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(typed));
}

void VExportFormPage::openPath()
{
    // From the folder the field names when it is one, else from the last choice.
    const QString typed = folderPath();
    const QString from = !typed.isEmpty() && QDir::isAbsolutePath(typed) && QFileInfo(typed).isDir() ? typed
                                                                                                    : m_chosenFolder;
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr(" 请选择文件夹"), from, QFileDialog::ShowDirsOnly);
    // An empty answer means the chooser was dismissed; the field and the remembered folder then
    // stay as they are.
    if (chosen.isEmpty())
        return;
    showFolder(chosen);
    rememberFolder(chosen);
}

void VExportFormPage::rememberFolder(const QString& folder)
{
    writeRegistryValue(kFolderKey, folder);
}

void VExportFormPage::tell(const QString& text)
{
    VTipDlg::information(this, m_title, text, VFrameDialog::Yes);
}

bool VExportFormPage::checkFolder()
{
    // A typed path is taken as it stands, never below the program's own
    // working folder: a relative one is refused like a missing one.
    const QString folder = folderPath();
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir()) {
        tell(tr("路径错误，请选择正确保存路径"));
        return false;
    }
    return true;
}

// Belongs after checkFolder(): it reads the field again, and a folder whose volume cannot be told
// counts as 0 free bytes, so a wrong path would be reported as a full disk.
bool VExportFormPage::checkSpace(qint64 estimate)
{
    if (!exportSpaceSuffices(QDir::toNativeSeparators(folderPath()), estimate)) {
        tell(tr("磁盘空间不足，请更换保存目录"));
        return false;
    }
    return true;
}

bool VExportFormPage::createExportFolder(const QString& folder)
{
    if (!makeOperatorsFolders(folder)) {
        tell(tr("创建目录失败，请更换保存目录"));
        return false;
    }
    return true;
}

// ---- the run page --------------------------------------------------------------------------

VExportRunPage::VExportRunPage(const QString& title, const QString& doneText, QWidget* parent)
    : VDialogContentBase(parent), m_title(title), m_doneText(doneText)
{
    resize(344, 84);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    // The bar counts percent because its int range could not hold the byte total of a large
    // export.
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(23);
    m_bar->setStyleSheet(QStringLiteral(
        "QProgressBar { background-color: #FFFFFF; border: none; border-radius: 2px; }"
        "QProgressBar::chunk { background-color: #02C8AA; border-radius: 2px; }"));
    m_label = new QLabel(tr("正在复制素材 %1%").arg(50), this);
    m_label->setObjectName(QStringLiteral("stateLabel"));
    m_label->setStyleSheet(QStringLiteral("color:rgb(255,255,255);"));
    m_label->setWordWrap(true);
    column->addWidget(m_bar);
    column->addWidget(m_label);
    column->addStretch(1);
    // Only the interval is set here; startCopy() starts the timer. Both slots run on the page's
    // thread, so they can use the widgets and m_state without a lock.
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &VExportRunPage::onProgress);
    connect(&m_watcher, &QFutureWatcher<QStringList>::finished, this, &VExportRunPage::onCopyFinished);
}

VExportRunPage::~VExportRunPage()
{
    m_timer.stop();
    if (m_state != Running)
        return;
    // The frame went without Cancel: nothing half-made is left.
    m_progress.cancelled.store(true);
    m_watcher.waitForFinished();
    removeExportFolder(m_exportFolder);
}

void VExportRunPage::getDialogSize(int& width, int& height)
{
    width = 344;
    height = 84;
}

void VExportRunPage::showEvent(QShowEvent* event)
{
    VDialogContentBase::showEvent(event);
    // Escape or the window manager's close end the frame without its Cancel
    // button; a run still going then stops as Cancel stops it.
    if (m_watchingFrame)
        return;
    // Done on show and not in the constructor, as window() gives the frame only once the page sits
    // inside it. The flag keeps a repeated show from connecting twice. When Cancel has already
    // ended the run, isRunning() is false and the frame's finished signal has no further effect.
    if (auto* dialog = qobject_cast<QDialog*>(window())) {
        m_watchingFrame = true;
        connect(dialog, &QDialog::finished, this, [this] {
            if (isRunning())
                cancel();
        });
    }
}

void VExportRunPage::startCopy(const QString& exportFolder, const QStringList& files)
{
    m_exportFolder = exportFolder;
    m_files = files;
    // The sizes on disk, so that the bar is full exactly when the last block is read.
    m_total = 0;
    // A missing file has size 0 here and gets its problem line from the copy. An empty list gives
    // a total of 0 and still ends through onCopyFinished().
    for (const QString& file : files)
        m_total += QFileInfo(file).size();
    // Counters and state are reset before the worker is started, since it may begin at once;
    // clearing the cancel flag later could lose nothing less than a real cancel.
    m_progress.copied.store(0);
    m_progress.cancelled.store(false);
    m_state = Running;
    m_label->setText(tr("正在复制素材 %1%").arg(0));
    m_timer.start();
    VExportCopyProgress* progress = &m_progress;
    m_watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [exportFolder, files, progress] {
        return copyExportFiles(exportFolder, files, *progress);
    }));
}

void VExportRunPage::onProgress()
{
    if (m_state != Running || m_total <= 0)
        return;
    // With 4096 of 8192 bytes read this gives 50. The cap covers a source that grew after it was
    // measured, and a total of 0 was turned away above because it is the divisor.
    const qint64 percent = qMin<qint64>(100, m_progress.copied.load() * 100 / m_total);
    m_bar->setValue(int(percent));
    m_label->setText(tr("正在复制素材 %1%").arg(percent));
}

// The watcher delivers its signal through the event loop, so it can still arrive after cancel()
// has waited for the worker. The state test keeps such a run from being completed and reported as
// an export.
void VExportRunPage::onCopyFinished()
{
    if (m_state != Running)
        return;
    stopRun();
    QStringList problems = m_watcher.result();
    // Called even when some copies failed; whatever it appends counts like a copy problem, because
    // endRun() judges the export by the combined list.
    completeExport(problems);
    endRun(problems);
}

// The default adds no step and no problem, so the result of the copy alone decides.
void VExportRunPage::completeExport(QStringList&) {}

// Goes to Finished without a worker or timer. With no copy started m_total is 0, so endRun()
// leaves the bar alone.
void VExportRunPage::failBeforeCopy(const QString& problem)
{
    endRun({problem});
}

void VExportRunPage::stopRun()
{
    m_timer.stop();
}

void VExportRunPage::endRun(const QStringList& problems)
{
    // From here on cancel() and the destructor leave the export folder in place, also when there
    // were problems: the files that did copy are kept.
    m_state = Finished;
    m_problems = problems;
    // What became of the export, in the operation log.
    const QString folder = QDir::toNativeSeparators(m_exportFolder);
    if (problems.isEmpty())
        VLogMsgManage::instance()->logInfo(kProjectLogModule, tr("%1完成：%2").arg(m_title, folder));
    else
        VLogMsgManage::instance()->logError(
            kProjectLogModule, tr("%1未完成（%2项出错）：%3").arg(m_title).arg(problems.size()).arg(problems.first()));
    if (problems.isEmpty()) {
        m_bar->setValue(100);
        m_label->setText(m_doneText);
    } else {
        // The bar stays where the copy got to.
        if (m_total > 0)
            m_bar->setValue(int(qMin<qint64>(100, m_progress.copied.load() * 100 / m_total)));
        m_label->setText(tr("未完成，%1 项出错").arg(problems.size()));
    }
    setButtonsVisible(VFrameDialog::Ok);
    if (problems.isEmpty())
        return;
    // With 12 problems the first 10 are listed, followed by the ellipsis, while the headline still
    // gives 12.
    QStringList lines = problems.mid(0, kListedProblems);
    if (problems.size() > kListedProblems)
        lines << tr("……");
    const QString text =
        tr("导出未完成，以下 %1 项出错：").arg(problems.size()) + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    // Shown once the frame runs: a run that fails at its start ends before its frame is up.
    QTimer::singleShot(0, this, [this, text] { VTipDlg::warning(this, m_title, text, VFrameDialog::Ok); });
}

// The order matters. The flag goes up first, then the wait blocks this thread until the worker has
// let go of its file, and only then is the folder removed; otherwise the worker could create files
// in it again. The state changes before the message is shown, so a second call or a late signal
// finds the run already ended.
void VExportRunPage::cancel()
{
    if (m_state != Running)
        return;
    m_progress.cancelled.store(true);
    stopRun();
    m_watcher.waitForFinished();
    m_state = Cancelled;
    const bool removed = removeExportFolder(m_exportFolder);
    VLogMsgManage::instance()->logInfo(kProjectLogModule, tr("%1已取消").arg(m_title));
    m_label->setText(tr("已取消"));
    VTipDlg::information(this, m_title,
                         removed ? tr("已取消导出，未完成的导出目录已删除")
                                 : tr("已取消导出，导出目录未能完全删除：%1")
                                       .arg(QDir::toNativeSeparators(m_exportFolder)),
                         VFrameDialog::Ok);
}

// Like onClose() it relies on the state test in cancel(): once the export has ended, or before it
// began, the button removes nothing.
void VExportRunPage::onCancel()
{
    cancel();
}

void VExportRunPage::onClose()
{
    cancel();
}
