#pragma once
// Video production on the real engine, as the play page holds it: the program
// editor on the output canvas beside the quick-settings panel, whose "合成" tab
// is the video production page. The output program shows a picture that is
// red over blue with a white block near its top-left corner, so that a picture
// read back from a file shows whether it is the right way up. Files are made in
// a temporary folder of the case; ffmpeg and ffprobe read them back.

#include "orientation.h"
#include "tests/commands/enginehelpers.h"
#include "tests/ui/guitestkit.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programlayeritem.h"
#include "model/videorecordmanager.h"
#include "panels/programeditwidget.h"
#include "panels/properties/progfilequicksettingdlg.h"
#include "panels/videoproduction/makevideopage.h"
#include "panels/videoproduction/producevideodlg.h"
#include "renderedit/rendereditwidget.h"
#include "ui/smallcontrols.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace videotest {

using enginetest::drain;
using enginetest::waitFor;

inline void post(PlainMsg id)
{
    VMsgEngine::instance()->postMessage(id, false);
}

// What ffprobe says of one entry of the first video stream (or of the format).
inline QString probe(const QString& path, const QString& entry)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries", entry, "-of",
                                        "default=noprint_wrappers=1:nokey=1", path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// One decoded picture of a video at a time (seconds), as ffmpeg gives it.
inline QImage frameAt(const QString& video, double seconds, const QString& into)
{
    if (!enginetest::ffmpeg({"-ss", QString::number(seconds), "-i", video, "-frames:v", "1", into}))
        return {};
    return QImage(into);
}

inline ::testing::AssertionResult upright(const QImage& picture)
{
    return orientation::upright([&](int x, int y) { return std::uint32_t(picture.pixel(x, y)); }, picture.width(),
                                picture.height());
}

// Records whether "RT_VideoRecording" was set when the engine reported progress.
class ProgressWatch : public QObject
{
public:
    ProgressWatch() { VMsgEngine::instance()->subscribe(this, MsgId::EncodingProgress); }
    ~ProgressWatch() override { VMsgEngine::instance()->unsubscribeAll(this); }
    int reports = 0;
    bool recordingWhileReported = false;

protected:
    void customEvent(QEvent*) override
    {
        ++reports;
        recordingWhileReported = VConfiger::instance()->getBool(QStringLiteral("RT_VideoRecording"));
    }
};

class VideoProductionTest : public ::testing::Test
{
protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("media"));
        QDir(m_dir.path()).mkpath(QStringLiteral("out"));
        m_api = enginetest::installRealEngine();
        ASSERT_NE(m_api, nullptr);
        VCanvasManager* canvases = VCanvasManager::instance();
        m_output = canvases->canvasByName(QStringLiteral("OutputCanvas"));
        if (!m_output) {
            m_output = canvases->createCanvas(VSafeObjectRegistry::createGuid(), QStringLiteral("OutputCanvas"), kWidth,
                                              kHeight);
            m_output->setBackColor(QColor(0, 0, 0));
        }
        ASSERT_NE(m_output->renderTarget(), nullptr);
        canvases->setCurrentCanvas(m_output);
        m_program = enginetest::onAirProgram();
        ASSERT_NE(m_program, nullptr);

        // The page's place in the panel and its two questions, as the
        // program's start-up wires them, for the case only.
        m_keptPanel = VProgFileQuickSettingDlg::services();
        m_keptEditor = VProgramEditWidget::services().isRegionEditing;
        m_keptRecord = VVideoRecordManager::pageHooks();
        m_keptProbe = VMakeVideoPage::freeSpaceProbe();
        VProgFileQuickSettingDlg::services().createMakeVideoPage = [](QWidget* parent) -> QWidget* {
            return new VMakeVideoPage(parent);
        };
        VProgramEditWidget::services().isRegionEditing = [] {
            return VMakeVideoPage::instance() && VMakeVideoPage::instance()->isRegionEditing();
        };
        VVideoRecordManager::pageHooks() = {[] { VMakeVideoPage::instance()->saveSettings(); },
                                            [] { VMakeVideoPage::instance()->loadSettings(); }};
        VVideoRecordManager::instance()->resetDefaults();

        m_window = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(m_window.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_editor = new VProgramEditWidget(m_window.get());
        m_editor->setCanvasMode(0);
        m_editor->setCanvas(m_output);
        row->addWidget(m_editor, 1);
        m_panel = new VProgFileQuickSettingDlg(m_window.get());
        m_panel->setFixedWidth(415);
        row->addWidget(m_panel);
        m_page = VMakeVideoPage::instance();
        ASSERT_NE(m_page, nullptr);
        m_panel->tabWidget()->setCurrentWidget(m_page);
        m_window->resize(1300, 760);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // A project is ready: the editor makes its region rect and hands it to the page.
        VMsgEngine::instance()->postAny(MsgId::ProjectOpened, true, false);
        drain();
        ASSERT_NE(m_page->recordRegionRect(), nullptr);
        ASSERT_EQ(m_page->recordRegionRect(), m_editor->regionRect());
    }

    void TearDown() override
    {
        m_window.reset();
        VProgFileQuickSettingDlg::services() = m_keptPanel;
        VProgramEditWidget::services().isRegionEditing = m_keptEditor;
        VVideoRecordManager::pageHooks() = m_keptRecord;
        VMakeVideoPage::freeSpaceProbe() = m_keptProbe;
        VVideoRecordManager::instance()->resetDefaults();
        VConfiger::instance()->setValue(QStringLiteral("RT_VideoRecording"), false);
        EXPECT_TRUE(enginetest::clearCase());
    }

    const VMakeVideoPage::Ui& ui() const { return m_page->ui(); }
    VRenderEditWidget* surface() const { return m_editor->renderEditWidget(); }
    QString outPath(const QString& name) const { return m_dir.filePath(QStringLiteral("out/") + name); }
    QStringList outFiles() const
    {
        return QDir(m_dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden);
    }

    // The red-over-blue picture over the whole output canvas, on the output program.
    VProgramFileItemBase* placePicture(const PointRect& where = enginetest::axisRect(0, 0, kWidth, kHeight))
    {
        const QString path = m_dir.filePath(QStringLiteral("media/upright.png"));
        if (!QFileInfo::exists(path)) {
            QStringList args;
            for (const std::string& a : orientation::ffmpegArguments())
                args << QString::fromStdString(a);
            EXPECT_TRUE(enginetest::ffmpeg(args << path));
        }
        return place(path, where);
    }
    VProgramFileItemBase* place(const QString& path, const PointRect& where)
    {
        VMediaItemBase* media = enginetest::addLibraryFile(path);
        if (!media)
            return nullptr;
        VProgramFileItemBase* item = VProgramManager::instance()->addFileItem(
            VSafeObjectRegistry::createGuid(), media, nullptr, m_program->layerAt(0), where, true, true, 0);
        drain();
        return item;
    }

    static void choose(VComboBox* combo, int index)
    {
        combo->setCurrentIndex(index);
        drain();
    }
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setText(text);
        emit edit->editingFinished();
        drain();
    }
    void unfold()
    {
        if (ui().btnHigherChoose->isChecked())
            QTest::mouseClick(ui().btnHigherChoose, Qt::LeftButton);
        drain();
    }
    // Name, folder, the custom region over the whole canvas and the kind of file.
    void setUpRun(const QString& name, int recordType)
    {
        unfold();
        ui().lineEdit_Name->setText(name);
        ui().lineEdit_path->setText(m_dir.filePath(QStringLiteral("out")));
        choose(ui().cmb_RecordRegion, 1);
        type(ui().lineEdit_X, QStringLiteral("0"));
        type(ui().lineEdit_Y, QStringLiteral("0"));
        type(ui().lineEdit_W, QString::number(kWidth));
        type(ui().lineEdit_H, QString::number(kHeight));
        choose(ui().cmb_RecordType, recordType);
    }

    // Answers every message box that comes up with its first button and keeps
    // "title|text" of each, for the case's duration.
    class BoxAnswerer
    {
    public:
        BoxAnswerer()
        {
            QObject::connect(&m_poll, &QTimer::timeout, [this] {
                auto* box = qobject_cast<VTipDlg*>(QApplication::activeModalWidget()
                                                       ? QApplication::activeModalWidget()->findChild<VTipDlg*>()
                                                       : nullptr);
                if (!box || !box->isVisible() || m_answered.contains(box))
                    return;
                m_answered << box;
                texts << box->windowTitle() + QLatin1Char('|') + box->textLabel()->text();
                const int code = answer;
                QTimer::singleShot(0, box, [box, code] {
                    QAbstractButton* b = UiTest::buttonWithCode(box, code);
                    for (QAbstractButton* other : box->buttons())
                        if (!b && other->isVisible() && VFrameDialog::standardButtonOf(other) != 0)
                            b = other;
                    if (b)
                        QTest::mouseClick(b, Qt::LeftButton);
                });
            });
            m_poll.start(20);
        }
        QStringList texts;
        int answer = VFrameDialog::Ok;

    private:
        QTimer m_poll;
        QList<QPointer<VTipDlg>> m_answered;
    };

    QTemporaryDir m_dir;
    VEngineApi* m_api = nullptr;
    VCanvasItem* m_output = nullptr;
    VProgramItem* m_program = nullptr;
    std::unique_ptr<QWidget> m_window;
    VProgramEditWidget* m_editor = nullptr;
    VProgFileQuickSettingDlg* m_panel = nullptr;
    VMakeVideoPage* m_page = nullptr;

private:
    VQuickSettingsServices m_keptPanel;
    std::function<bool()> m_keptEditor;
    VVideoRecordPageHooks m_keptRecord;
    std::function<qint64(const QString&)> m_keptProbe;
};

}  // namespace videotest
