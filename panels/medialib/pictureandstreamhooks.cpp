// The library panel's ways to add network streams, to check a missing file
// again and to run the picture optimisation: the commands, the address page,
// the size page and the optimisation's progress page, connected at start-up.

#include "commands/mediaaddcommands.h"
#include "commands/pictureoptimizecommands.h"
#include "core/commandmanager.h"
#include "dialogs/addhttpmediadlg.h"
#include "dialogs/pictureopt.h"
#include "dialogs/pictureprogress.h"
#include "media/httpmediaitem.h"
#include "media/imagemediaitem.h"
#include "media/mediamanager.h"
#include "media/pictureoptimize.h"
#include "panels/medialib/mediaaddservices.h"
#include "panels/medialib/medialistcontainer.h"
#include "panels/medialib/mediapageservices.h"
#include "panels/panelsinstall.h"
#include "ui/framedialog.h"
#include "ui/tipdlg.h"

#include <QApplication>
#include <QDebug>

namespace {

// Builds the command C from the arguments and hands it to the command manager. The result is
// dropped, so a hook that has to return something, such as addNetLiveStream, calls runCommand
// itself.
template <class C, class... Args>
void run(Args&&... args)
{
    VCMD::runCommand(std::make_shared<C>(std::forward<Args>(args)...));
}

}  // namespace

// Fills service tables that are reached by reference. The lambdas capture nothing and look up
// their singletons when they are called, so no window or widget has to outlive them.
void installPictureAndStreamHooks()
{
    using namespace CmdImpl::Media;
    VMediaAddServices& add = mediaAddServices();
    // Closing the page with anything but Ok gives nullopt, so the caller can tell a cancelled page
    // from one confirmed with an empty address.
    add.streamAddressDialog = [](QWidget* parent, const QString& title) -> std::optional<QString> {
        auto* page = new VAddHttpMediaDlg;
        VFrameDialog frame(title, page, VFrameDialog::Ok | VFrameDialog::Cancel, parent);
        if (frame.exec(parent) != VFrameDialog::Ok)
            return std::nullopt;
        QString address;
        page->getParam(&address);
        return address;
    };
    add.checkStreamAddress = [](QWidget* parent, const QString& address) {
        // An empty text from streamUrlProblem means the address is accepted. The reason for a
        // refusal goes to the log, while the user sees the note on the schemes.
        const QString problem = streamUrlProblem(address);
        if (problem.isEmpty())
            return true;
        qInfo() << "stream address refused:" << problem;
        VTipDlg::warning(parent, QStringLiteral("格式错误"),
                         QStringLiteral("网络媒体链接错误，无法添加！\n%1").arg(streamSchemesNote()), VFrameDialog::Ok);
        return false;
    };
    add.addNetLiveStream = [](const QString& guid, VMediaGroup* group, const QString& address) -> VMediaItemBase* {
        const Any result = VCMD::runCommand(std::make_shared<AddNetLiveStream>(guid, group, address));
        // The test wants exactly VMediaItemBase*. A result holding a derived pointer type, or
        // nothing, gives null here instead of a failed cast.
        return result.type() == typeid(VMediaItemBase*) ? result.cast<VMediaItemBase*>() : nullptr;
    };
    add.setImageAutoOptimize = [](bool on, int width, int height) { run<SetImageAutoOptimize>(on, width, height); };
    add.optimizeAllImage = [](int width, int height) { run<OptimizeAllImage>(width, height); };
    add.cancelImageOptimize = [] { run<CancelImageOptimize>(); };

    VMediaPageServices& pages = mediaPageServices();
    pages.pictureOptPage = [](QWidget* parent, const VPageFrame& frame, QSize start,
                              bool onePicture) -> std::optional<QSize> {
        auto* page = new VPictureOpt(start);
        if (onePicture)
            page->useTargetCaptions();
        // A frame that names no buttons (0) gets Ok and Cancel; other values are used as they are.
        VFrameDialog dialog(frame.title, page, frame.buttons ? frame.buttons : VFrameDialog::Ok | VFrameDialog::Cancel,
                            parent);
        if (dialog.exec(parent) != VFrameDialog::Ok)
            return std::nullopt;
        QSize size;
        page->getParam(&size);
        return size;
    };
    pages.isPictureOptimized = [](VMediaItemBase* item) {
        // An item of another kind, or null, fails the cast and counts as not optimised.
        auto* picture = dynamic_cast<VImageMediaItem*>(item);
        return picture && picture->isPictureOptimized();
    };
    pages.needsOptimize = [](VMediaItemBase* item, QSize target) {
        auto* picture = dynamic_cast<VImageMediaItem*>(item);
        // The cast is tested first, so the optimiser is not asked about an item that is no
        // picture; such an item counts as needing nothing.
        return picture && VPictureOptimize::instance()->needsOptimize(picture, target.width(), target.height());
    };
    pages.optimizeOneImage = [](const QString& guid, bool on, int width, int height, bool showProgress) {
        run<OptimizeOneImage>(guid, on, width, height, showProgress);
    };

    pictureOptimizeServices().progressPage = [](const st_PictureOptimizeStru& task) {
        // activeWindow is null while no window of the program is active, and exec then gets a null
        // parent.
        VPictureProgress::startInFrame(task)->exec(QApplication::activeWindow());
    };

    mediaListServices().recheckFile = [](const QString& path) { VMediaManager::instance()->recheckFile(path); };
}

