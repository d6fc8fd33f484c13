/*
 * Takes a click in the panel from the current view to one command or service call. The widget's
 * methods at the end build a target from the current view and pass it to the MediaAdd functions,
 * which check the target and the hooks, ask the operator and then issue the addition. A modal
 * dialog can outlive the group it was opened for, so functions that ask first carry the group
 * across as a guid or a QPointer and not as a raw pointer. The picture-optimisation functions
 * share the size dialog and the hook check but need no target.
 */
#include "panels/medialib/medialibadd.h"

#include "commands/mediacommands.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/safeobject.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "panels/medialib/groupnavi.h"
#include "panels/medialib/mediaaddservices.h"
#include "panels/medialib/mediacontainerbase.h"
#include "panels/medialib/medialibwidget.h"
#include "panels/medialib/mediapageservices.h"
#include "ui/framedialog.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"
#include "ui/widgetsubclasses.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSize>

#include <algorithm>
#include <optional>

namespace {

// A group type, not a media-type flag: as a media type the same 2 means audio.
constexpr int kPlaylistsGroup = 2;
constexpr int kTagGroup = 32;
// Every media kind but sub-program, playlist, tool entry, preplan, lottery and
// screen.
constexpr int kTagGroupKinds = 0xFCFAFF;
constexpr int kLastTagNumber = 99;
const QSize kDefaultOptimizeSize(1920, 1080);

// Free functions have no QObject::tr, so this one looks texts up in the panel's own translation
// context.
QString tr(const char* text)
{
    return QCoreApplication::translate("VMediaLibWidget", text);
}

// "word( *.a *.b)" over the extensions of the media-type flags, in order.
QString filterOf(const QString& word, std::initializer_list<int> mediaTypes)
{
    // With the extensions mp4 and avi the word 视频 becomes "视频( *.mp4 *.avi)". The extensions come
    // without a dot, which is added here, and the types' order decides the order of the patterns.
    QString out = word + QLatin1Char('(');
    for (int type : mediaTypes)
        for (const QString& extension : VMediaManager::extensionsOfType(type))
            out += QStringLiteral(" *.") + extension;
    return out + QLatin1Char(')');
}

bool showsPlaylists(const VMediaAddTarget& target)
{
    return target.shown && target.shown->type() == kPlaylistsGroup;
}

// Whether the hook is connected; logs once when it is not.
template <class Hook>
bool connected(const Hook& hook, const char* name)
{
    // The hooks are tested as booleans, so this serves callables of differing signatures. Callers
    // test before opening a dialog, so the operator is not asked for an answer that nothing could
    // take.
    if (hook)
        return true;
    MediaPages::logUnset(name);
    return false;
}

// Whether every flag is set; the list evaluates each of them, so every missing hook is logged.
bool all(std::initializer_list<bool> flags)
{
    return std::all_of(flags.begin(), flags.end(), [](bool flag) { return flag; });
}

// The size the optimisation dialog ends with, starting from the default; empty
// on Cancel.
std::optional<QSize> askOptimizeSize(QWidget* parent)
{
    // Toggling automatic optimisation and optimising everything both ask through here. An unset
    // page gives the same empty result as Cancel, so callers handle one case only.
    const auto& page = mediaPageServices().pictureOptPage;
    if (!connected(page, "pictureOptPage"))
        return std::nullopt;
    VPageFrame frame;
    frame.title = QStringLiteral("启动图片优化");
    frame.buttons = VFrameDialog::Ok | VFrameDialog::Cancel;
    return page(parent, frame, kDefaultOptimizeSize, false);
}

}  // namespace

namespace MediaAdd {

// The types are video 1, audio 2 and picture 4. The entries are joined with ";;", the separator
// QFileDialog expects, and the combined one comes first, so the dialog starts with it.
QString localFilesFilter()
{
    return QStringList{
        filterOf(tr("支持的文件"), {1, 2, 4}),
        filterOf(tr("视频"), {1}),
        filterOf(tr("音频"), {2}),
        filterOf(tr("图片"), {4}),
        tr("所有文件") + QStringLiteral("(*.*)"),
    }
        .join(QStringLiteral(";;"));
}

// The flags are PowerPoint 64, Word 8192 and Excel 0x8000, merged into a single entry.
QString officeFilesFilter()
{
    return filterOf(QStringLiteral("Office"), {64, 8192, 0x8000});
}

QString refusedFileReason(const QString& path)
{
    // A non-zero media type means the library takes the file, and the empty string is the sign of
    // that. The later branches only choose the wording of a refusal.
    if (VMediaManager::mediaTypeOfFile(path) != 0)
        return QString();
    // Only the part after the last dot counts, in lower case, so "plan.v2.PDF" is matched as
    // "pdf".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return tr("PDF文档不能作为素材添加；可添加视频、音频、图片和Office文档（Word、Excel、PowerPoint），"
                  "PDF请先转换为图片或Office文档");
    if (suffix.isEmpty())
        return tr("文件没有扩展名，无法判断类型");
    return tr("不支持.%1类型的文件").arg(suffix);
}

// False comes back only when there is no group to add to. The play-list group, a cancelled dialog
// and a choice with refused files all give true.
bool addFiles(const VMediaAddTarget& target, const QString& filter)
{
    if (showsPlaylists(target))
        return true;
    if (!target.group)
        return false;
    // The group may go while the dialog is open; the command then finds no group
    // of the guid.
    const QString groupGuid = target.group->guid();
    const QStringList paths =
        QFileDialog::getOpenFileNames(target.parent, QStringLiteral("选择文件"),
                                      VConfiger::instance()->getString(QStringLiteral("LastOpenDir")), filter);
    if (paths.isEmpty())
        return true;
    QStringList taken;
    QStringList refused;
    // The dialog's filter does not guarantee the kind, since it offers all files as well, so each
    // path is checked again. Accepted files are added even when others of the same choice are
    // refused.
    for (const QString& path : paths) {
        const QString reason = refusedFileReason(path);
        if (reason.isEmpty())
            taken << path;
        else
            refused << tr("%1：%2").arg(QFileInfo(path).fileName(), reason);
    }
    if (!taken.isEmpty()) {
        // One fresh guid per accepted path, in the same order, so ids[i] belongs to taken[i].
        QStringList ids;
        for (int i = 0; i < taken.size(); ++i)
            ids << VSafeObjectRegistry::createGuid();
        VCMD::runCommand(std::make_shared<CmdImpl::Media::AddFile>(groupGuid, taken, ids));
    }
    if (!refused.isEmpty()) {
        constexpr int kNamed = 8;
        // At most eight files are named, to keep the box small: ten refused files give eight lines
        // and a last one counting the other 2. mid() copes with a shorter list.
        QString text = tr("以下文件未添加：") + QLatin1Char('\n') + QStringList(refused.mid(0, kNamed)).join(QLatin1Char('\n'));
        if (refused.size() > kNamed)
            text += QLatin1Char('\n') + tr("……另有%1个文件未添加").arg(refused.size() - kNamed);
        VTipDlg::information(target.parent, tr("添加文件"), text, VFrameDialog::Ok);
    }
    return true;
}

bool addSubtitle(const VMediaAddTarget& target)
{
    auto& s = mediaAddServices();
    // The hooks are looked at only once the target is usable, so a wrong group does not log a
    // missing hook.
    if (showsPlaylists(target) || !target.group ||
        !all({connected(s.subtitleEditor, "subtitleEditor"), connected(s.addSubtitle, "addSubtitle")}))
        return false;
    // Becomes null if the group is deleted while the editor is open; the test after the dialog
    // relies on that.
    const QPointer<VMediaGroup> group(target.group);
    std::optional<VSubtitleAnswer> answer = s.subtitleEditor(target.parent, QStringLiteral("字幕"));
    if (!answer || !group)
        return false;
    // Text of nothing but whitespace still adds a subtitle, but with an invalid QVariant in place
    // of the edited properties.
    if (answer->text.simplified().isEmpty())
        answer->properties = QVariant();
    s.addSubtitle(VSafeObjectRegistry::createGuid(), group, answer->properties);
    return true;
}

// No dialog comes between the check and the call, so the raw group pointer can be used directly.
bool addScreenCapture(const VMediaAddTarget& target)
{
    auto& s = mediaAddServices();
    if (showsPlaylists(target) || !target.group || !connected(s.addScreenShots, "addScreenShots"))
        return false;
    return s.addScreenShots(VSafeObjectRegistry::createGuid(), target.group, QStringLiteral("ScreenShot")) != nullptr;
}

bool addCaptureDevice(const VMediaAddTarget& target)
{
    auto& s = mediaAddServices();
    if (showsPlaylists(target) || !target.group ||
        !all({connected(s.captureDeviceCount, "captureDeviceCount"), connected(s.captureDialog, "captureDialog"),
              connected(s.addCapDev, "addCapDev")}))
        return false;
    // Asked before the dialog opens, so the operator gets a warning and not a chooser without
    // devices.
    if (s.captureDeviceCount() <= 0) {
        VTipDlg::warning(target.parent, QStringLiteral("添加采集设备"), QStringLiteral("无可用采集设备"),
                         VFrameDialog::Ok);
        return false;
    }
    // Copied before the dialog, because the group may be gone afterwards; addCapDev takes the
    // guid, not the group.
    const QString groupGuid = target.group->guid();
    const std::optional<VCaptureDeviceChoice> choice = s.captureDialog(target.parent, QStringLiteral("采集卡设备"));
    if (!choice)
        return false;
    VMediaItemBase* item = s.addCapDev(VSafeObjectRegistry::createGuid(), groupGuid, choice->deviceIndex,
                                       choice->option, choice->settings);
    if (!item)
        return false;
    // The chosen name is no argument of addCapDev, so it is applied once the item exists.
    item->rename(choice->name, true);
    return true;
}

bool addNetworkStream(const VMediaAddTarget& target)
{
    auto& s = mediaAddServices();
    if (showsPlaylists(target) || !target.group ||
        !all({connected(s.streamAddressDialog, "streamAddressDialog"),
              connected(s.checkStreamAddress, "checkStreamAddress"),
              connected(s.addNetLiveStream, "addNetLiveStream")}))
        return false;
    const QPointer<VMediaGroup> group(target.group);
    const std::optional<QString> address = s.streamAddressDialog(target.parent, QStringLiteral("网络地址"));
    // The order matters: an empty address never reaches the check, and the group is tested last,
    // after both calls that are given the dialog parent, so nothing runs between that test and its
    // use.
    if (!address || address->isEmpty() || !s.checkStreamAddress(target.parent, *address) || !group)
        return false;
    return s.addNetLiveStream(VSafeObjectRegistry::createGuid(), group, *address) != nullptr;
}

bool addNdiSource(const VMediaAddTarget& target)
{
    auto& s = mediaAddServices();
    if (showsPlaylists(target) || !target.group ||
        !all({connected(s.ndiChooser, "ndiChooser"), connected(s.addNdi, "addNdi")}))
        return false;
    const QPointer<VMediaGroup> group(target.group);
    const std::optional<st_NDIConnectDataStru> source = s.ndiChooser(target.parent, QStringLiteral("添加NDI网络屏幕"));
    // A source without a network name counts as no choice. The group is tested after the chooser
    // has closed.
    if (!source || source->netName.isEmpty() || !group)
        return false;
    return s.addNdi(VSafeObjectRegistry::createGuid(), group, *source) != nullptr;
}

// Needs no target group, unlike the other additions, and returns true on every path, so the result
// does not tell whether a list was added.
bool addPlaylist(QWidget* parent)
{
    auto& s = mediaAddServices();
    if (!all({connected(s.playlistDialog, "playlistDialog"), connected(s.addPlaylist, "addPlaylist"),
              connected(s.setPlaylistTimes, "setPlaylistTimes")}))
        return true;
    const std::optional<VPlaylistAnswer> answer = s.playlistDialog(parent, QStringLiteral("添加播放列表"));
    if (!answer || answer->entryCount <= 0)
        return true;
    VMediaItemBase* playlist = s.addPlaylist(VSafeObjectRegistry::createGuid(), answer->record);
    // With neither flag set the times call is skipped and the new list keeps what addPlaylist gave
    // it.
    if (playlist && (answer->matchingSystemTime || answer->useSamePlayTime))
        s.setPlaylistTimes(playlist, answer->matchingSystemTime, answer->useSamePlayTime);
    return true;
}

// Returns true on every path, including a missing group or hook and a closed dialog.
bool addWebPage(const VMediaAddTarget& target)
{
    auto& s = mediaAddServices();
    if (!target.group ||
        !all({connected(s.browserDialog, "browserDialog"), connected(s.addWebBrowser, "addWebBrowser")}))
        return true;
    const QString groupGuid = target.group->guid();
    QWidget* browser = s.browserDialog(target.parent);
    if (!browser)
        return true;
    // The browser lives on in the item; a group gone meanwhile gets nothing.
    if (VMediaGroup* group = VMediaManager::instance()->findGroup(groupGuid))
        s.addWebBrowser(VSafeObjectRegistry::createGuid(), group, browser);
    else
        browser->deleteLater();
    return true;
}

QString freeTagName(int navigatorEntries)
{
    const VMediaManager* manager = VMediaManager::instance();
    // Starting at 5, it tries 标签5, then 标签6, and so on to 标签99. Lower numbers are not tried even
    // if free, and a start of 100 or more skips the loop and gives the empty name.
    for (int n = navigatorEntries; n <= kLastTagNumber; ++n) {
        const QString name = tr("标签") + QString::number(n);
        if (!manager->hasGroupNamed(name))
            return name;
    }
    return {};
}

VMediaGroup* addTagGroup(int navigatorEntries)
{
    const QString name = freeTagName(navigatorEntries);
    if (name.isEmpty())
        return nullptr;
    auto* group =
        CmdImpl::Media::AddGroup::run(name, VSafeObjectRegistry::createGuid(), kTagGroup, nullptr, -1, false, true);
    // The mask is applied after creation, so the group must come back from the command first. Play
    // lists, for example, are kept out because 0x400 & 0xFCFAFF is 0.
    if (group)
        group->setAcceptedMediaTypes(kTagGroupKinds);
    return group;
}

// True is returned only after a size was chosen and sent. A missing hook, switching off and Cancel
// all leave the toggle unchecked.
bool autoOptimizeToggled(QWidget* parent, bool checked)
{
    const auto& command = mediaAddServices().setImageAutoOptimize;
    if (!connected(command, "setImageAutoOptimize"))
        return false;
    if (!checked) {
        // Switching off asks nothing; the command still needs a size, so the default goes with it.
        command(false, kDefaultOptimizeSize.width(), kDefaultOptimizeSize.height());
        return false;
    }
    const std::optional<QSize> size = askOptimizeSize(parent);
    if (!size)
        return false;
    command(true, size->width(), size->height());
    return true;
}

void optimizeAll(QWidget* parent)
{
    const auto& command = mediaAddServices().optimizeAllImage;
    if (!connected(command, "optimizeAllImage"))
        return;
    // Cancel gives no size, and then no command is issued.
    if (const std::optional<QSize> size = askOptimizeSize(parent))
        command(size->width(), size->height());
}

void cancelOptimize()
{
    const auto& command = mediaAddServices().cancelImageOptimize;
    if (connected(command, "cancelImageOptimize"))
        command();
}

}  // namespace MediaAdd

// ---- the panel's operations
// --------------------------------------------------

VMediaAddTarget VMediaLibWidget::addTarget() const
{
    // The two groups differ: shown is the one whose content the view lists, group is the current
    // node if that is a group. The const_cast is needed because this const method hands out the
    // panel as the dialogs' parent.
    const VMediaContainerBase* view = viewContainer(m_viewMode);
    return VMediaAddTarget{const_cast<VMediaLibWidget*>(this), view ? view->currentGroup() : nullptr, targetGroup()};
}

VMediaGroup* VMediaLibWidget::targetGroup() const
{
    const VMediaContainerBase* view = viewContainer(m_viewMode);
    VMediaListNodeItem* node = view ? view->currentNode() : nullptr;
    // The kind must be tested before the static_cast, which checks nothing itself; a current node
    // that is an item gives null.
    if (!node || node->nodeKind() != VMediaListNodeItem::GroupNode)
        return nullptr;
    return static_cast<VMediaGroup*>(node);
}

bool VMediaLibWidget::showsPlaylists() const
{
    const VMediaContainerBase* view = viewContainer(m_viewMode);
    return view && view->currentGroup() && view->currentGroup()->type() == kPlaylistsGroup;
}

bool VMediaLibWidget::addFilesDialog()
{
    return MediaAdd::addFiles(addTarget(), localFilesFilter());
}
bool VMediaLibWidget::addOfficeFiles()
{
    return MediaAdd::addFiles(addTarget(), officeFilesFilter());
}
bool VMediaLibWidget::addSubtitle()
{
    return MediaAdd::addSubtitle(addTarget());
}
bool VMediaLibWidget::addScreenCapture()
{
    return MediaAdd::addScreenCapture(addTarget());
}
bool VMediaLibWidget::addCaptureDevice()
{
    return MediaAdd::addCaptureDevice(addTarget());
}
bool VMediaLibWidget::addNetworkStream()
{
    return MediaAdd::addNetworkStream(addTarget());
}
bool VMediaLibWidget::addNdiSource()
{
    return MediaAdd::addNdiSource(addTarget());
}
bool VMediaLibWidget::addPlaylist()
{
    return MediaAdd::addPlaylist(this);
}
bool VMediaLibWidget::addWebPage()
{
    return MediaAdd::addWebPage(addTarget());
}

bool VMediaLibWidget::addTagGroup()
{
    // Without a navigator the count is 0 and the search starts at 标签0; with four entries it starts
    // at 标签4.
    const int entries = m_groupNavi ? m_groupNavi->listWidget()->count() : 0;
    return MediaAdd::addTagGroup(entries) != nullptr;
}

QString VMediaLibWidget::localFilesFilter()
{
    return MediaAdd::localFilesFilter();
}
QString VMediaLibWidget::officeFilesFilter()
{
    return MediaAdd::officeFilesFilter();
}

// ---- the picture-optimisation bar
// --------------------------------------------

void VMediaLibWidget::setupPicOptBar()
{
    if (m_picDealBtn)
        m_picDealBtn->setToolTip(QStringLiteral("优化图片"));
    if (m_picCancelBtn)
        m_picCancelBtn->setToolTip(QStringLiteral("取消优化"));
    if (m_picStateBtn) {
        m_picStateBtn->setToolTip(QStringLiteral("自动优化"));
        m_picStateBtn->setCheckable(true);
        // The toggle starts from the stored setting; setting it here sends no optimisation command
        // by itself.
        m_picStateBtn->setChecked(VConfiger::instance()->getBool(QStringLiteral("ImageOptimize")));
    }
}

void VMediaLibWidget::onPicOptStateClicked()
{
    // The button has already flipped when its click is handled, so isChecked() is the wanted
    // state. The result is written back to undo the flip after a cancelled dialog; setChecked()
    // does not emit clicked().
    if (m_picStateBtn)
        m_picStateBtn->setChecked(MediaAdd::autoOptimizeToggled(this, m_picStateBtn->isChecked()));
}

void VMediaLibWidget::onPicOptOKClicked()
{
    MediaAdd::optimizeAll(this);
}
void VMediaLibWidget::onPicOptCancelClicked()
{
    MediaAdd::cancelOptimize();
}
