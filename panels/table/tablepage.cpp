// The table as the rest of the program meets the editor: the table item's
// renderer, and the editor page the library's entry opens. The page edits a
// copy of the item's table; after Ok the table setting command hands the
// edited table to the item (and to every LAN peer); Cancel applies nothing.
#include "commands/tablecommands.h"
#include "core/commandmanager.h"
#include "core/safeobject.h"
#include "media/table/tablemediaitem.h"
#include "panels/medialib/kindpages.h"
#include "panels/table/tableform.h"
#include "panels/panelsinstall.h"
#include "panels/table/tablepage.h"
#include "ui/framedialog.h"

namespace {

bool runTablePage(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame)
{
    auto* table = dynamic_cast<VTableMediaItem*>(item);
    if (!table)
        return false;
    const QString guid = table->guid();
    auto* page = new VTableForm(table->tableData());
    page->resize(frame.size.isEmpty() ? QSize(1000, 600) : frame.size);
    const QMargins margins = frame.contentMargins.left() < 0 ? QMargins(20, 26, 20, 26) : frame.contentMargins;
    VFrameDialog dialog(frame.title, page, parent, frame.buttons, frame.defaultButton,
                        frame.resizeBorder < 0 ? 0 : frame.resizeBorder, frame.showMaximize, margins);
    if (dialog.exec(parent) != VFrameDialog::Ok)
        return false;
    // The item may have gone (removed here or by a LAN peer) while the page was open.
    if (VSafeObjectRegistry::instance().findAs<VTableMediaItem>(guid) != table)
        return false;
    VCMD::runCommand(std::make_shared<CmdImpl::Media::TableSetting>(table, page->saveData()));
    return true;
}

}  // namespace

void installTableServices()
{
    tableMediaServices().renderTable = renderTableImage;
}

void registerTablePage()
{
    VPageFrame frame = pageFrame(QStringLiteral("表格"), VFrameDialog::Ok | VFrameDialog::Cancel, VFrameDialog::Ok);
    frame.resizeBorder = 0;
    frame.contentMargins = QMargins(20, 26, 20, 26);
    frame.size = QSize(1000, 600);
    registerKindPage({VTableMediaItem::kMediaType, E_KindPage::Settings, "tablePage", frame, runTablePage,
                      E_KindPageMenu::Edit});
}

