// The media library's capture additions: the capture-device list and dialog,
// the network video source dialog, and the commands that add a capture
// device, a network video source or the screen.
#include "commands/captureaddcommands.h"
#include "commands/programfilereplace.h"
#include "core/commandmanager.h"
#include "dialogs/addcapturemediadlg.h"
#include "dialogs/skelnarodlg.h"
#include "media/capturedevices.h"
#include "media/mediagroup.h"
#include "media/devicemediaitem.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/programfileitem.h"
#include "panels/medialib/mediaaddservices.h"
#include "panels/medialib/kindpages.h"
#include "panels/panelsinstall.h"
#include "ui/framedialog.h"

#include <QLineEdit>
#include <QPointer>

namespace {

}  // namespace

void installCaptureAddServices()
{
    VMediaAddServices& s = mediaAddServices();
    s.captureDeviceCount = [] { return refreshCaptureDeviceList(); };
    s.captureDialog = [](QWidget* parent, const QString& title) -> std::optional<VCaptureDeviceChoice> {
        auto* page = new VAddCaptureMediaDlg;
        VFrameDialog frame(title, page, VFrameDialog::Ok | VFrameDialog::Cancel, parent, false);
        if (frame.exec(parent) != VFrameDialog::Ok)
            return std::nullopt;
        VCaptureDialogResult result;
        frame.getContentData(&result);
        VCaptureDeviceChoice choice;
        choice.name = result.name;
        choice.deviceName = result.deviceName;
        choice.deviceIndex = result.deviceIndex;
        choice.option = result.option;
        choice.settings = result.selection;
        return choice;
    };
    s.addCapDev = [](const QString& guid, const QString& groupGuid, int deviceIndex, const QString& option,
                     const QString& settings) -> VMediaItemBase* {
        const Any made = VCMD::runCommand(
            std::make_shared<CmdImpl::Media::AddCapDev>(guid, groupGuid, deviceIndex, option, settings));
        return made.type() == typeid(void*) ? static_cast<VMediaItemBase*>(made.cast<void*>()) : nullptr;
    };
    s.ndiChooser = [](QWidget* parent, const QString& title) -> std::optional<st_NDIConnectDataStru> {
        auto* page = new SkelnaroDlg;
        VFrameDialog frame(title, page, VFrameDialog::Ok | VFrameDialog::Cancel, parent);
        if (frame.exec(parent) != VFrameDialog::Ok)
            return std::nullopt;
        st_NDIConnectDataStru source;
        frame.getContentData(&source);
        return source;
    };
    s.addNdi = [](const QString& guid, VMediaGroup* group, const st_NDIConnectDataStru& source) -> VMediaItemBase* {
        const Any made = VCMD::runCommand(std::make_shared<CmdImpl::Media::AddNDI>(guid, group, source));
        if (made.type() != typeid(bool) || !made.cast<bool>())
            return nullptr;
        return VMediaManager::instance()->getMediaItem(guid);
    };
    s.addScreenShots = [](const QString& guid, VMediaGroup* group, const QString& source) -> VMediaItemBase* {
        const Any made = VCMD::runCommand(std::make_shared<CmdImpl::Media::AddScreenShots>(guid, group, source));
        return made.type() == typeid(VMediaItemBase*) ? made.cast<VMediaItemBase*>() : nullptr;
    };
}

void registerCapturePage()
{
    // A capture item's settings: the dialog restores its selection; on Ok the
    // item takes the new source text, and every program file item showing it
    // opens the device again.
    const auto runCaptureDevicePage = [](QWidget* parent, VMediaItemBase* item, const VPageFrame& framing) {
        QPointer<VDeviceMediaItem> device = dynamic_cast<VDeviceMediaItem*>(item);
        if (!device)
            return false;
        refreshCaptureDeviceList();
        auto* page = new VAddCaptureMediaDlg;
        VFrameDialog frame(framing.title, page, framing.buttons, parent, false);
        VCaptureDialogSetup setup{1, device->deviceIndex(), device->formatText()};
        frame.setContentData(&setup);
        // Restoring the device puts its name in the name field; the item keeps the name it has.
        page->editName()->setText(device->name());
        if (frame.exec(parent) != VFrameDialog::Ok || !device)
            return false;
        VCaptureDialogResult result;
        frame.getContentData(&result);
        device->setDevice(result.deviceIndex, result.option);
        device->setFormatText(result.selection);
        device->rename(result.name, true);
        for (VCoreMediaUser* user : device->allUsers())
            if (auto* fileItem = dynamic_cast<VProgramFileItemBase*>(user))
                VCMD::runCommand(std::make_shared<CmdImpl::ProgramFile::DeviceRefreshCore>(fileItem->guid()));
        return true;
    };
    registerKindPage({MediaType::CaptureCard, E_KindPage::Settings, "captureDevicePage",
                      pageFrame(QStringLiteral("采集卡设备"), VFrameDialog::Ok | VFrameDialog::Cancel),
                      runCaptureDevicePage, E_KindPageMenu::Settings});
}
