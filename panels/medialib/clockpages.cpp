// The analogue clock's settings page as the library's entries open it: the
// page runs in its frame and, on Ok, the analogue clock setting command hands
// the edited settings to the item (and to every LAN peer).
#include "commands/clockcommands.h"
#include "core/globalinitializer.h"
#include "dialogs/analogclockwidget.h"
#include "media/simulateclockmediaitem.h"
#include "panels/medialib/mediapageservices.h"
#include "ui/framedialog.h"

namespace {

bool runAnalogClockPage(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame)
{
    auto* clock = dynamic_cast<VSimulateClockMediaItem*>(item);
    if (!clock)
        return false;
    const st_SimulateClockMediaStru::_SimulateClockInfo current = clock->clockInfo();
    auto* page = new VClockWidget(&current, nullptr);
    VFrameDialog dialog(frame.title, page, frame.buttons, parent);
    if (frame.defaultButton)
        dialog.setDefaultButton(frame.defaultButton, true);
    if (dialog.exec() != VFrameDialog::Ok)
        return false;
    const st_SimulateClockMediaStru::_SimulateClockInfo edited = page->clockInfo();
    VCMD::runCommand(std::make_shared<CmdImpl::Media::SimClockSetting>(clock, edited));
    return true;
}

void installClockPages()
{
    mediaPageServices().analogClockPage = runAnalogClockPage;
}

const bool g_clockPagesInstalled [[maybe_unused]] = [] {
    VGlobalInitializer::instance()->appendInit(installClockPages);
    return true;
}();

}  // namespace
