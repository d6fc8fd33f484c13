// The program-file page over a clip playing on the real engine: the operator
// picks the clip, changes its position, size, angle and volume in the page, and
// the engine's canvas shows the picture at the new place (read back from an
// off-screen window); the program saved in its project form and made again
// from it keeps the new placement and volume.

#include "commands/enginehelpers.h"
#include "tests/panels/properties/programfileargpagefixture.h"

#include "core/configer.h"
#include "core/datapack.h"
#include "core/msgids.h"
#include "effects/effectcatalogue.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/renderrect.h"
#include "panels/properties/programfileargpage.h"
#include "ui/uilib/slider.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kBlue = qRgb(0, 0, 255);
constexpr QRgb kBlack = qRgb(0, 0, 0);

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

}  // namespace

TEST(FileArgPageEngine, PageEditsMoveTheClipOnTheCanvasAndSurviveSavingTheProgram)
{
    initEffectCatalogue();
    VEngineApi* api = installRealEngine();
    ASSERT_NE(api, nullptr);
    VConfiger::instance()->setValue(QStringLiteral("RealMode"), true);

    // A clip whose top half is red and bottom half blue, so a flip shows.
    QTemporaryDir dir;
    const QString clip = dir.path() + "/redblue.mp4";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=64x32:rate=25:duration=30", "-vf",
                        "drawbox=x=0:y=16:w=64:h=16:color=blue:t=fill", "-pix_fmt", "yuv420p", clip}));

    VCanvasItem* output = blackCurrentCanvas("OutputCanvas", 640, 360);
    ASSERT_NE(output->renderTarget(), nullptr);
    VMediaItemBase* video = addLibraryFile(clip);
    ASSERT_NE(video, nullptr);

    auto* manager = VProgramManager::instance();
    VProgramItem* program = manager->createProgram(
        VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), 1, "On air",
                                          {VSafeObjectRegistry::createGuid()}),
        true);
    ASSERT_NE(program, nullptr);
    output->addProgram(program);
    VProgramFileItemBase* item = manager->addFileItem(VSafeObjectRegistry::createGuid(), video, nullptr,
                                                      program->layerAt(0), axisRect(20, 20, 84, 52), true, false, 0);
    ASSERT_NE(item, nullptr);
    const QString itemGuid = item->guid();
    program->play(api->alignedTime(1));

    ShownCanvas shown(api, output->renderTarget(), 640, 360);
    ASSERT_TRUE(shown.isValid());
    ASSERT_TRUE(shown.waitShows({{QPoint(52, 28), kRed}, {QPoint(52, 44), kBlue}}))
        << "the clip does not show where it was placed";

    VProgramFileArgPage page;
    page.resize(420, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    VMsgEngine::instance()->postData(MsgId::FileItemSelected, item, false);
    drain();
    const VProgramFileArgPage::Ui& ui = page.ui();
    ASSERT_EQ(page.boundItem(), item);
    ASSERT_EQ(ui.lineEdit_XAxis->text(), "20");

    // Position: the top-left corner goes to (300, 200).
    typeInto(ui.lineEdit_XAxis, QStringLiteral("300"));
    typeInto(ui.lineEdit_YAxis, QStringLiteral("200"));
    EXPECT_TRUE(shown.waitShows({{QPoint(332, 208), kRed},
                                 {QPoint(332, 224), kBlue},
                                 {QPoint(52, 28), kBlack},
                                 {QPoint(52, 44), kBlack}}))
        << "the clip did not move to (300, 200)";

    // Size: twice as wide and high, from the same corner.
    typeInto(ui.lineEdit_Width, QStringLiteral("128"));
    typeInto(ui.lineEdit_Height, QStringLiteral("64"));
    EXPECT_TRUE(shown.waitShows({{QPoint(420, 212), kRed},
                                 {QPoint(420, 252), kBlue},
                                 {QPoint(305, 205), kRed},
                                 {QPoint(440, 270), kBlack}}))
        << "the clip was not resized to 128 x 64";

    // Angle: half a turn about its middle puts the blue half on top.
    typeInto(ui.lineEdit_Angle, QStringLiteral("180"));
    EXPECT_TRUE(shown.waitShows({{QPoint(364, 212), kBlue}, {QPoint(364, 252), kRed}}))
        << "the clip was not turned upside down";
    shown.last().save(QStringLiteral(OST_SCREENSHOT_DIR "/programfileargpage_engine_canvas.png"));
    page.grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/programfileargpage_engine_page.png"));

    // Volume: the engine media takes it and the record keeps it.
    ui.slider_volume->setValue(40);
    drain();
    EXPECT_EQ(ui.lineEdit_Volume->text(), "40");
    EXPECT_EQ(item->volume(), 40);
    EXPECT_FLOAT_EQ(item->record().iVolume, 40.0f);

    const PointRect placed = item->renderRect()->destRect();
    const float angle = item->renderRect()->rotation();
    EXPECT_FLOAT_EQ(angle, 180.0f);

    // Saved as the project file holds programs, and made again from it.
    VDataPack saved;
    manager->saveToPack(saved, true);
    const QString text = saved.toBase64();
    VMsgEngine::instance()->postData(MsgId::FileItemSelected, nullptr, false);
    manager->clearAll();
    drain();
    ASSERT_EQ(manager->fileItemByGuid(itemGuid), nullptr);
    manager->createPrograms(VDataPack::fromBase64(text));
    VProgramFileItemBase* again = manager->fileItemByGuid(itemGuid);
    ASSERT_NE(again, nullptr);
    VProgramItem* reopened = again->program();
    ASSERT_NE(reopened, nullptr);
    if (!output->programs().contains(reopened))
        output->addProgram(reopened);
    reopened->play(api->alignedTime(1));
    EXPECT_TRUE(fileargtest::nearQuad(again->renderRect()->destRect(), placed, 0.01))
        << fileargtest::quadText(again->renderRect()->destRect());
    EXPECT_FLOAT_EQ(again->renderRect()->rotation(), 180.0f);
    EXPECT_FLOAT_EQ(again->record().iVolume, 40.0f);

    // The page shows the item made again, and the canvas shows it in place.
    VMsgEngine::instance()->postData(MsgId::FileItemSelected, again, false);
    drain();
    // Half a turn took the quadrilateral's first corner to the bottom right.
    EXPECT_EQ(ui.lineEdit_XAxis->text(), "428");
    EXPECT_EQ(ui.lineEdit_YAxis->text(), "264");
    EXPECT_EQ(ui.lineEdit_Width->text(), "128");
    EXPECT_EQ(ui.lineEdit_Angle->text(), "180");
    EXPECT_EQ(ui.lineEdit_Volume->text(), "40");
    EXPECT_TRUE(shown.waitShows({{QPoint(364, 212), kBlue}, {QPoint(364, 252), kRed}, {QPoint(52, 28), kBlack}}))
        << "the program made again does not show the clip where it was";

    VMsgEngine::instance()->postData(MsgId::FileItemSelected, nullptr, false);
    shown.close();
    EXPECT_TRUE(clearCase());
}
