// The start of a production: the region fitted to the files, the parameters
// filled from the controls, the checks that refuse a start, and the run of
// the production dialog.
#include "panels/videoproduction/makevideopage.h"

#include "core/safeobject.h"
#include "media/subtitlemediaitem.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/renderrect.h"
#include "panels/videoproduction/producevideodlg.h"
#include "ui/framedialog.h"
#include "renderedit/rendereditwidget.h"
#include "ui/smallcontrols.h"
#include "ui/tipdlg.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTime>
#include <QTimeEdit>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kAudioKind = 0x2;
// Kinds the engine renders without a clock of their own: such a program is
// encoded offline, faster than real time.
constexpr int kOfflineKinds = 0x1 | 0x2 | 0x4 | 0x10 | 0x400 | 0x80000 | 0x100000;
// Kinds that show one still picture.
constexpr int kStillKinds = 0x4 | 0x10 | 0x80000 | 0x100000;

// A null media pointer, or one of another class, makes the cast yield null, so such an item counts
// as not scrolling.
bool isScrollingSubtitle(const VProgramFileItemBase* item)
{
    const auto* subtitle = dynamic_cast<const VSubtitleMediaItem*>(item->media());
    return subtitle && subtitle->isScrolling();
}

// Every item is of one of the kinds and none is a scrolling subtitle.
bool allOfKinds(const QList<VProgramFileItemBase*>& items, int kinds)
{
    // An item fails if its type has a bit outside the mask or is 0. With kStillKinds, 0x4 passes,
    // while 0x2 and 0x6 fail because bit 0x2 remains after masking. An empty list gives true, so a
    // program without files matches whatever the mask is.
    return std::all_of(items.begin(), items.end(), [kinds](const VProgramFileItemBase* item) {
        return (item->mediaType() & ~kinds) == 0 && item->mediaType() != 0 && !isScrollingSubtitle(item);
    });
}

// The index comes straight from a combo box, which reports -1 when nothing is selected; that and
// an index past the end both give the fallback.
template <class T>
T valueAt(const QVector<T>& values, int index, T fallback)
{
    return index >= 0 && index < values.size() ? values.at(index) : fallback;
}

}  // namespace

// The region is fitted before the checks because they test which items overlap it. A refused start
// returns before saveSettings(), so the record is stored only for a start that goes on to the
// dialog.
void VMakeVideoPage::onBeginRecord()
{
    // The dialog's exec() runs a nested event loop, so this slot can be entered again while a
    // production is open; the pointer blocks a second one.
    if (m_runningDialog)
        return;
    if (m_ui.cmb_RecordRegion->currentIndex() == 0)
        fitRegionToFiles();
    if (!checkBeforeStart())
        return;
    saveSettings();
    runProduction();
}

void VMakeVideoPage::fitRegionToFiles()
{
    VProgramItem* program = VProgramManager::instance()->currentProgram();
    VRenderRectBase* region = m_regionRect;
    if (!program || !region)
        return;
    // The bounds start inverted, so the first corner replaces all four of them.
    double left = std::numeric_limits<double>::max(), top = left;
    double right = std::numeric_limits<double>::lowest(), bottom = right;
    bool any = false;
    for (VProgramFileItemBase* item : program->fileItems(-1)) {
        VRenderRectBase* rect = item->renderRect();
        if (!rect)
            continue;
        // All four corners are compared because a rotated quad can have its extremes at any of
        // them. Files spanning (0,0)-(1920,1080) and (1800,-100)-(2400,500) give left 0, top -100,
        // right 2400, bottom 1080, hence a region of 2400 by 1180.
        const PointRect& q = rect->destRect();
        for (const auto& [x, y] : {std::pair{q.ltx, q.lty}, {q.rtx, q.rty}, {q.lbx, q.lby}, {q.rbx, q.rby}}) {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        any = true;
    }
    // Without a single rect the bounds are still inverted extremes, so the region must stay as it
    // was.
    if (!any)
        return;
    region->destRect() = PointRect::fromOrigin(QPointF(left, top), 0, float(right - left), float(bottom - top));
    region->applyToEngine(true);
}

// Writes into the shared record that the dialog later receives, and does so before any check, so a
// refused start has changed it too. Fields whose source is absent keep their former value, such as
// the duration when the program has no files.
void VMakeVideoPage::buildParams()
{
    VideoProduceParams& p = *m_params;
    VProgramItem* program = VProgramManager::instance()->currentProgram();
    const QList<VProgramFileItemBase*> items = program ? program->fileItems(-1) : QList<VProgramFileItemBase*>();
    const bool customSize = m_ui.cmb_videoSize->currentIndex() >= kCustomSizeIndex;
    p.size = customSize ? QStringLiteral("%1*%2").arg(m_ui.lineEdit_SizeW->text().trimmed(),
                                                      m_ui.lineEdit_SizeH->text().trimmed())
                        : m_ui.cmb_videoSize->currentText();
    p.regionRect = m_regionRect;

    switch (m_ui.cmb_VideoLength->currentIndex()) {
        case 0:
            // The longest file sets the length: files of 5000 and 12000 ms give 12000.
            if (!items.isEmpty()) {
                qint64 longest = 0;
                for (const VProgramFileItemBase* item : items)
                    longest = std::max(longest, playLength(item));
                p.duration = longest;
            }
            break;
        case 1:
            // The row's data is the length in ms; with no row selected the invalid variant
            // converts to 0.
            p.duration = m_ui.cmb_LengthFile->currentData().toLongLong();
            break;
        case 2:
            // The editor's time of day is read as a span since midnight, so 00:01:30 becomes 90000
            // ms.
            p.duration = QTime(0, 0).msecsTo(m_ui.timeEdit_Lenth->time());
            break;
        default:
            break;
    }

    // The two fixed choices are recognised by their translated text, so the rows must be filled
    // with the same strings.
    const QString audio = m_ui.cmb_AudioChoose->currentText();
    if (audio == tr("无")) {
        p.audioSource = nullptr;
    } else if (audio == tr("自动")) {
        if (program) {
            p.audioSource = nullptr;
            // The first item with its sound enabled wins; if none has, the source stays null.
            for (VProgramFileItemBase* item : program->fileItems(kAudioSourceKinds)) {
                if (item->isAudioEnabled()) {
                    p.audioSource = item->engineMedia();
                    break;
                }
            }
        }
    } else {
        // m_audioGuids runs parallel to the combo rows, so the row index finds the guid, and the
        // registry lookup yields null once that item is gone.
        const int index = m_ui.cmb_AudioChoose->currentIndex();
        auto* item = index >= 0 && index < m_audioGuids.size()
                         ? VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(m_audioGuids.at(index))
                         : nullptr;
        if (item)
            p.audioSource = item->engineMedia();
    }

    p.frameRate = valueAt(m_frameRates, m_ui.cmb_VideoFPS->currentIndex(), 25.0);
    p.videoKbps = valueAt(m_videoKbps, m_ui.cmb_VideoRate->currentIndex(), 4000);
    p.sampleRate = valueAt(m_sampleRates, m_ui.cmb_AudioSample->currentIndex(), 48000);
    p.audioKbps = valueAt(m_audioKbps, m_ui.cmb_AudioRate->currentIndex(), 128);

    if (program)
        p.encodeType = allOfKinds(items, kOfflineKinds) ? 1 : 0;
    switch (m_ui.cmb_RecordType->currentIndex()) {
        case 1:
            p.picture = 0;
            break;
        case 2:
            p.picture = 1;
            break;
        default:
            // Any other choice decides by content: a picture if all items are still kinds,
            // otherwise a video.
            if (program)
                p.picture = allOfKinds(items, kStillKinds) ? 1 : 0;
            break;
    }
    const QString name = m_ui.lineEdit_Name->text().trimmed();
    // The extension depends on p.picture, so the path has to be built after the switch above.
    p.outputPath = QDir(m_ui.lineEdit_path->text()).filePath(name + (p.picture ? ".jpg" : ".mp4"));
}

bool VMakeVideoPage::hasRecordableObjects() const
{
    VRenderRectBase* region = m_regionRect;
    if (!region)
        return false;
    // The rects to test come from the surface the region lies on, so a region without such a
    // surface counts as having nothing to record.
    const auto* surface = dynamic_cast<VRenderEditWidget*>(region->mapper());
    if (!surface)
        return false;
    PointRect quad = region->destRect();
    quad.adjust(1, 1, 1, 1);
    for (VRenderRectBase* rect : surface->renderRects()) {
        const auto* item = dynamic_cast<VProgramFileItemBase*>(rect->owner());
        // Rects whose owner is not a file item are skipped, and so are pure audio items, which
        // have nothing to show in the region.
        if (item && item->mediaType() != kAudioKind && rect->destRect().intersects(quad))
            return true;
    }
    return false;
}

QWidget* VMakeVideoPage::messageParent() const
{
    return window();
}

bool VMakeVideoPage::checkBeforeStart()
{
    // The parameters come first because the disk-space and overwrite checks below read them.
    buildParams();
    const QString title = tr("合成");
    auto refuse = [&](const QString& text, int button) {
        VTipDlg::critical(messageParent(), title, text, button);
        return false;
    };
    if (!hasRecordableObjects())
        return refuse(tr("合成区域内没有可录制对象"), VTipDlg::Yes);
    if (m_ui.cmb_VideoLength->currentIndex() == 1) {
        const int index = m_ui.cmb_LengthFile->currentIndex();
        const bool found = index >= 0 && index < m_lengthFileGuids.size() &&
                           VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(m_lengthFileGuids.at(index));
        if (!found)
            return refuse(tr("未获取到合成时长，对象不存在"), VTipDlg::Yes);
    }
    const int audio = m_ui.cmb_AudioChoose->currentIndex();
    // Rows 0 and 1 are not tied to a file, so the lookup applies from row 2 on.
    if (m_audioGuids.size() >= 3 && audio >= 2 &&
        !(audio < m_audioGuids.size() &&
          VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(m_audioGuids.at(audio))))
        return refuse(tr("未获取到音频，对象不存在"), VTipDlg::Yes);
    if (m_ui.lineEdit_Name->text().trimmed().isEmpty()) {
        // The default name is put back after the message, but this start still ends; the operator
        // has to press the button again.
        refuse(tr("合成名不能为空"), VTipDlg::Yes);
        m_ui.lineEdit_Name->setText(tr("合成"));
        return false;
    }
    const QString folder = m_ui.lineEdit_path->text();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return refuse(tr("路径不存在，请重新选择存储路径"), VTipDlg::Close);
    // About a fifth more than the stream rates give, for the container.
    const qint64 seconds = m_params->duration / 1000;
    const auto need = qint64(double(seconds * (m_params->audioKbps + m_params->videoKbps)) * 1.2 * 1024);
    const qint64 free = freeSpaceProbe() ? freeSpaceProbe()(folder) : -1;
    // An unset probe or an unknown amount arrives as a negative number and refuses the start, just
    // like a full disk.
    if (free < 0 || free < need)
        return refuse(tr("磁盘空间不足，请重新选择存储路径"), VTipDlg::Close);
    // Asked last, once nothing else can refuse, and only if the file exists; any answer but Yes
    // cancels the start.
    if (QFileInfo::exists(m_params->outputPath) &&
        VTipDlg::question(messageParent(), title, tr("文件已存在,是否覆盖？"), VTipDlg::Yes | VTipDlg::No) !=
            VTipDlg::Yes)
        return false;
    return true;
}

void VMakeVideoPage::runProduction()
{
    auto* page = new VProduceVideoDlg(m_params);
    VFrameDialog frame(tr("合成"), page, VFrameDialog::Ok | VFrameDialog::Cancel, parentWidget(), false);
    if (QAbstractButton* ok = frame.button(VFrameDialog::Ok)) {
        ok->setText(tr("打开存储路径"));
        ok->setFixedWidth(100);
    }
    frame.setButtonsVisible(VFrameDialog::Cancel);
    // The pointer refers to a local object, so it is set only around exec() and must be cleared
    // before the frame goes out of scope, or later starts would be blocked by a dangling pointer.
    m_runningDialog = &frame;
    frame.setContentData(nullptr);
    frame.exec();
    m_runningDialog = nullptr;
}
