/*
 * Runs page turns and document settings on an office item as commands that a peer can replay. The
 * constructors taking an item pack the arguments and those taking a pack read them back, so both
 * must agree on the argument positions. Either way argument 0 is registered as the required target
 * behind m_item, which redo then uses without a null check. The operation note is worded from the
 * command's fields and the item's present state. Office items reach the page commands through
 * callbacks set at installation, and registration lets a received pack become a command again.
 */
#include "commands/officecommands.h"

#include "commands/operationnotes.h"
#include "media/office/excelmediaitem.h"
#include "media/office/officemedia.h"
#include "media/office/powerpointmediaitem.h"

namespace CmdImpl::Media {

// ---- page turns -------------------------------------------------------------------

OfficePrevNext::OfficePrevNext(VOfficeMedia* item, bool previous) : m_item(item), m_previous(previous)
{
    // The cast has the item packed under its media base type. It must stay first, since the target
    // registration below names argument 0.
    VDataPack::packArgs(m_arguments, static_cast<VMediaItemBase*>(item), previous);
    addRequiredTarget(m_item, 0);
}

OfficePrevNext::OfficePrevNext(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<1>(m_arguments, m_previous);
    // m_item is still null here and is filled from argument 0 before the command runs.
    addRequiredTarget(m_item, 0);
}

void OfficePrevNext::redo()
{
    if (m_previous)
        m_item->previousPage();
    else
        m_item->nextPage();
}

OfficeChanagePage::OfficeChanagePage(VOfficeMedia* item, int page) : m_item(item), m_page(page)
{
    VDataPack::packArgs(m_arguments, static_cast<VMediaItemBase*>(item), page);
    addRequiredTarget(m_item, 0);
}

OfficeChanagePage::OfficeChanagePage(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<1>(m_arguments, m_page);
    addRequiredTarget(m_item, 0);
}

void OfficeChanagePage::redo()
{
    m_item->setPage(m_page);
}

// ---- settings ---------------------------------------------------------------------

WordSetting::WordSetting(VOfficeMedia* item, bool autoPlay, int intervalMs)
    : m_item(item), m_autoPlay(autoPlay), m_interval(intervalMs)
{
    VDataPack::packArgs(m_arguments, static_cast<VMediaItemBase*>(item), autoPlay, intervalMs);
    addRequiredTarget(m_item, 0);
}

WordSetting::WordSetting(VDataPack pack) : VCommand(std::move(pack))
{
    VDataPack::unpackArg<1>(m_arguments, m_autoPlay);
    VDataPack::unpackArg<2>(m_arguments, m_interval);
    addRequiredTarget(m_item, 0);
}

void WordSetting::redo()
{
    m_item->setAutoPlay(m_autoPlay, m_interval);
}

PptSetting::PptSetting(VOfficeMedia* item, bool autoPlay, int intervalMs, bool imageMode)
    : WordSetting(item, autoPlay, intervalMs), m_imageMode(imageMode ? 1 : 0)
{
    // The base constructor has already written arguments 0 to 2, so the mode goes in at 3, as the
    // 1 or 0 the layout allows.
    PackArgs::writeAt(m_arguments, 3, m_imageMode);
}

PptSetting::PptSetting(VDataPack pack) : WordSetting(std::move(pack))
{
    VDataPack::unpackArg<3>(m_arguments, m_imageMode);
}

void PptSetting::redo()
{
    m_item->setAutoPlay(m_autoPlay, m_interval);
    // Cleared first, so that an item that is no presentation leaves no mode change for the note.
    // The comparison below must precede setImageMode, as afterwards the old mode is gone.
    m_modeChanged = false;
    if (auto* presentation = dynamic_cast<VPowerPointMediaItem*>(m_item)) {
        m_modeChanged = presentation->isImageMode() != (m_imageMode != 0);
        presentation->setImageMode(m_imageMode != 0);
    }
    else
        qCWarning(lcCmdImpl) << "presentation settings for" << m_item->guid() << "which is no presentation;"
                             << "only its auto play was taken";
}

ExcelSetting::ExcelSetting(VOfficeMedia* item, bool autoPlay, int intervalMs, const st_ExcelClipStru& clip)
    : WordSetting(item, autoPlay, intervalMs), m_clip(clip)
{
    // Argument 3 holds the index of the clip child, not the clip itself. The count is taken before
    // the append: with no children yet it is 0, the place the new child then gets. Swapping the
    // two lines would store an index one too high.
    m_arguments.setAttribute(PackArgs::key(3), m_arguments.childCount());
    m_arguments.appendChild(packClipSettings(clip));
}

ExcelSetting::ExcelSetting(VDataPack pack) : WordSetting(std::move(pack))
{
    const VDataPack clip = PackArgs::childFor(m_arguments, m_arguments.attribute(PackArgs::key(3)));
    // Without a valid child m_clip stays as default constructed.
    if (clip.isValid())
        unpackClipSettings(clip, m_clip);
}

void ExcelSetting::redo()
{
    if (auto* workbook = dynamic_cast<VExcelMediaItem*>(m_item))
        workbook->setClipSettings(m_clip);
    else
        qCWarning(lcCmdImpl) << "workbook settings for" << m_item->guid() << "which is no workbook;"
                             << "only its auto play was taken";
    m_item->setAutoPlay(m_autoPlay, m_interval);
}

// ---- the operation log's lines -----------------------------------------------------

namespace {

QString autoPlayText(bool on, int intervalMs)
{
    // Integer division gives whole seconds: 10000 ms reads as 10, 2500 ms as 2.
    return on ? noteText("自动翻页，每%1秒").arg(intervalMs / 1000) : noteText("手动翻页");
}

}  // namespace

VCMD::VOperationNote OfficePrevNext::operationNote() const
{
    // Auto play turns the host's pages by itself: no act of anyone's.
    if (isHostOnly() || !m_item)
        return {};
    return note(NoteMedia, m_previous ? noteText("上一页：%1（第%2页）").arg(mediaText(m_item)).arg(m_item->currentPage() + 1)
                                      : noteText("下一页：%1（第%2页）").arg(mediaText(m_item)).arg(m_item->currentPage() + 1));
}

VCMD::VOperationNote OfficeChanagePage::operationNote() const
{
    if (!m_item)
        return {};
    // Takes the page from the item rather than m_page, because the item keeps a request within its
    // pages. Pages count from 0, so 4 is logged as 5.
    return note(NoteMedia, noteText("翻到第%1页：%2").arg(m_item->currentPage() + 1).arg(mediaText(m_item)));
}

VCMD::VOperationNote WordSetting::operationNote() const
{
    if (!m_item)
        return {};
    return note(NoteMedia, noteText("文档设置：%1（%2）").arg(mediaText(m_item), autoPlayText(m_autoPlay, m_interval)));
}

VCMD::VOperationNote PptSetting::operationNote() const
{
    if (!m_item)
        return {};
    // A mode change takes the whole line, leaving auto play unmentioned; with the mode unchanged
    // the base class words the note.
    if (m_modeChanged)
        return note(NoteMedia, m_imageMode ? noteText("演示文稿改为图片模式：%1").arg(mediaText(m_item))
                                           : noteText("演示文稿改为动画模式：%1").arg(mediaText(m_item)));
    return WordSetting::operationNote();
}

VCMD::VOperationNote ExcelSetting::operationNote() const
{
    if (!m_item)
        return {};
    return note(NoteMedia, noteText("表格页面设置：%1（%2）").arg(mediaText(m_item), autoPlayText(m_autoPlay, m_interval)));
}

void installOfficeCommands()
{
    VOfficeMediaServices& services = officeMediaServices();
    services.runPrevNext = [](VOfficeMedia* item, bool previous, bool hostOnly) {
        // The host-only choice is made when the command is run and is not packed; such a page turn
        // also gets no note.
        auto command = std::make_shared<OfficePrevNext>(item, previous);
        if (hostOnly)
            VCMD::runHostOnlyCommand(command);
        else
            VCMD::runCommand(command);
    };
    services.runChangePage = [](VOfficeMedia* item, int page) {
        VCMD::runCommand(std::make_shared<OfficeChanagePage>(item, page));
    };
}

// The factories by which the commands of this area are rebuilt when a peer
// sends them.
void registerOfficeCommands()
{
    registerCommand<OfficePrevNext>();
    registerCommand<OfficeChanagePage>();
    registerCommand<WordSetting>();
    registerCommand<PptSetting>();
    registerCommand<ExcelSetting>();
}

}  // namespace CmdImpl::Media
