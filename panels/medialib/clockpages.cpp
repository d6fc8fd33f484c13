// The settings pages of the clock kinds as the library's entries open them
// (analogue and digital clock, count-down and count-up): the page runs in its
// frame on a copy of the item's settings and, on Ok, the kind's setting
// command hands the edited copy to the item (and to every LAN peer).
#include "commands/clockcommands.h"
#include "dialogs/analogclockwidget.h"
#include "dialogs/clocksettingdlg.h"
#include "dialogs/timersettingpages.h"
#include "media/clockmediaitem.h"
#include "media/countdownmediaitem.h"
#include "media/simulateclockmediaitem.h"
#include "panels/medialib/kindpages.h"
#include "panels/panelsinstall.h"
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

// Runs the page in the frame on the record; true on Ok, with the record read back.
bool runOnRecord(QWidget* parent, VDialogContentBase* page, const VPageFrame& frame, void* record)
{
    VFrameDialog dialog(frame.title, page, frame.buttons, parent);
    if (frame.defaultButton)
        dialog.setDefaultButton(frame.defaultButton, true);
    dialog.setContentData(record);
    if (dialog.exec() != VFrameDialog::Ok)
        return false;
    dialog.getContentData(record);
    return true;
}

bool runDigitalClockPage(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame)
{
    auto* clock = dynamic_cast<VNumClockMediaItem*>(item);
    if (!clock)
        return false;
    st_ClockMediaStru::_ClockInfo settings = clock->clockInfo();
    if (!runOnRecord(parent, new VClockSettingDlg, frame, &settings))
        return false;
    VCMD::runCommand(std::make_shared<CmdImpl::Media::NumClockSetting>(clock, settings));
    return true;
}

// The count-down's and the count-up's page: the record carries the item's
// name, and the command is told the name before the edit.
bool runTimerPage(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame, bool countDown)
{
    auto* timer = dynamic_cast<VCountDownMediaItem*>(item);
    if (!timer || timer->countsDown() != countDown)
        return false;
    st_CountDownMediaStru::_CountDownInfo settings = timer->countInfo();
    const QString oldName = timer->name();
    settings.name = oldName;
    VDialogContentBase* page = countDown ? static_cast<VDialogContentBase*>(new VCountDownDlg)
                                         : static_cast<VDialogContentBase*>(new VPositiveTime);
    if (!runOnRecord(parent, page, frame, &settings))
        return false;
    VCMD::runCommand(std::make_shared<CmdImpl::Media::TimerSetting>(timer, settings, oldName));
    return true;
}

}  // namespace

void registerClockPages()
{
    constexpr int okCancel = VFrameDialog::Ok | VFrameDialog::Cancel;
    registerKindPage({VSimulateClockMediaItem::kMediaType, E_KindPage::Settings, "analogClockPage",
                      pageFrame(QStringLiteral("模拟时钟"), okCancel, VFrameDialog::Ok), runAnalogClockPage,
                      E_KindPageMenu::Edit});
    registerKindPage({VNumClockMediaItem::kMediaType, E_KindPage::Settings, "digitalClockPage",
                      pageFrame(QStringLiteral("数字时钟"), okCancel), runDigitalClockPage, E_KindPageMenu::Edit});
    registerKindPage({VCountDownMediaItem::kCountDownType, E_KindPage::Settings, "countDownPage",
                      pageFrame(QStringLiteral("倒计时"), okCancel),
                      [](QWidget* parent, VMediaItemBase* item, const VPageFrame& frame) {
                          return runTimerPage(parent, item, frame, true);
                      },
                      E_KindPageMenu::Edit});
    registerKindPage({VCountDownMediaItem::kCountUpType, E_KindPage::Settings, "countUpPage",
                      pageFrame(QStringLiteral("正计时"), okCancel),
                      [](QWidget* parent, VMediaItemBase* item, const VPageFrame& frame) {
                          return runTimerPage(parent, item, frame, false);
                      },
                      E_KindPageMenu::Edit});
}
