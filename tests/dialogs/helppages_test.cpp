// The help menu's pages in the real dialog frame: the built-in texts and
// pictures, the about picture of the language folder (present, missing,
// unreadable), the about page's OK and update button, the contact page's link
// opened through the desktop opener (http and https only), the feedback page's
// dump folder made and opened, and the link text escaped. A stand-in
// "xdg-open" records what the desktop was asked to open.
// Screenshots go into the build folder.
#include "core/appfolders.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/version.h"
#include "dialogs/helppages.h"
#include "tests/desktopopenerstub.h"
#include "tests/ui/guitestkit.h"
#include "ui/uilib/toolbutton.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each case builds a page with the shared settings it needs already in place, checks its labels
// and pictures, and where closing matters runs it in a frame whose exec blocks until a step clicks
// it shut. What the page asked the desktop to open is read back from the opener stub. The language
// setting, the about page's services and the pictures written under the program folder outlive a
// case, so the fixture puts them back or deletes them afterwards.
QImage shown(const QLabel* label)
{
    // QImage equality also compares the pixel format, so both sides of a comparison are brought to
    // ARGB32 first.
    return label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A path that does not load gives a null image, which equals no loaded picture, so a missing
// resource fails the comparison.
QImage resourceImage(const char* path)
{
    return QImage(QString::fromLatin1(path)).convertToFormat(QImage::Format_ARGB32);
}

class HelpPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the case's body from running, so no link is clicked
        // without the stub ready.
        ASSERT_TRUE(m_desktop.isReady());
        m_language = VConfiger::instance()->getInt(QStringLiteral("Language"));
    }

    void TearDown() override
    {
        VConfiger::instance()->setValue("Language", m_language);
        // services() hands out a reference to shared state; without this, the null checkForUpdate
        // set by the update case would stay for later cases.
        VAboutDialog::services() = m_aboutServices;
        // A path may be listed twice, as "en" is in the picture case; removing a file that is
        // already gone just returns false.
        for (const QString& path : m_madePictures)
            QFile::remove(path);
    }

    // Cases that expect an address keep the long default; those that expect none pass 500 ms. The
    // contact case relies on an address already read not being returned again.
    QStringList opened(int ms = 30000) { return m_desktop.opened(ms); }

    // The localised about picture of the language under the program's folder.
    QString languagePicture(const char* language)
    {
        const QString folder = appDirPath() + QStringLiteral("/Language/%1/Image").arg(QLatin1String(language));
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/about.png");
        // Noted when the path is asked for, not when the file is written, so a case that fails
        // halfway still gets cleaned up.
        m_madePictures << path;
        return path;
    }

    // Runs the page in its frame as the help menu does; the step runs once it is up.
    int run(QWidget* page, const QString& title, int buttons, std::function<void(QDialog*, VFrameDialog*)> step)
    {
        // The steps find the page with findChild, so it is a descendant of this frame and is
        // deleted with it on return. Callers create the page with new and must not touch it after
        // run().
        VFrameDialog frame(title, page, buttons);
        frame.setContentMargins(0, 0, 0, 0);
        // Must be registered before exec(), which returns only when the dialog ends; the step
        // therefore has to close the frame itself.
        UiTest::whenShown(std::move(step));
        return frame.exec();
    }

    DesktopOpenerStub m_desktop;
    int m_language = 0;
    // Copied while the fixture is constructed, before a case can change the table.
    VAboutPageServices m_aboutServices = VAboutDialog::services();
    QStringList m_madePictures;
};

TEST_F(HelpPages, AboutShowsTheBuiltInsAndClosesWithYes)
{
    // Index 0 selects the zh_cn folder and 1 the en folder, as the picture case shows. The
    // built-in picture is expected here because no loadable about.png should lie in zh_cn.
    VConfiger::instance()->setValue("Language", 0);
    auto* page = new VAboutDialog;
    EXPECT_EQ(page->size(), QSize(634, 429));
    EXPECT_EQ(page->versionLabel()->text(), QString::fromLatin1(kProgramVersion));
    EXPECT_EQ(page->companyLabel()->text(), MakerInfo::companyName());
    EXPECT_EQ(page->copyrightLabel()->text(), MakerInfo::copyrightLine());
    EXPECT_EQ(shown(page->pictureLabel()), resourceImage(":/help/Resources/help/about-zhcn.png"));
    EXPECT_EQ(page->okButton()->text(), QStringLiteral("确定"));
    EXPECT_EQ(page->okButton()->size(), QSize(60, 26));

    // NoButton leaves the frame without a button of its own, so the page's OK button has to end
    // the run.
    const int code = run(page, QStringLiteral("关于产品"), VFrameDialog::NoButton, [](QDialog* wrapper, VFrameDialog* frame) {
        wrapper->grab().save(UiTest::screenshotPath("about_page.png"));
        EXPECT_TRUE(frame->findChildren<QAbstractButton*>().size() > 0);
        auto* about = frame->findChild<VAboutDialog*>();
        ASSERT_NE(about, nullptr);
        QTest::mouseClick(about->okButton(), Qt::LeftButton);
    });
    // The page's OK button ends the frame with the code Yes, not Ok; callers that test the result
    // depend on this.
    EXPECT_EQ(code, int(VFrameDialog::Yes));
}

TEST_F(HelpPages, AboutPictureOfTheLanguageFolderWhenItLoads)
{
    QImage english(64, 32, QImage::Format_ARGB32);
    english.fill(QColor(200, 30, 40));
    // PNG is lossless, so the picture the page loads can be compared pixel for pixel with the one
    // made here.
    ASSERT_TRUE(english.save(languagePicture("en")));
    QFile broken(languagePicture("zh_cn"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closing flushes the bytes to disk before a page tries to load them.
    broken.close();
    const QImage builtIn = resourceImage(":/help/Resources/help/about-zhcn.png");

    // The setting is written before the page is constructed, and each step builds a new page, so
    // the picture is chosen afresh each time.
    VConfiger::instance()->setValue("Language", 1);
    {
        VAboutDialog page;
        EXPECT_EQ(shown(page.pictureLabel()), english);
    }
    VConfiger::instance()->setValue("Language", 0);
    {
        VAboutDialog page;
        EXPECT_EQ(shown(page.pictureLabel()), builtIn) << "an unreadable picture keeps the built-in one";
    }
    // The language goes back to 1 with its file gone, which separates the missing picture from the
    // unreadable one above.
    QFile::remove(languagePicture("en"));
    VConfiger::instance()->setValue("Language", 1);
    {
        VAboutDialog page;
        EXPECT_EQ(shown(page.pictureLabel()), builtIn) << "no picture keeps the built-in one";
    }
}

TEST_F(HelpPages, UpdateButtonWaitsForTheEndOfTheCheck)
{
    VAboutDialog page;
    QPushButton* button = page.updateButton();
    EXPECT_EQ(button->text(), QStringLiteral("检查更新"));
    // No updater is connected: the click says so in the log and the button stays usable.
    VAboutDialog::services().checkForUpdate = nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(button->isEnabled());

    // While a check runs the button is off; the updater's end message turns it on again.
    button->setEnabled(false);
    VMsgEngine::instance()->postData(MsgId::ProjectLoadFinished, nullptr, false);
    EXPECT_FALSE(button->isEnabled()) << "another message changes nothing";
    // The button is read straight after the call with no event loop run in between, so the
    // trailing false has to mean delivery before the call returns.
    VMsgEngine::instance()->postMessage(MsgId::UpdateCheckEnded, false);
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(HelpPages, ContactOpensItsAddressInTheBrowserAndClosesOnlyFromTheTitleBar)
{
    auto* page = new VContactDialog;
    EXPECT_EQ(page->size(), QSize(360, 383));
    EXPECT_EQ(page->hotlineLabel()->text(), MakerInfo::hotline());
    EXPECT_EQ(page->accountLabel()->text(), MakerInfo::publicAccount());
    EXPECT_EQ(page->siteLabel()->text(), helpPageLinkHtml(MakerInfo::siteAddress()));
    EXPECT_FALSE(page->siteLabel()->openExternalLinks()) << "links go through the desktop opener";
    const QImage code = shown(page->barCodeLabel());
    EXPECT_EQ(code.size(), QSize(258, 258));
    // The expected picture needs the same size and smooth scaling as the page uses, or single
    // pixels would differ. Keeping the aspect ratio yields 258 by 258 only from a square source.
    EXPECT_EQ(code, resourceImage(":/help/Resources/help/two-dimensional barcode.png")
                        .scaled(258, 258, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    // Filled inside the step and checked after the run, when the page no longer exists.
    QStringList clicked;
    const int result = run(page, QStringLiteral("联系我们"), VFrameDialog::NoButton, [&](QDialog* wrapper, VFrameDialog* frame) {
        wrapper->grab().save(UiTest::screenshotPath("contact_page.png"));
        auto* contact = frame->findChild<VContactDialog*>();
        ASSERT_NE(contact, nullptr);
        EXPECT_EQ(UiTest::buttonWithCode(frame, VFrameDialog::Ok), nullptr);
        EXPECT_EQ(UiTest::buttonWithCode(frame, VFrameDialog::Cancel), nullptr);
        QLabel* site = contact->siteLabel();
        // A click counts only on the link's text, so it aims 12 pixels from the left edge at half
        // the label's height rather than at the centre, which may be empty.
        QTest::mouseClick(site, Qt::LeftButton, {}, QPoint(12, site->height() / 2));
        // Read before the file link is emitted, so that anything the second link opened would show
        // up in the later check instead.
        clicked = opened();
        // A link of another scheme (from the branding store) is not opened.
        emit site->linkActivated(QStringLiteral("file:///etc/passwd"));
        UiTest::closeButton(frame)->click();
    });
    EXPECT_EQ(clicked, QStringList{MakerInfo::siteAddress()});
    EXPECT_TRUE(opened(500).isEmpty());
    EXPECT_EQ(result, 0) << "the title bar's close control ends the run without a button's code";
}

TEST_F(HelpPages, FeedbackMakesAndOpensTheDumpFolder)
{
    const QString dump = appDataPath() + QStringLiteral("/dump");
    QDir(dump).removeRecursively();
    // The folder has to be absent at the start; otherwise finding it afterwards would not prove
    // that the button made it.
    ASSERT_FALSE(QFileInfo::exists(dump));

    auto* page = new VFeedback;
    EXPECT_EQ(page->size(), QSize(456, 137));
    EXPECT_EQ(page->addressLabel()->text(), helpPageLinkHtml(MakerInfo::feedbackAddress()));
    EXPECT_EQ(page->dumpButton()->text(), QStringLiteral("日志文件目录"));
    QStringList openedFolder;
    QStringList openedByAddress;
    const int result = run(page, QStringLiteral("问题反馈"), VFrameDialog::Ok, [&](QDialog* wrapper, VFrameDialog* frame) {
        wrapper->grab().save(UiTest::screenshotPath("feedback_page.png"));
        auto* feedback = frame->findChild<VFeedback*>();
        ASSERT_NE(feedback, nullptr);
        // The address is shown as a link that opens nothing.
        QLabel* address = feedback->addressLabel();
        QTest::mouseClick(address, Qt::LeftButton, {}, QPoint(12, address->height() / 2));
        // Read before the dump button is clicked, so an opening caused by the address cannot be
        // mistaken for the folder's.
        openedByAddress = opened(500);
        QTest::mouseClick(feedback->dumpButton(), Qt::LeftButton);
        openedFolder = opened();
        UiTest::buttonWithCode(frame, VFrameDialog::Ok)->click();
    });
    EXPECT_TRUE(openedByAddress.isEmpty());
    EXPECT_TRUE(QFileInfo(dump).isDir());
    // canonicalFilePath() resolves symbolic links and is empty for a missing path, so it is taken
    // only after the button has made the folder.
    EXPECT_EQ(openedFolder, QStringList{QFileInfo(dump).canonicalFilePath()});
    EXPECT_EQ(result, int(VFrameDialog::Ok));
}

TEST(HelpPageLinks, ValuesAreEscaped)
{
    // Unescaped, the leading quote and bracket would end the href value and the rest would become
    // an image element.
    const QString html = helpPageLinkHtml(QStringLiteral("\"><img src=x onerror=1>&"));
    EXPECT_FALSE(html.contains(QStringLiteral("<img")));
    // The quote, both brackets and the ampersand become entities, while letters, spaces and the
    // equals sign stay as they are.
    EXPECT_TRUE(html.contains(QStringLiteral("&quot;&gt;&lt;img src=x onerror=1&gt;&amp;")));
    // The check above could be met by the visible text alone; this one pins the escaping inside
    // the href attribute.
    EXPECT_TRUE(html.startsWith(QStringLiteral("<a href=\"&quot;&gt;")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</a>")));
}

}  // namespace
