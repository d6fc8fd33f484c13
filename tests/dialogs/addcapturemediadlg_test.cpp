// The capture dialog over a described device set: the sizes and the one rate
// it offers per device (no rate for an unknown interval), the default entry
// that holds in size and rate together, the option and selection texts it
// hands back, and the restoring of a selection when an item is edited; run in
// the real dialog frame, with a screenshot in the build folder.
#include "dialogs/addcapturemediadlg.h"
#include "tests/media/capturedevicefixture.h"
#include "tests/ui/guitestkit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace capturetest;

namespace {

QStringList entries(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

class CaptureDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("devices.txt"));
        ASSERT_TRUE(writeDescription(path, QStringLiteral("node /dev/video0\ncard Studio Camera\ncaps 04200001\n"
                                                          "format YUYV\nsize 1280 720\ninterval 1 60\n"
                                                          "size 1920 1080\ninterval 1 30\n"
                                                          "node /dev/video2\ncard Unknown Rate\ncaps 04200001\n"
                                                          "format YUYV\nsize 640 480\ninterval 1 0\n"
                                                          "node /dev/video3\ncard No Formats\ncaps 04200001\n")));
        QString error;
        auto source = FixtureSource::fromFile(path, &error);
        ASSERT_TRUE(source) << error.toStdString();
        devices = std::make_unique<ScopedCaptureDevices>(source);
    }
    void TearDown() override { devices.reset(); }

    const QString def = VAddCaptureMediaDlg::defaultEntry();
    QTemporaryDir dir;
    std::unique_ptr<ScopedCaptureDevices> devices;
};

}  // namespace

TEST_F(CaptureDialog, EachDeviceOffersItsSizesAndTheRateOfItsFirstFormat)
{
    VAddCaptureMediaDlg page;
    EXPECT_EQ(page.size(), QSize(396, 189));
    EXPECT_EQ(entries(page.cmbDevice()), QStringList({"Studio Camera", "Unknown Rate", "No Formats"}));
    const struct
    {
        int device;
        QStringList sizes;
        QStringList rates;
    } cases[] = {
        // Largest first; the rate is that of the first (largest) format: 1/30 s.
        {0, {def, "1920*1080", "1280*720"}, {def, "30"}},
        // An interval of 0 is an unknown rate: nothing to offer but the default.
        {1, {def, "640*480"}, {def}},
        {2, {def}, {def}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        page.cmbDevice()->setCurrentIndex(c.device);
        EXPECT_EQ(page.editName()->text(), page.cmbDevice()->currentText());
        EXPECT_EQ(entries(page.cmbResolusion()), c.sizes);
        EXPECT_EQ(entries(page.cmbFPS()), c.rates);
        EXPECT_EQ(entries(page.cmbInput()), QStringList({def}));
        EXPECT_EQ(entries(page.cmbColor()), QStringList({def}));
    }
}

TEST_F(CaptureDialog, TheDefaultEntryHoldsInSizeAndRateTogether)
{
    VAddCaptureMediaDlg page;
    VCaptureDialogResult result;
    // A size and a rate of the device's own are chosen independently.
    page.cmbResolusion()->setCurrentText("1280*720");
    page.cmbFPS()->setCurrentText("30");
    EXPECT_EQ(page.cmbResolusion()->currentText(), QLatin1String("1280*720"));
    page.getParam(&result);
    EXPECT_EQ(result.option, QLatin1String("video_size=1280*720&pixel_format=&framerate=30"));
    EXPECT_EQ(result.selection, def + "," + def + ",1280*720,30");
    EXPECT_EQ(result.deviceIndex, 0);
    // The default in one puts the default in the other, both ways.
    page.cmbResolusion()->setCurrentText(def);
    EXPECT_EQ(page.cmbFPS()->currentText(), def);
    page.cmbResolusion()->setCurrentText("1920*1080");
    page.cmbFPS()->setCurrentText("30");
    page.cmbFPS()->setCurrentText(def);
    EXPECT_EQ(page.cmbResolusion()->currentText(), def);
    page.getParam(&result);
    EXPECT_EQ(result.option, "video_size=" + def + "&pixel_format=&framerate=" + def);
}

TEST_F(CaptureDialog, ABlankNameFallsBackToTheDeviceAndASelectionIsRestoredForEditing)
{
    VCaptureDialogResult chosen;
    {
        VAddCaptureMediaDlg page;
        page.cmbDevice()->setCurrentIndex(1);
        page.cmbResolusion()->setCurrentText("640*480");
        page.editName()->setText("   ");
        page.getParam(&chosen);
        EXPECT_EQ(chosen.name, QLatin1String("Unknown Rate"));
        EXPECT_EQ(chosen.deviceName, QLatin1String("Unknown Rate"));
        EXPECT_EQ(chosen.deviceIndex, 1);
    }
    VAddCaptureMediaDlg page;
    VCaptureDialogSetup setup{1, chosen.deviceIndex, chosen.selection};
    page.setData(&setup);
    EXPECT_FALSE(page.cmbDevice()->isEnabled());
    EXPECT_EQ(page.cmbDevice()->currentIndex(), 1);
    EXPECT_EQ(page.cmbResolusion()->currentText(), QLatin1String("640*480"));
    VCaptureDialogResult again;
    page.getParam(&again);
    EXPECT_EQ(again.selection, chosen.selection);
    EXPECT_EQ(again.option, chosen.option);
}

TEST_F(CaptureDialog, RunInTheFrameOkHandsBackTheChoice)
{
    auto* page = new VAddCaptureMediaDlg;
    VFrameDialog frame(QStringLiteral("采集卡设备"), page, VFrameDialog::Ok | VFrameDialog::Cancel);
    bool shown = false;
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* running) {
        shown = true;
        page->cmbResolusion()->setCurrentText("1920*1080");
        page->cmbFPS()->setCurrentText("30");
        page->editName()->setText("Stage left");
        QCoreApplication::processEvents();
        wrapper->grab().save(UiTest::screenshotPath("capture_dialog.png"));
        QAbstractButton* ok = UiTest::buttonWithCode(running, VFrameDialog::Ok);
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ASSERT_EQ(frame.exec(), VFrameDialog::Ok);
    EXPECT_TRUE(shown);
    VCaptureDialogResult result;
    frame.getContentData(&result);
    EXPECT_EQ(result.name, QLatin1String("Stage left"));
    EXPECT_EQ(result.option, QLatin1String("video_size=1920*1080&pixel_format=&framerate=30"));
}
