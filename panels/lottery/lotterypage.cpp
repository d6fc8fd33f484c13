// The prize draw's settings page as the library's entry opens it: the page
// runs in its frame on a copy of the item's settings (its prize summary,
// counting a running draw); Ok stays open while the name is empty; after Ok
// the setting command hands the edited copy to the item (and to every LAN
// peer). Cancel applies nothing; a reset the operator agreed to on the page
// has already been run and stays.
#include "commands/lotterycommands.h"
#include "core/commandmanager.h"
#include "core/safeobject.h"
#include "media/lottery/lotterymediaitem.h"
#include "panels/lottery/lotterywidget.h"
#include "panels/medialib/kindpages.h"
#include "panels/panelsinstall.h"
#include "ui/framedialog.h"

#include <QPointer>

namespace {

bool runLotteryPage(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame)
{
    auto* lottery = dynamic_cast<VLotteryMediaItem*>(item);
    if (!lottery)
        return false;
    const QString guid = lottery->guid();
    auto* page = new VLotteryWidget(lottery, lottery->prizeSummary(true));
    const QMargins margins = frame.contentMargins.left() < 0 ? QMargins(20, 26, 20, 26) : frame.contentMargins;
    VFrameDialog dialog(frame.title, page, parent, frame.buttons, frame.defaultButton,
                        frame.resizeBorder < 0 ? 10 : frame.resizeBorder, frame.showMaximize, margins);
    const QPointer<VLotteryWidget> content = page;
    dialog.setButtonHandler([content](VFrameDialog::StandardButton code) {
        return code == VFrameDialog::Ok && content && content->checkNameNotEmpty();
    });
    if (dialog.exec(parent) != VFrameDialog::Ok)
        return false;
    // The item may have gone (removed here or by a LAN peer) while the page was open.
    if (VSafeObjectRegistry::instance().findAs<VLotteryMediaItem>(guid) != lottery)
        return false;
    VCMD::runCommand(std::make_shared<CmdImpl::Media::LotterySetting>(lottery, page->settings()));
    return true;
}

}  // namespace

void registerLotteryPage()
{
    VPageFrame frame = pageFrame(QStringLiteral("抽奖"), VFrameDialog::Ok | VFrameDialog::Cancel, VFrameDialog::Ok);
    frame.resizeBorder = 10;
    frame.showMaximize = true;
    frame.contentMargins = QMargins(20, 26, 20, 26);
    registerKindPage({VLotteryMediaItem::kMediaType, E_KindPage::Settings, "lotteryPage", frame, runLotteryPage,
                      E_KindPageMenu::Edit});
}

