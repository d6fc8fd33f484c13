// The video production page as the operator uses it: the fold button and the
// choices show only the rows they call for; sizes, positions and lengths stay
// in range; the settings go into the project's "VideoRecord" node and come
// back from it; the region is shown, edited and followed on the editor's
// canvas; the checks refuse a start with their message; the program's kinds
// of media choose a picture or a video. Screenshots of the page are saved.
#include "videoproductionfixture.h"

#include "model/projectmanager.h"
#include "ui/framedialog.h"
#include "ui/programlook.h"
#include "ui/uilib/toolbutton.h"

#include <QApplication>
#include <QFile>
#include <QValidator>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>

using namespace videotest;

namespace {

// Closes any production dialog that comes up and counts it, for the case's duration.
class ProductionGuard
{
public:
    // The click that starts a production may not return while its dialog runs modally, so the
    // case's own code cannot close it. A timer can, since it goes on firing in a nested event
    // loop.
    ProductionGuard()
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A modal window that holds no production dialog, such as a message box, gives null
            // here and is left alone.
            auto* dialog = modal ? modal->findChild<VProduceVideoDlg*>() : nullptr;
            // The next poll can come 20 ms later, before the dialog has gone; without the list of
            // dialogs already met it would be counted twice.
            if (!dialog || !dialog->isVisible() || m_seen.contains(dialog))
                return;
            m_seen << dialog;
            ++runs;
            // Closing waits for the next turn of the event loop, so the poll's own slot has
            // returned by then. With the dialog as context the call is dropped if the dialog is
            // destroyed first.
            QTimer::singleShot(0, dialog, [dialog] { dialog->frameDialog()->done(VFrameDialog::Cancel); });
        });
        m_poll.start(20);
    }
    int runs = 0;

private:
    QTimer m_poll;
    // A QPointer turns null when its dialog is deleted, so a later dialog at the same address
    // still counts as a new one.
    QList<QPointer<VProduceVideoDlg>> m_seen;
};

// isHidden() reads the row's own state and not that of its parents, so the answer does not depend
// on whether the window is on screen. Names come in the order of advancedRows.
QStringList shownRows(const VMakeVideoPage::Ui& ui)
{
    QStringList names;
    for (QFrame* row : ui.advancedRows)
        if (!row->isHidden())
            names << row->objectName();
    return names;
}

// The result of save() is not looked at: a picture that cannot be written does not fail the case.
void saveShot(QWidget* widget, const char* name)
{
    drain();
    widget->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/") + QLatin1String(name));
}

}  // namespace

// Each case states its rows as a difference from the common ones, and makes its choices while the
// page is folded. One click unfolds it for the comparison and a second folds it again, which the
// next case relies on.
TEST_F(VideoProductionTest, FoldingHidesTheAdvancedRowsAndUnfoldingShowsThoseTheChoicesCallFor)
{
    EXPECT_TRUE(ui().btnHigherChoose->isChecked()) << "the page starts folded";
    EXPECT_TRUE(shownRows(ui()).isEmpty());
    // The nine rows that show when the four choices all stand at their first entry.
    const QStringList common{"frame_Label_10", "frame_Label_11", "frame_Label",   "frame_Label_2", "frame_Label_5",
                             "frame_Label_6",  "frame_Label_4",  "frame_Label_8", "frame_Label_7"};
    struct Case
    {
        const char* what;
        // Combo box indexes, handed to choose() as they are.
        int region, size, length, type;
        QStringList more, fewer;
    };
    // For the picture case six of the nine common names are taken out, which leaves
    // frame_Label_10, frame_Label_11 and frame_Label.
    const Case cases[] = {
        {"the first choices", 0, 0, 0, 0, {}, {}},
        {"a custom region", 1, 0, 0, 0, {"frame_TimeAction", "frame_Info_3", "frame_Info_4"}, {}},
        {"a custom size", 0, 3, 0, 0, {"frame_SelfSize"}, {}},
        {"a chosen file's length", 0, 0, 1, 0, {"frame_Label_3"}, {}},
        {"a given length", 0, 0, 2, 1, {"frame_DesOrderTime"}, {}},
        {"a picture",
         0,
         0,
         0,
         2,
         {},
         {"frame_Label_2", "frame_Label_5", "frame_Label_6", "frame_Label_4", "frame_Label_8", "frame_Label_7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Chosen while folded: nothing shows until the page unfolds.
        choose(ui().cmb_RecordRegion, c.region);
        // All four boxes are set in each case, so no choice is left over from the case before.
        choose(ui().cmb_videoSize, c.size);
        choose(ui().cmb_VideoLength, c.length);
        choose(ui().cmb_RecordType, c.type);
        EXPECT_TRUE(shownRows(ui()).isEmpty());
        QTest::mouseClick(ui().btnHigherChoose, Qt::LeftButton);
        QStringList expected = common + c.more;
        for (const QString& gone : c.fewer)
            expected.removeAll(gone);
        QStringList shown = shownRows(ui());
        // Both lists are sorted because the case is about which rows show, not about their order
        // on the page.
        shown.sort();
        expected.sort();
        EXPECT_EQ(shown, expected);
        QTest::mouseClick(ui().btnHigherChoose, Qt::LeftButton);
        EXPECT_TRUE(shownRows(ui()).isEmpty());
    }
}

TEST_F(VideoProductionTest, ResolutionsPickTheirBitRateAndTypedValuesStayInRange)
{
    unfold();
    // Entry 1 is chosen before entry 0, so that the return to 1Mbps is a change the page has to
    // make and not just the value it began with.
    choose(ui().cmb_videoSize, 1);
    EXPECT_EQ(ui().cmb_VideoRate->currentText(), QStringLiteral("2Mbps"));
    choose(ui().cmb_videoSize, 0);
    EXPECT_EQ(ui().cmb_VideoRate->currentText(), QStringLiteral("1Mbps"));
    choose(ui().cmb_videoSize, VMakeVideoPage::kCustomSizeIndex);
    EXPECT_EQ(ui().cmb_VideoRate->currentText(), QStringLiteral("1Mbps")) << "a custom size keeps the rate";

    // Sides below 20 become 20 when typing ends.
    choose(ui().cmb_RecordRegion, 1);
    // The custom size chosen above is still in force, so together with the region choice both
    // pairs of sides are edited under the choice they belong to.
    for (QLineEdit* edit : {ui().lineEdit_W, ui().lineEdit_H, ui().lineEdit_SizeW, ui().lineEdit_SizeH}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        type(edit, QStringLiteral("5"));
        EXPECT_EQ(edit->text(), QStringLiteral("20"));
    }
    // Typed keys beyond the canvas, and letters, are refused.
    struct Typed
    {
        QLineEdit* edit;
        const char* keys;
        const char* text;
    };
    // Keys arrive one at a time, and one that would leave the allowed range is dropped while the
    // earlier ones stay. For "49911" the fifth key is refused and "4991" remains; in "12ab3" only
    // the two letters fall out, so the 3 still follows the 12.
    for (const Typed& t : {Typed{ui().lineEdit_X, "49911", "4991"}, Typed{ui().lineEdit_X, "12ab3", "123"},
                           Typed{ui().lineEdit_Y, "27895", "2789"}, Typed{ui().lineEdit_W, "4097", "409"}}) {
        // X is typed into twice; without the clearing its second keys would join the "4991" left
        // from the first.
        t.edit->clear();
        t.edit->setFocus();
        QTest::keyClicks(t.edit, QLatin1String(t.keys));
        EXPECT_EQ(t.edit->text(), QLatin1String(t.text)) << t.keys;
    }
    // Names take letters, digits, "_" and the common ideographs.
    ui().lineEdit_Name->clear();
    ui().lineEdit_Name->setFocus();
    // The space, the hyphen and the dot are dropped singly, and the keys after them are still
    // taken.
    QTest::keyClicks(ui().lineEdit_Name, QStringLiteral("show 2-b_c."));
    EXPECT_EQ(ui().lineEdit_Name->text(), QStringLiteral("show2b_c"));
    const QValidator* names = ui().lineEdit_Name->validator();
    ASSERT_NE(names, nullptr);
    // The validator is asked for whole strings, which leaves key events out of it. Invalid, unlike
    // Intermediate, means that the field would not accept the text even while typing goes on.
    for (const auto& [text, state] : {std::pair{QStringLiteral("夜场_1"), QValidator::Acceptable},
                                      {QStringLiteral("夜场 1"), QValidator::Invalid},
                                      {QStringLiteral("a/b"), QValidator::Invalid}}) {
        // validate() takes both arguments by reference and may change them, hence the copies.
        QString input = text;
        int pos = 0;
        EXPECT_EQ(names->validate(input, pos), state) << text.toStdString();
    }
    EXPECT_EQ(ui().lineEdit_Name->maxLength(), 30);

    // The field pulls a time outside its range to the nearer end: zero becomes ten seconds, five
    // hours become four.
    ui().timeEdit_Lenth->setTime(QTime(0, 0));
    EXPECT_EQ(ui().timeEdit_Lenth->time(), QTime(0, 0, 10));
    ui().timeEdit_Lenth->setTime(QTime(5, 0));
    EXPECT_EQ(ui().timeEdit_Lenth->time(), QTime(4, 0));
    EXPECT_EQ(ui().timeEdit_Lenth->displayFormat(), QStringLiteral("HH:mm:ss:zzz"));

    // Keys the window takes as shortcuts still edit the length while it has the focus.
    int taken = 0;
    // The vector is destroyed when the case's body ends, before the fixture's window that is the
    // shortcuts' parent, so none is deleted twice. The counter is declared earlier and so outlives
    // the lambdas that refer to it.
    std::vector<std::unique_ptr<QShortcut>> shortcuts;
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_0, Qt::Key_2}) {
        shortcuts.push_back(std::make_unique<QShortcut>(QKeySequence(key), m_window.get()));
        QObject::connect(shortcuts.back().get(), &QShortcut::activated, [&taken] { ++taken; });
    }
    // A window shortcut fires only while its window is active. Without this wait a count of zero
    // would prove nothing.
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    ui().timeEdit_Lenth->setTime(QTime(1, 0));
    ui().timeEdit_Lenth->setFocus();
    // From 01:00 the Up key raises the minutes to 01:01, then "02" typed into the hours gives
    // 02:01. Up, 0 and 2 are all keys of the shortcuts above, so each would be lost to the field
    // if its shortcut took it.
    ui().timeEdit_Lenth->setSelectedSection(QDateTimeEdit::MinuteSection);
    QTest::keyClick(ui().timeEdit_Lenth, Qt::Key_Up);
    ui().timeEdit_Lenth->setSelectedSection(QDateTimeEdit::HourSection);
    QTest::keyClicks(ui().timeEdit_Lenth, QStringLiteral("02"));
    EXPECT_EQ(ui().timeEdit_Lenth->time(), QTime(2, 1));
    EXPECT_EQ(taken, 0);
}

// The values make a full round: typed into the page, written to a file, read from it, wiped from
// the page by a closing project, and shown again from the node that was read.
TEST_F(VideoProductionTest, TheSettingsAreSavedInTheProjectAndShownAgainWhenItIsRead)
{
    unfold();
    ui().lineEdit_Name->setText(QStringLiteral("夜场_1"));
    ui().lineEdit_path->setText(m_dir.filePath(QStringLiteral("out")));
    choose(ui().cmb_RecordRegion, 1);
    // View comes before Edit because the edit button shows only once the region is on view.
    QTest::mouseClick(ui().btn_View, Qt::LeftButton);
    QTest::mouseClick(ui().btn_Edit, Qt::LeftButton);
    type(ui().lineEdit_X, QStringLiteral("10"));
    type(ui().lineEdit_Y, QStringLiteral("20"));
    type(ui().lineEdit_W, QStringLiteral("300"));
    type(ui().lineEdit_H, QStringLiteral("200"));
    choose(ui().cmb_RecordType, 2);
    choose(ui().cmb_videoSize, VMakeVideoPage::kCustomSizeIndex);
    type(ui().lineEdit_SizeW, QStringLiteral("1000"));
    type(ui().lineEdit_SizeH, QStringLiteral("500"));
    // The four indexes 2, 4, 3 and 1 all differ, so two settings swapped on the way to the file or
    // back would be noticed.
    choose(ui().cmb_VideoRate, 2);
    choose(ui().cmb_VideoFPS, 4);
    choose(ui().cmb_AudioRate, 3);
    choose(ui().cmb_AudioSample, 1);

    // Written into a project file and read back as the project's reading does.
    const QString path = m_dir.filePath(QStringLiteral("show.orv"));
    QString error;
    // Going through a real file means that the values have to survive as XML text, not just as
    // objects in memory.
    ASSERT_TRUE(VProjectManager::instance()->writeProjectFile(
        path, VProjectManager::instance()->buildProjectPack(false), &error))
        << error.toStdString();
    const VDataPack loaded = VProjectManager::readProjectXml(path, &error);
    ASSERT_TRUE(loaded.isValid()) << error.toStdString();
    // The node is looked up by position, as the sixth child of the project. The check of its name
    // makes a changed order fail here and not in the attributes below.
    const VDataPack node = loaded.childAt(5);
    ASSERT_EQ(node.name(), QStringLiteral("VideoRecord"));
    EXPECT_EQ(node.attribute(QStringLiteral("name")).toString(), QStringLiteral("夜场_1"));
    // The region is stored as left, top, width and height in one text, the size as its two sides
    // and not as the index of the choice.
    EXPECT_EQ(node.attribute(QStringLiteral("position")).toString(), QStringLiteral("10,20,300,200"));
    EXPECT_EQ(node.attribute(QStringLiteral("size")).toString(), QStringLiteral("1000*500"));

    // A closed project shows the defaults; the read node shows the values again.
    post(MsgId::ProjectClosing);
    EXPECT_EQ(ui().lineEdit_Name->text(), QStringLiteral("合成"));
    EXPECT_EQ(ui().lineEdit_W->text(), QStringLiteral("1920"));
    EXPECT_EQ(ui().cmb_videoSize->currentText(), QStringLiteral("1920*1080"));
    EXPECT_FALSE(ui().btn_View->isChecked());
    VVideoRecordManager::instance()->loadFromPack(node);
    EXPECT_EQ(ui().lineEdit_Name->text(), QStringLiteral("夜场_1"));
    EXPECT_EQ(ui().lineEdit_path->text(), m_dir.filePath(QStringLiteral("out")));
    EXPECT_TRUE(ui().btn_View->isChecked());
    EXPECT_TRUE(ui().btn_Edit->isChecked());
    EXPECT_EQ(ui().cmb_RecordRegion->currentIndex(), 1);
    EXPECT_EQ(ui().cmb_RecordType->currentIndex(), 2);
    // A stored "1000*500" has to come back as the custom choice, with its sides split between the
    // two fields.
    EXPECT_EQ(ui().cmb_videoSize->currentIndex(), VMakeVideoPage::kCustomSizeIndex);
    EXPECT_EQ(ui().lineEdit_SizeW->text(), QStringLiteral("1000"));
    EXPECT_EQ(ui().lineEdit_SizeH->text(), QStringLiteral("500"));
    EXPECT_EQ(ui().cmb_VideoRate->currentIndex(), 2);
    EXPECT_EQ(ui().cmb_VideoFPS->currentIndex(), 4);
    EXPECT_EQ(ui().cmb_AudioRate->currentIndex(), 3);
    EXPECT_EQ(ui().cmb_AudioSample->currentIndex(), 1);
    EXPECT_EQ(QStringList(
                  {ui().lineEdit_X->text(), ui().lineEdit_Y->text(), ui().lineEdit_W->text(), ui().lineEdit_H->text()}),
              QStringList({"10", "20", "300", "200"}));
    // The length was not touched above, so one hour is simply what the page shows by default.
    // Likewise the sound list holds its two fixed entries and no file.
    EXPECT_EQ(ui().timeEdit_Lenth->time(), QTime(1, 0));
    EXPECT_EQ(ui().cmb_AudioChoose->count(), 2);
}

TEST_F(VideoProductionTest, TheRegionIsShownEditedAndFollowedOnTheCanvas)
{
    // The pointer is kept for the whole case; it must not be used after the project starts to
    // close, when the page gives the region up.
    VRenderRectBase* region = m_page->recordRegionRect();
    unfold();
    // Choosing a custom region does not yet put it on the canvas: View shows it frozen, and only
    // Edit lets it be moved.
    choose(ui().cmb_RecordRegion, 1);
    EXPECT_FALSE(surface()->isRenderRectShown(region));
    EXPECT_FALSE(ui().btn_Edit->isVisibleTo(m_page));
    QTest::mouseClick(ui().btn_View, Qt::LeftButton);
    EXPECT_TRUE(surface()->isRenderRectShown(region));
    EXPECT_TRUE(ui().btn_Edit->isVisibleTo(m_page));
    EXPECT_TRUE(surface()->isRenderRectFrozen(region));
    EXPECT_FALSE(m_page->isRegionEditing());

    QTest::mouseClick(ui().btn_Edit, Qt::LeftButton);
    EXPECT_TRUE(m_page->isRegionEditing());
    EXPECT_FALSE(surface()->isRenderRectFrozen(region));
    // A file added while the region is edited cannot be moved.
    VProgramFileItemBase* item = placePicture(enginetest::axisRect(0, 0, 320, 180));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(surface()->isRenderRectFrozen(item->renderRect()));

    // Dragging the region on the canvas shows its place in the fields.
    region->destRect() = PointRect::fromOrigin(QPointF(100.4, 49.6), 0, 320, 180);
    region->applyToEngine(true);
    // The fields need not follow within the call, so X is waited for before the four are compared.
    ASSERT_TRUE(waitFor([&] { return ui().lineEdit_X->text() == QLatin1String("100"); }, 5000));
    EXPECT_EQ(QStringList(
                  {ui().lineEdit_X->text(), ui().lineEdit_Y->text(), ui().lineEdit_W->text(), ui().lineEdit_H->text()}),
              QStringList({"100", "50", "320", "180"}));
    saveShot(m_window.get(), "videoproduction_region_edit.png");
    // Typing places the region.
    type(ui().lineEdit_W, QStringLiteral("5"));
    float width = 0, height = 0;
    region->destRect().size(width, height);
    EXPECT_FLOAT_EQ(width, 20);
    EXPECT_FLOAT_EQ(height, 180);
    EXPECT_DOUBLE_EQ(region->destRect().ltx, 100);

    // Back to the files' box: hidden and out of reach again.
    choose(ui().cmb_RecordRegion, 0);
    EXPECT_FALSE(surface()->isRenderRectShown(region));
    EXPECT_TRUE(surface()->isRenderRectFrozen(region));
    EXPECT_FALSE(m_page->isRegionEditing());
    EXPECT_FALSE(surface()->isRenderRectFrozen(item->renderRect()));

    // A project that begins to close takes the region away.
    VMsgEngine::instance()->postData(MsgId::ProjectCloseStarted, nullptr, false);
    EXPECT_EQ(m_page->recordRegionRect(), nullptr);
}

// Everything is set up so that a start would pass, then each case spoils one thing, clicks Create
// and puts it right again. Exactly one box per case is expected, so a refused check must also end
// the start and not run on into the next one.
TEST_F(VideoProductionTest, TheChecksRefuseAStartWithTheirMessageAndLeaveTheSettingsAlone)
{
    ASSERT_NE(placePicture(enginetest::axisRect(0, 0, 320, 180)), nullptr);
    // A project loaded: the file lists stay empty until they are opened.
    post(MsgId::ProjectClosing);
    // With the list empty, a length taken from a chosen file has no file to refer to, which the
    // second case below needs.
    ASSERT_EQ(ui().cmb_LengthFile->count(), 0);
    setUpRun(QStringLiteral("show"), 1);
    choose(ui().cmb_VideoLength, 2);
    ui().timeEdit_Lenth->setTime(QTime(1, 0));
    choose(ui().cmb_VideoRate, 5);
    choose(ui().cmb_AudioRate, 1);
    // A 60-minute production at 4Mbps and 128Kbps needs this many bytes.
    const qint64 need = qint64(3600.0 * (4000 + 128) * 1.2 * 1024);
    qint64 free = need;
    QString asked;
    // The probe is replaced so that the free space is a variable the cases can set, whatever the
    // disk of the machine holds. It also notes which folder was asked about.
    VMakeVideoPage::freeSpaceProbe() = [&](const QString& folder) {
        asked = folder;
        return free;
    };
    // An empty file of the output's name makes the overwrite question the last hurdle. The other
    // cases must be refused before it, or they would show that box too.
    QFile existing(outPath(QStringLiteral("show.mp4")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    // A copy and not the pointer, since the manager's settings object could change under it.
    const st_VideoRecordSettings before = *VVideoRecordManager::instance()->settings();
    // Should a start slip through, its dialog is closed and counted, and the case fails instead of
    // standing still.
    ProductionGuard guard;
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        // The box's title and its text, joined by a bar.
        QString box;
        std::function<void()> undo;
    };
    // Kept before a case changes the field, because the undo step needs the real folder.
    const QString folder = ui().lineEdit_path->text();
    // The lambdas refer to the locals, so a change of the free space reaches the probe at the next
    // click. A value of -1 stands for an unknown amount and is refused like too little. For X at
    // 400 the region begins to the right of the picture, which ends at 320. The last case spoils
    // nothing and meets only the overwrite question.
    const Case cases[] = {
        {"nothing in the region", [&] { type(ui().lineEdit_X, QStringLiteral("400")); },
         QStringLiteral("合成|合成区域内没有可录制对象"), [&] { type(ui().lineEdit_X, QStringLiteral("0")); }},
        {"a file's length without the file", [&] { choose(ui().cmb_VideoLength, 1); },
         QStringLiteral("合成|未获取到合成时长，对象不存在"), [&] { choose(ui().cmb_VideoLength, 2); }},
        {"no name", [&] { ui().lineEdit_Name->setText(QStringLiteral("  ")); }, QStringLiteral("合成|合成名不能为空"),
         [&] { ui().lineEdit_Name->setText(QStringLiteral("show")); }},
        {"no folder", [&] { ui().lineEdit_path->setText(m_dir.filePath(QStringLiteral("gone"))); },
         QStringLiteral("合成|路径不存在，请重新选择存储路径"), [&] { ui().lineEdit_path->setText(folder); }},
        {"a byte too little", [&] { free = need - 1; }, QStringLiteral("合成|磁盘空间不足，请重新选择存储路径"),
         [&] { free = need; }},
        {"free space unknown", [&] { free = -1; }, QStringLiteral("合成|磁盘空间不足，请重新选择存储路径"),
         [&] { free = need; }},
        {"an existing file kept", [] {}, QStringLiteral("合成|文件已存在,是否覆盖？"), [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // Made anew for each case, so its list holds only the boxes of this click.
        BoxAnswerer boxes;
        boxes.answer = VFrameDialog::No;
        QTest::mouseClick(ui().btnCreate, Qt::LeftButton);
        drain();
        EXPECT_EQ(boxes.texts, QStringList{c.box});
        EXPECT_EQ(guard.runs, 0);
        EXPECT_TRUE(*VVideoRecordManager::instance()->settings() == before) << "saved only by a start that runs";
        // A name of blanks is not only refused, the field is also filled with the default name.
        if (QLatin1String(c.what) == QLatin1String("no name")) {
            EXPECT_EQ(ui().lineEdit_Name->text(), QStringLiteral("合成"));
        }
        c.undo();
    }
    EXPECT_EQ(asked, folder);
    // The last case got through all the other checks, so the parameters are filled in: one hour in
    // milliseconds.
    EXPECT_EQ(m_page->params()->duration, 3600000);
    EXPECT_EQ(outFiles(), QStringList{QStringLiteral("show.mp4")});
}

// Both possible output files exist and the overwrite question is answered with No. Each start
// therefore stops after the parameters are filled in and before anything is produced, and the case
// reads the page's decisions from them.
TEST_F(VideoProductionTest, TheProgramsMediaChooseAPictureOrAVideoAndHowItIsEncoded)
{
    VProgramFileItemBase* picture = placePicture(enginetest::axisRect(0, 0, 320, 180));
    ASSERT_NE(picture, nullptr);
    // Type 0 leaves it to the page to choose between picture and video; 1 and 2 in the other cases
    // fix it.
    setUpRun(QStringLiteral("show"), 0);
    for (const char* name : {"show.jpg", "show.mp4"}) {
        QFile existing(outPath(QLatin1String(name)));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    ProductionGuard guard;
    // Clicks Create and hands back the boxes that came up, so that each use can check that the
    // start got as far as the overwrite question.
    auto start = [&] {
        BoxAnswerer boxes;
        boxes.answer = VFrameDialog::No;
        QTest::mouseClick(ui().btnCreate, Qt::LeftButton);
        drain();
        return boxes.texts;
    };
    const QStringList overwrite{QStringLiteral("合成|文件已存在,是否覆盖？")};

    // Still pictures only: one picture, and a video of them would be encoded offline.
    EXPECT_EQ(start(), overwrite);
    EXPECT_EQ(m_page->params()->picture, 1);
    EXPECT_EQ(m_page->params()->outputPath, outPath(QStringLiteral("show.jpg")));
    EXPECT_EQ(m_page->params()->encodeType, 1);
    EXPECT_EQ(m_page->params()->audioSource, nullptr);

    // A clip with sound makes it a video with the clip's sound.
    const QString clipPath = m_dir.filePath(QStringLiteral("media/tone.mp4"));
    // Three seconds of a test picture with a 440 Hz tone; the sound track is what the audio checks
    // below need.
    ASSERT_TRUE(enginetest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25", "-f", "lavfi", "-i",
                                    "sine=frequency=440", "-t", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                                    "aac", "-shortest", clipPath}));
    VProgramFileItemBase* clip = place(clipPath, enginetest::axisRect(320, 180, 640, 360));
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->isAudioEnabled());
    EXPECT_EQ(start(), overwrite);
    EXPECT_EQ(m_page->params()->picture, 0);
    // The same name now gets the ending of a video; a moment ago it was a JPG.
    EXPECT_EQ(m_page->params()->outputPath, outPath(QStringLiteral("show.mp4")));
    EXPECT_EQ(m_page->params()->encodeType, 1);
    EXPECT_EQ(m_page->params()->audioSource, clip->engineMedia());
    // The longest file gives the length.
    EXPECT_EQ(m_page->params()->duration,
              std::max(VMakeVideoPage::playLength(clip), VMakeVideoPage::playLength(picture)));

    // The sound list offers the clip; "无" records none.
    ui().cmb_AudioChoose->showPopup();
    ui().cmb_AudioChoose->hidePopup();
    ASSERT_EQ(ui().cmb_AudioChoose->count(), 3);
    choose(ui().cmb_AudioChoose, 1);
    EXPECT_EQ(start(), overwrite);
    // Entry 1 is the one for no sound, so the clip's track is left out although the clip is still
    // in the program.
    EXPECT_EQ(m_page->params()->audioSource, nullptr);
    choose(ui().cmb_AudioChoose, 2);
    EXPECT_EQ(start(), overwrite);
    EXPECT_EQ(m_page->params()->audioSource, clip->engineMedia());

    // The length list names each file with its play length.
    ui().cmb_LengthFile->showPopup();
    ui().cmb_LengthFile->hidePopup();
    ASSERT_EQ(ui().cmb_LengthFile->count(), 2);
    EXPECT_TRUE(ui().cmb_LengthFile->itemText(1).endsWith(QStringLiteral("-00:00:03")))
        << ui().cmb_LengthFile->itemText(1).toStdString();
    EXPECT_EQ(guard.runs, 0);
}

TEST_F(VideoProductionTest, ThePageLooksDarkInThePanelFoldedAndUnfolded)
{
    ASSERT_NE(placePicture(), nullptr);
    // The look belongs to the whole application, so sheet, palette and style are noted here and
    // put back at the end, or later cases would run with it. The style is noted by name because
    // QApplication deletes a style object when another replaces it.
    const QString sheet = qApp->styleSheet();
    const QPalette palette = QApplication::palette();
    const QString style = QApplication::style()->objectName();
    installProgramLook(qApp);
    saveShot(m_window.get(), "videoproduction_page_folded.png");
    unfold();
    choose(ui().cmb_RecordRegion, 1);
    choose(ui().cmb_videoSize, VMakeVideoPage::kCustomSizeIndex);
    // Region, custom size and given length each bring extra rows, so the unfolded screenshot shows
    // more than the common ones.
    choose(ui().cmb_VideoLength, 2);
    saveShot(m_window.get(), "videoproduction_page.png");
    // The page's rows keep the panel's dark colours.
    const QImage shot = m_page->grab().toImage();
    // The row's geometry is relative to the scrolled contents, so the offset of those within the
    // page is added. The point itself lies 200 pixels in and 2 below the row's top edge.
    const QColor row = shot.pixelColor(ui().frame_Label->geometry().topLeft() + QPoint(200, 2) +
                                       ui().scrollArea->widget()->mapTo(m_page, QPoint(0, 0)));
    // Lightness runs from 0 for black to 255 for white.
    EXPECT_LT(row.lightness(), 60) << row.name().toStdString();
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(palette);
    // create() gives null for a name it does not know; the style then stays as it is.
    if (QStyle* previous = QStyleFactory::create(style))
        QApplication::setStyle(previous);
}
