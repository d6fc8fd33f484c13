// The linkage-device page: its 32 user modes, the stored mode it starts on,
// the mode its button hands on, and a run in the real dialog frame with a
// screenshot in the build folder.
#include "core/configer.h"
#include "dialogs/linkagedevicewidget.h"
#include "tests/ui/guitestkit.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Puts the stored user mode back after the case.
class LinkagePage : public ::testing::Test
{
protected:
    void TearDown() override { writeRegistryValue(QStringLiteral("usermode"), saved); }
    // Read while the fixture is constructed, before the case's body overwrites the stored mode; 0
    // stands in when nothing is stored.
    const QVariant saved = readRegistryValue(QStringLiteral("usermode"), 0);
};

}  // namespace

TEST_F(LinkagePage, OffersThe32ModesAndStartsOnTheStoredOne)
{
    // Stored modes are indexes from 0 to 31. Both ends are kept, while 32, one past the end, and
    // -3 fall back to 0.
    const struct
    {
        QVariant stored;
        int shown;
    } cases[] = {{0, 0}, {5, 5}, {31, 31}, {32, 0}, {-3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toInt());
        // Written before the page is built, because the page takes its starting mode from the
        // store.
        writeRegistryValue(QStringLiteral("usermode"), c.stored);
        // An empty callback is enough here, as the button is not clicked.
        VLinkageDeviceWidget page({});
        EXPECT_EQ(page.objectName(), QLatin1String("VLinkageDeviceWidget"));
        EXPECT_EQ(page.size(), QSize(398, 58));
        EXPECT_EQ(page.windowTitle(), QStringLiteral("联动设置"));
        ASSERT_EQ(page.comboBox()->count(), 32);
        // Entries are numbered from 1 but indexed from 0, so index 31 reads 32.
        EXPECT_EQ(page.comboBox()->itemText(0), QStringLiteral("用户设置 1"));
        EXPECT_EQ(page.comboBox()->itemText(31), QStringLiteral("用户设置 32"));
        EXPECT_EQ(page.comboBox()->currentIndex(), c.shown);
        EXPECT_EQ(page.pushButton()->text(), QStringLiteral("设置模式"));
        EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("用户模式："));
    }
}

TEST_F(LinkagePage, TheButtonSendsTheChosenModeAndOnlyThat)
{
    QList<int> sent;
    VLinkageDeviceWidget page([&](int mode) { sent << mode; });
    page.show();
    // Takes both ends and one mode between; the callback gets the zero-based index, not the number
    // in the entry's text.
    for (int index : {0, 31, 9}) {
        page.comboBox()->setCurrentIndex(index);
        QTest::mouseClick(page.pushButton(), Qt::LeftButton);
    }
    EXPECT_EQ(sent, QList<int>({0, 31, 9}));
    // Choosing alone sends nothing.
    page.comboBox()->setCurrentIndex(3);
    EXPECT_EQ(sent.size(), 3);
}

TEST_F(LinkagePage, RunInTheFrame)
{
    // Stored mode 2 appears as entry 3 and is handed on as 2 again.
    writeRegistryValue(QStringLiteral("usermode"), 2);
    QList<int> sent;
    auto* page = new VLinkageDeviceWidget([&](int mode) { sent << mode; });
    VFrameDialog frame(QStringLiteral("设备联动"), page, VFrameDialog::Close);
    // Set by the step, so the case fails if the frame ends without the step having run and its
    // checks were skipped.
    bool shown = false;
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* running) {
        shown = true;
        EXPECT_EQ(page->comboBox()->currentText(), QStringLiteral("用户设置 3"));
        QTest::mouseClick(page->pushButton(), Qt::LeftButton);
        // Lets pending events, repaints among them, run before the screenshot is taken.
        QCoreApplication::processEvents();
        wrapper->grab().save(UiTest::screenshotPath("linkage_device_page.png"));
        QAbstractButton* close = UiTest::buttonWithCode(running, VFrameDialog::Close);
        // Falls back to the title bar's control when the frame has no button carrying the Close
        // code.
        if (!close)
            close = UiTest::closeButton(running);
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton);
    });
    frame.exec();
    EXPECT_TRUE(shown);
    // Exactly one entry: the click sent the mode once, and closing the frame sent nothing more.
    EXPECT_EQ(sent, QList<int>({2}));
}
