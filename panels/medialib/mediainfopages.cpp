// The pages that show what the program knows of a library item: the error
// page of an item that failed to open, the property page of files, pictures
// and documents, the player test of video, audio and streams, and the busy
// tip shown while a switch is still running.
#include "dialogs/autohidetipswidget.h"
#include "dialogs/avpropertydlg.h"
#include "dialogs/mediaerrordialog.h"
#include "dialogs/playerextestdlg.h"
#include "media/mediaitembase.h"
#include "panels/medialib/kindpages.h"
#include "panels/medialib/mediapageservices.h"
#include "panels/panelsinstall.h"
#include "ui/framedialog.h"

#include <memory>

namespace {

// Fills the page with the item before the frame is built round it (the frame
// takes the page's size), then runs it; true when Ok closed it.
template <class Page>
bool runItemPage(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame)
{
    if (!item)
        return false;
    auto* page = new Page;
    page->setData(item);
    VFrameDialog dialog(frame.title, page, frame.buttons, parent);
    return dialog.exec(parent) == VFrameDialog::Ok;
}

// The player test plays the item it is made for; it runs without a result.
bool runPlayerTest(QWidget* parent, VMediaItemBase* item, const VPageFrame& frame)
{
    if (!item)
        return false;
    VFrameDialog dialog(frame.title, new VPlayerExTestDlg(item), frame.buttons, parent);
    dialog.exec(parent);
    return false;
}

void runAutoHideTip(const QString& text, const std::function<QPoint(QSize)>& placeAt)
{
    auto tip = std::make_unique<VAutoHideTipsWidget>();
    tip->setTipText(text);
    if (placeAt)
        tip->move(placeAt(tip->size()));
    tip->exec();
}

}  // namespace

void installMediaInfoPages()
{
    VMediaPageServices& pages = mediaPageServices();
    pages.errorPage = runItemPage<VMediaErrorDialog>;
    pages.autoHideTip = runAutoHideTip;
}

void registerMediaInfoPages()
{
    // Files, pictures and documents show their property page under 属性;
    // files and pictures, which have no settings of their own, show it for a
    // double click on their tile as well, as does an item of no known kind.
    const VPageFrame property = pageFrame(QStringLiteral("属性"), 0);
    for (const int kind : {0, int(MediaType::Video), int(MediaType::Audio), int(MediaType::Picture)})
        registerKindPage({kind, E_KindPage::Settings, "propertyPage", property, runItemPage<VAVPropertyDlg>});
    for (const int kind : {int(MediaType::Video), int(MediaType::Audio), int(MediaType::Picture),
                           int(MediaType::PowerPoint), int(MediaType::Word), int(MediaType::Excel)})
        registerKindPage({kind, E_KindPage::Properties, "propertyPage", property, runItemPage<VAVPropertyDlg>,
                          E_KindPageMenu::Properties});
    registerKindPage({0, E_KindPage::Properties, "propertyPage", property, runItemPage<VAVPropertyDlg>});
    for (const int kind : {int(MediaType::Video), int(MediaType::Audio), int(MediaType::NetworkStream)})
        registerKindPage({kind, E_KindPage::PlayerTest, "playerTestPage", pageFrame(QStringLiteral("播放器测试"), 0),
                          runPlayerTest, E_KindPageMenu::PlayerTest});
}

