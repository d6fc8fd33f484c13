// The operator's way to a capture device with the program's start-up wiring:
// the library's add action lists the described devices in the capture
// dialog, Ok adds an item through the add command whose source text names the
// chosen device with the chosen size and rate; the item's settings page opens
// the dialog on that choice with the device fixed, and a new rate reaches the
// item's source text.
#include "core/globalinitializer.h"
#include "core/invoker.h"
#include "media/devicemediaitem.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "panels/medialib/medialibadd.h"
#include "panels/medialib/kindpages.h"
#include "panels/medialib/mediapageservices.h"
#include "tests/media/capturedevicefixture.h"
#include "tests/ui/guitestkit.h"
#include "dialogs/addcapturemediadlg.h"
#include "floorregistrations.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace capturetest;

namespace {

VAddCaptureMediaDlg* runningPage(VFrameDialog* frame)
{
    return frame ? frame->findChild<VAddCaptureMediaDlg*>() : nullptr;
}

}  // namespace

TEST(CaptureAddPath, TheLibraryAddsTheChosenDeviceAndItsSettingsPageChangesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("devices.txt");
    ASSERT_TRUE(writeDescription(path, "node /dev/video0\ncard Studio Camera\ncaps 04200001\n"
                                       "format YUYV\nsize 1920 1080\ninterval 1 30\n"
                                       "node /dev/video3\ncard Stage Grabber\ncaps 04200001\n"
                                       "format YUYV\nsize 1280 720\ninterval 1 50\nsize 720 576\ninterval 1 25\n"));
    ScopedCaptureDevices devices(FixtureSource::fromFile(path));
    // As at the program's start: commands run on this (main) thread and every layer's hooks are filled.
    InvokerHelper::instance()->enable();
    installLinkedFloors();
    VMediaManager* media = VMediaManager::instance();
    media->createDefaultGroups();
    VMediaGroup* group = media->getMediaGroup(1);
    ASSERT_NE(group, nullptr);

    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    bool shown = false;
    UiTest::whenShown([&](QDialog*, VFrameDialog* frame) {
        VAddCaptureMediaDlg* page = runningPage(frame);
        ASSERT_NE(page, nullptr);
        shown = true;
        page->cmbDevice()->setCurrentIndex(1);
        page->cmbResolusion()->setCurrentText("720*576");
        page->cmbFPS()->setCurrentText("50");
        page->editName()->setText("Stage");
        QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
    });
    const bool added = MediaAdd::addCaptureDevice(VMediaAddTarget{&parent, group, group});
    ASSERT_TRUE(shown) << "the capture dialog never showed";
    ASSERT_TRUE(added);
    QList<VMediaItemBase*> found;
    media->getMediaItemsByType(0x20, found);
    ASSERT_EQ(found.size(), 1);
    auto* item = dynamic_cast<VDeviceMediaItem*>(found.first());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->name(), QLatin1String("Stage"));
    EXPECT_EQ(item->path(), QLatin1String("DEVICE:/dev/video3,video_size=720*576&pixel_format=&framerate=50"));
    EXPECT_EQ(item->group(), group);
    EXPECT_TRUE(item->isAlwaysOpen());

    // The settings page: the device stays, the selection comes back, a new size is taken.
    const VKindPage* registered = kindPages().find(MediaType::CaptureCard, E_KindPage::Settings);
    ASSERT_NE(registered, nullptr);
    const auto& page = registered->run;
    ASSERT_TRUE(page);
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
        VAddCaptureMediaDlg* dialog = runningPage(frame);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->cmbDevice()->isEnabled());
        EXPECT_EQ(dialog->editName()->text(), QLatin1String("Stage")) << "the item's own name, not the device's";
        EXPECT_EQ(dialog->cmbDevice()->currentText(), QLatin1String("Stage Grabber"));
        EXPECT_EQ(dialog->cmbResolusion()->currentText(), QLatin1String("720*576"));
        EXPECT_EQ(dialog->cmbFPS()->currentText(), QLatin1String("50"));
        dialog->cmbResolusion()->setCurrentText("1280*720");
        QCoreApplication::processEvents();
        wrapper->grab().save(UiTest::screenshotPath("capture_settings_page.png"));
        QTest::mouseClick(UiTest::buttonWithCode(frame, VFrameDialog::Ok), Qt::LeftButton);
    });
    VPageFrame frame;
    frame.title = QStringLiteral("采集卡设备");
    frame.buttons = VFrameDialog::Ok | VFrameDialog::Cancel;
    EXPECT_TRUE(page(&parent, item, frame));
    EXPECT_EQ(item->path(), QLatin1String("DEVICE:/dev/video3,video_size=1280*720&pixel_format=&framerate=50"));
    EXPECT_TRUE(item->formatText().endsWith(",1280*720,50")) << item->formatText().toStdString();
    EXPECT_EQ(item->name(), QLatin1String("Stage"));

    media->initPool()->waitForDone();
    media->clear();
}
