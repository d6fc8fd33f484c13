/*
 * Keeps an office item's start page, shown page and frame title in step with its document. A page
 * report enters through setCurrentPage, which stores the page, rewrites the title and posts a
 * notice; applyStartPage either turns the document through setStartPage or follows the page it
 * already shows. Changes of the start page and of its switch spread through notifyChanged to the
 * items of the same program that share the engine media. Pages count from 1 here but from 0 in the
 * document's currentPage and in the page command, so 1 is added or taken off there.
 */
#include "model/programofficeitem.h"

#include "core/configer.h"
#include "core/registrations/fixedids.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programitem.h"
#include "model/renderrect.h"

#include <QDebug>

namespace {

const QString kOutputCanvas = QStringLiteral("OutputCanvas");

}  // namespace

VProgramOfficeFileItem::VProgramOfficeFileItem(const QString& guid, VMediaItemBase* media, VProgramItem* program,
                                               VExpiredObjContainer* container)
    : VProgramSingleFileItem(guid, media, program, container)
{
}

VOfficeMedia* VProgramOfficeFileItem::officeMedia() const
{
    return dynamic_cast<VOfficeMedia*>(media());
}

QList<VProgramOfficeFileItem*> VProgramOfficeFileItem::siblings() const
{
    QList<VProgramOfficeFileItem*> found;
    VProgramItem* own = program();
    // Without this check, an item that has no engine media would match every other office item
    // without one, because null equals null.
    if (!own || !m_engineMedia)
        return found;
    for (VProgramFileItemBase* item : own->fileItems(MediaType::OfficeKinds)) {
        auto* office = dynamic_cast<VProgramOfficeFileItem*>(item);
        if (office && office != this && office->engineMedia() == m_engineMedia)
            found.append(office);
    }
    return found;
}

void VProgramOfficeFileItem::notifyChanged(int mask)
{
    if (!notifyEnabled())
        return;
    // Office items that show one document in one program keep one start page,
    // whatever their clone groups.
    if (mask & kStartPageChanged) {
        // The recursion ends because the value is stored before the notice and equal items are
        // skipped. With A, B and C on page 1 and A set to 5, A updates B, B updates C, and C finds
        // nothing left to change.
        for (VProgramOfficeFileItem* other : siblings()) {
            if (other->record().startPage != record().startPage) {
                other->fileInfo().startPage = record().startPage;
                other->notifyChanged(kStartPageChanged);
            }
        }
    } else if (mask & kSpecifyStartPageChanged) {
        for (VProgramOfficeFileItem* other : siblings()) {
            if (other->record().enableSpecifyStartPage != record().enableSpecifyStartPage) {
                other->fileInfo().enableSpecifyStartPage = record().enableSpecifyStartPage;
                other->notifyChanged(kSpecifyStartPageChanged);
            }
        }
    } else {
        // The base class sees a mask only when it carries neither of the two start-page bits.
        VProgramSingleFileItem::notifyChanged(mask);
    }
}

void VProgramOfficeFileItem::setFileInfo(const st_ProgramFileStru& record, bool applyTimes)
{
    // The page has to be in the record before the notice, since notifyChanged copies it from there
    // to the siblings.
    fileInfo().startPage = record.startPage;
    notifyChanged(kStartPageChanged);
    VProgramSingleFileItem::setFileInfo(record, applyTimes);
}

void VProgramOfficeFileItem::setStartPage(int page, bool viaCommand)
{
    fileInfo().startPage = page;
    if (!viaCommand) {
        notifyChanged(kStartPageChanged);
        return;
    }
    VOfficeMedia* document = officeMedia();
    const auto& changePage = officeMediaServices().runChangePage;
    // The command counts from 0, so start page 3 is sent as 2.
    if (document && changePage)
        changePage(document, page - 1);
    else if (document)
        qWarning() << "VProgramOfficeFileItem: no office page command is connected;" << guid()
                   << "does not turn to page" << page;
    updatePageLabel(page);
}

void VProgramOfficeFileItem::setSpecifyStartPage(bool on)
{
    if (record().enableSpecifyStartPage == on)
        return;
    fileInfo().enableSpecifyStartPage = on;
    notifyChanged(kSpecifyStartPageChanged);
}

void VProgramOfficeFileItem::setCurrentPage(int page)
{
    // m_currentPage starts at 1, so without the label test a first report of page 1 would be
    // dropped and no title would appear.
    if (page == m_currentPage && !m_pageLabel.isEmpty())
        return;
    m_currentPage = page;
    updatePageLabel(page);
    postNotice(kPageShownNotice);
}

void VProgramOfficeFileItem::updatePageLabel(int page)
{
    VOfficeMedia* document = officeMedia();
    VRenderRectBase* rect = renderRect();
    if (!document || !(record().type & MediaType::OfficeKinds) || !rect || !rect->frame())
        return;
    const int count = document->pageCount();
    if (count == 0)
        return;
    const int shown = page == -1 ? document->currentPage() + 1 : page;
    const QString text = QStringLiteral("%1/%2").arg(shown).arg(count);
    // The first text creates the title; later ones find it by its old text, so m_pageLabel must
    // hold exactly what the frame was last given, such as "7/20".
    if (m_pageLabel.isEmpty())
        rect->setFrameTitle(text, kLabelTextColor, kLabelBackColor, 0, 0, true);
    else
        rect->renameFrameTitle(m_pageLabel, text);
    m_pageLabel = text;
}

void VProgramOfficeFileItem::applyStartPage()
{
    if (record().enableSpecifyStartPage) {
        VProgramItem* own = program();
        VCanvasItem* canvas = own ? own->canvas() : nullptr;
        bool turn = false;
        if (canvas && canvas->name() == kOutputCanvas) {
            // A linked copy in the same program already decides the page.
            bool linkedCopy = false;
            const QString clone = cloneId();
            // Unlinked items all carry kNullGuid and would otherwise count as copies of each
            // other.
            if (clone != kNullGuid)
                for (VProgramOfficeFileItem* other : siblings())
                    linkedCopy = linkedCopy || other->cloneId() == clone;
            turn = !linkedCopy && VConfiger::instance()->getBool(QStringLiteral("RealMode"));
        } else {
            // The document shown on the output keeps its page.
            VCanvasItem* output = VCanvasManager::instance()->canvasByName(kOutputCanvas);
            VProgramItem* shown = output ? output->currentProgram() : nullptr;
            bool onOutput = false;
            if (shown && m_engineMedia)
                for (VProgramFileItemBase* item : shown->fileItems(MediaType::OfficeKinds))
                    onOutput = onOutput || (item != this && item->engineMedia() == m_engineMedia);
            turn = !onOutput;
        }
        if (turn) {
            setStartPage(record().startPage, true);
            return;
        }
        // The document is not turned here, but the siblings still take over this start page.
        notifyChanged(kStartPageChanged);
    }
    followDocumentPage();
}

void VProgramOfficeFileItem::followDocumentPage()
{
    VOfficeMedia* document = officeMedia();
    if (!document)
        return;
    const int shown = document->currentPage() + 1;
    if (shown != m_currentPage || m_pageLabel.isEmpty()) {
        m_currentPage = shown;
        updatePageLabel(shown);
        postNotice(kPageShownNotice);
    }
    // Runs for an unchanged page too, so a new page count still reaches the title: "3/10" becomes
    // "3/12".
    updatePageLabel(shown);
}
