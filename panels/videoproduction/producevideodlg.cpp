/*
 * Carries one production through the states Idle, Running, Finished and Failed, with the widgets,
 * the encoder output and the working file following the state. setData starts it once and hands
 * over to runPicture, whose capture ends in onPictureFinished, or to runVideo, whose end arrives
 * as a bus message in customEvent and goes on to onEncodingDone. Both endings rename the working
 * file through completeFile before they show success, and otherwise go through fail. Late results
 * are dropped by testing m_state, so a path that ends a run must change the state before it cleans
 * up.
 */
#include "panels/videoproduction/producevideodlg.h"

#include "commands/programcommands.h"
#include "core/appfolders.h"
#include "core/commandmanager.h"
#include "core/configer.h"
#include "core/invoker.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "engine/include/pellumar.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/engineapi.h"
#include "model/playerengineapi.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/renderrect.h"
#include "model/videoplayerloader.h"
#include "platform/filemanager.h"
#include "ui/framedialog.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

using pellumar::S_OK;

namespace {

// Longest time runVideo waits for the stopped program to load again before it gives up.
constexpr int kLoadWaitMs = 3000;
constexpr int kLineHeight = 45;
const char kOutputCanvas[] = "OutputCanvas";

// The pointer leads into the string's own zero-terminated buffer, so it holds only while that
// QString lives unchanged.
const char16_t* wide(const QString& text)
{
    return reinterpret_cast<const char16_t*>(text.utf16());
}

// A hidden file beside the output file, of the same kind (the engine picks a
// picture's format by the name's ending), that no file holds yet.
QString workingPathFor(const QString& outputPath)
{
    // For "/v/show.mp4" and the token 1a2b the result is "/v/.show.1a2b.part.mp4". Staying in the
    // output's folder lets completeFile finish with a plain rename.
    const QFileInfo out(outputPath);
    const QString suffix = out.suffix().isEmpty() ? QString() : QLatin1Char('.') + out.suffix();
    // A token whose path is already taken is dropped and another one drawn. The path is only
    // tested here, not created.
    for (;;) {
        const QString token = QString::number(QRandomGenerator::global()->generate(), 16);
        const QString path =
            out.dir().filePath(QLatin1Char('.') + out.completeBaseName() + QLatin1Char('.') + token + ".part" + suffix);
        if (!QFileInfo::exists(path))
            return path;
    }
}

}  // namespace

// "1920*1080" gives 1920 and 1080; "1920x1080" has a single part and "0*1080" a zero width, so
// both are refused.
bool VideoProduceParams::frameSize(int& width, int& height) const
{
    const QStringList parts = size.split(QLatin1Char('*'));
    if (parts.size() != 2)
        return false;
    bool okW = false, okH = false;
    // The arguments are written before the result is known, so a caller may use them only after
    // true.
    width = parts.at(0).trimmed().toInt(&okW);
    height = parts.at(1).trimmed().toInt(&okH);
    return okW && okH && width > 0 && height > 0;
}

// The form comes first because the timer and the message handlers reach into m_ui. Nothing is
// produced until setData is called.
VProduceVideoDlg::VProduceVideoDlg(std::shared_ptr<const VideoProduceParams> params, QWidget* parent)
    : VDialogContentBase(parent), m_params(std::move(params))
{
    buildForm();
    // A capture reports no progress, so the bar merely moves for pictures: 10 more every 200 ms
    // reaches 100 after ten ticks, about two seconds, and stays there however long the capture
    // takes.
    m_progressTimer.setInterval(200);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] {
        m_progress += 10;
        m_ui.progressBar->setValue(std::min(m_progress, 100));
    });
    // The watcher signals in the dialog's own thread, so onPictureFinished may touch widgets
    // although the capture ran on another one.
    connect(&m_watcher, &QFutureWatcher<bool>::finished, this, &VProduceVideoDlg::onPictureFinished);
    VMsgEngine* bus = VMsgEngine::instance();
    bus->subscribe(this, MsgId::EncodingProgress);
    bus->subscribe(this, MsgId::EncodingDone);
}

// A finished video still holds m_output, because onEncodingDone does not release it. That is why
// the output is tested as well as the state.
VProduceVideoDlg::~VProduceVideoDlg()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    // Every way of closing the frame passes onCancel; a dialog destroyed
    // otherwise still leaves no encoder behind and no recording flag set.
    if (m_state == State::Running || m_output)
        stop();
}

void VProduceVideoDlg::buildForm()
{
    setObjectName(QStringLiteral("VProduceVideoDlg"));
    setWindowTitle(QStringLiteral("VProduceVideoDlg"));
    resize(319, 83);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only this spacer expands vertically, so spare height gathers above the two lines.
    layout->addItem(new QSpacerItem(20, 104, QSizePolicy::Minimum, QSizePolicy::Expanding));

    m_ui.frame_running = new QFrame(this);
    m_ui.frame_running->setObjectName(QStringLiteral("frame_running"));
    m_ui.frame_running->setFrameShape(QFrame::StyledPanel);
    m_ui.frame_running->setFrameShadow(QFrame::Raised);
    auto* running = new QHBoxLayout(m_ui.frame_running);
    running->setContentsMargins(0, 0, 0, 0);
    m_ui.progressBar = new QProgressBar(m_ui.frame_running);
    m_ui.progressBar->setObjectName(QStringLiteral("progressBar"));
    m_ui.progressBar->setRange(0, 100);
    m_ui.progressBar->setValue(0);
    running->addWidget(m_ui.progressBar);
    layout->addWidget(m_ui.frame_running);

    m_ui.frame_finsh = new QFrame(this);
    m_ui.frame_finsh->setObjectName(QStringLiteral("frame_finsh"));
    m_ui.frame_finsh->setFrameShape(QFrame::StyledPanel);
    m_ui.frame_finsh->setFrameShadow(QFrame::Raised);
    auto* finished = new QHBoxLayout(m_ui.frame_finsh);
    finished->setSpacing(18);
    finished->setContentsMargins(0, 0, 0, 0);
    finished->addItem(new QSpacerItem(161, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_ui.outputSuccBtn = new VUILIB::VToolButton(m_ui.frame_finsh);
    m_ui.outputSuccBtn->setObjectName(QStringLiteral("outputSuccBtn"));
    m_ui.outputSuccBtn->setFixedSize(41, 41);
    m_ui.outputSuccBtn->setFocusPolicy(Qt::NoFocus);
    m_ui.outputSuccBtn->setImage1(QStringLiteral(":/dialog/Resources/dialog/icon_success.png"));
    finished->addWidget(m_ui.outputSuccBtn);
    m_ui.label = new QLabel(tr("导出成功!"), m_ui.frame_finsh);
    m_ui.label->setObjectName(QStringLiteral("label"));
    m_ui.label->setStyleSheet(QStringLiteral("font: 20px;"));
    finished->addWidget(m_ui.label);
    finished->addItem(new QSpacerItem(160, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(m_ui.frame_finsh);
    // The running and the finished line take the same room: the dialog keeps
    // its size and place when one gives way to the other.
    for (QFrame* line : {m_ui.frame_running, m_ui.frame_finsh})
        line->setFixedHeight(kLineHeight);
    layout->addItem(new QSpacerItem(20, 71, QSizePolicy::Minimum, QSizePolicy::Minimum));
}

// No path leads back to Idle, so a second call does nothing, even after a failure; another attempt
// needs a new dialog.
void VProduceVideoDlg::setData(void*)
{
    if (m_state != State::Idle)
        return;
    showRunning();
    // Set before the run begins, since runPicture and runVideo can fail before they return and
    // their Failed must not be overwritten.
    m_state = State::Running;
    m_workPath = workingPathFor(m_params->outputPath);
    if (m_params->picture == 1)
        runPicture();
    else
        runVideo();
}

// Prepares the encoder output, reloads the current program, starts the encoder and only then
// plays. Each failure on the way goes through fail, which also gives back an output already
// created.
void VProduceVideoDlg::runVideo()
{
    const VideoProduceParams& p = *m_params;
    pellumar::IVideoPlayerCOM* player = VVideoPlayerLoader::exists() ? VVideoPlayerLoader::player() : nullptr;
    VEngineApi* api = VEngineApi::current();
    // The region is tested first, so no output is created for a production that cannot run.
    if (player && p.regionRect && player->CreateOutput2(&m_output) != S_OK)
        m_output = nullptr;
    if (!m_output || !p.regionRect || !api) {
        // This message has a title of its own; fail is then told not to show a second one.
        VTipDlg::information(this, tr("存在无效对象"), tr("生成视频参数错误，无法生成影片!"), VTipDlg::Ok);
        fail(tr("生成视频参数错误，无法生成影片!"), false);
        return;
    }

    VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(QString::fromLatin1(kOutputCanvas));
    pellumar::IOstrevaneRenderObject* target = canvas ? nativeRenderTarget(api, canvas->renderTarget()) : nullptr;
    int width = 0, height = 0;
    const pellumar::PointRect region = enginePointRect(p.regionRect->destRect());
    // The chain stops at the first refusal, and its order matters: frameSize fills the width and
    // height that SetVideoEncodeParam takes later. The duration is clamped to the 32-bit range
    // before the cast, so 3000000000 becomes 2147483647 instead of wrapping to a negative number.
    // The engine is given the working path, never the output path.
    const bool configured = target && p.frameSize(width, height) && m_output->SetVideoInput(target, &region) == S_OK &&
                            m_output->SetAudioInput(nativeMedia(api, p.audioSource)) == S_OK &&
                            m_output->SetEncodeDuration(qint32(std::clamp<qint64>(p.duration, 0, INT32_MAX))) == S_OK &&
                            m_output->SetReferFile(nullptr) == S_OK &&
                            m_output->SetVideoEncodeParam(0, width, height, p.frameRate, p.videoKbps) == S_OK &&
                            m_output->SetAudioEncodeParam(1, -1, -1, p.sampleRate, p.audioKbps) == S_OK &&
                            m_output->SetOutputUrl(wide(m_workPath)) == S_OK && m_output->SetMuxFormat(u"mp4") == S_OK;
    if (!configured) {
        // The engine refused the size, rate or sound settings.
        fail(tr("生成视频参数错误，无法生成影片!"));
        return;
    }

    // Kept to notice a change of program during the wait below.
    VProgramItem* program = VProgramManager::instance()->currentProgram();
    if (!program) {
        fail(tr("没有当前节目，无法生成影片!"));
        return;
    }
    // The program plays from its start while the engine records.
    stopCurrentProgram();
    // The wait also ends early when the run is stopped or another program becomes current. The
    // pointers are compared before isEngineLoaded, so program is used only while it is still the
    // current one.
    const bool timedOut = InvokerHelper::waitUntil(kLoadWaitMs, [&] {
        return m_state != State::Running || VProgramManager::instance()->currentProgram() != program ||
               program->isEngineLoaded();
    });
    // Whatever ended the run during the wait has already cleaned up, so there is nothing to report
    // here.
    if (m_state != State::Running)
        return;
    // The wait can end without a timeout because the program changed, so that is tested again.
    if (timedOut || VProgramManager::instance()->currentProgram() != program) {
        fail(tr("节目未能加载，无法生成影片!"));
        return;
    }
    // The encoder starts before the program plays, so that the beginning is not lost.
    if (player->StartEncode(p.encodeType) != S_OK) {
        fail(tr("编码器启动失败，无法生成影片!"));
        return;
    }
    // Only now do progress and end messages count for this dialog, and only now does fail have an
    // encoder to cancel. It is set before the play command so that no message following from it is
    // dropped.
    m_encoding = true;
    VCMD::runHostOnlyCommand(std::make_shared<CmdImpl::Program::PlayPause>(program, true, 0));
    setRecording(true);
}

void VProduceVideoDlg::runPicture()
{
    const VideoProduceParams& p = *m_params;
    // Started before the checks; fail stops it again when one of them does not hold.
    m_progressTimer.start();
    VEngineApi* api = VEngineApi::current();
    VCanvasItem* canvas = VCanvasManager::instance()->canvasByName(QString::fromLatin1(kOutputCanvas));
    int width = 0, height = 0;
    if (!api || !canvas || !p.regionRect || !p.frameSize(width, height)) {
        fail(tr("生成视频参数错误，无法生成影片!"));
        return;
    }
    // The worker gets copies of these values and never touches the dialog. The engine objects are
    // plain pointers and must outlive the capture.
    VEngineObject* target = canvas->renderTarget();
    const PointRect region = p.regionRect->destRect();
    const QString path = m_workPath;
    // The capture waits for the render thread: it runs off the main thread.
    m_watcher.setFuture(QtConcurrent::run([api, target, region, width, height, path] {
        return api->captureImage(nullptr, target, region, width, height, path);
    }));
}

void VProduceVideoDlg::onPictureFinished()
{
    // stop waits for the capture but cannot take back its finished signal, which may arrive
    // afterwards; by then the state is no longer Running.
    if (m_state != State::Running)
        return;
    m_progressTimer.stop();
    if (!m_watcher.result()) {
        fail(tr("截图失败，无法生成图片!"));
        return;
    }
    // Success is shown only once the file carries its final name.
    if (!completeFile()) {
        fail(tr("保存合成文件失败!"));
        return;
    }
    m_ui.progressBar->setValue(100);
    showFinished();
    // This dialog subscribes to the same message: customEvent then stops the program, which it
    // does only in the Finished state, so showFinished has to come first.
    VMsgEngine::instance()->postMessage(MsgId::EncodingDone, true);
}

// Accepts one end per run: m_encoding is cleared below, so a repeated message, or one that comes
// before StartEncode succeeded, is ignored.
void VProduceVideoDlg::onEncodingDone()
{
    if (m_state != State::Running || !m_encoding)
        return;
    // The engine reports the end before it has closed the file; the cancel
    // runs on its render thread after that, so the file is whole once it returns.
    if (pellumar::IVideoPlayerCOM* player = VVideoPlayerLoader::player())
        player->CancelEncode();
    // Cleared before the file is completed, so that a failure there does not cancel the encoder a
    // second time.
    m_encoding = false;
    setRecording(false);
    // fail does not stop the program, so that is done here before its message appears.
    if (!completeFile()) {
        stopCurrentProgram();
        fail(tr("保存合成文件失败!"));
        return;
    }
    m_ui.progressBar->setValue(100);
    showFinished();
    stopCurrentProgram();
}

bool VProduceVideoDlg::completeFile()
{
    // The engine wrote it with the program's private mask; the produced file
    // is the operator's, readable as the user's other files are.
    giveOperatorsMode(m_workPath);
    // With an error code the rename reports failure instead of throwing. The working file then
    // remains, and the callers delete it through fail.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(m_workPath).toStdString(),
                            QFile::encodeName(m_params->outputPath).toStdString(), error);
    if (error)
        qWarning() << "video production: the finished file" << m_workPath << "could not become" << m_params->outputPath
                   << ":" << QString::fromStdString(error.message());
    return !error;
}

void VProduceVideoDlg::showRunning()
{
    m_ui.frame_finsh->hide();
    m_ui.frame_running->show();
}

void VProduceVideoDlg::showFinished()
{
    // From here on stop regards the file as complete and deletes nothing.
    m_state = State::Finished;
    m_ui.outputSuccBtn->show();
    m_ui.label->setText(tr("导出成功!"));
    m_ui.frame_finsh->show();
    m_ui.frame_running->hide();
    // Cancel has nothing left to stop: the frame offers to open the folder instead.
    setButtonsVisible(VFrameDialog::Ok);
}

// Ends a run from any stage, so each step copes with things that were never started. The message
// comes last, when everything has been cleaned up.
void VProduceVideoDlg::fail(const QString& text, bool tell)
{
    qWarning().noquote() << "video production:" << text << m_params->outputPath;
    // Set first, so that messages or results arriving from now on are ignored.
    m_state = State::Failed;
    m_progressTimer.stop();
    // Nothing of a failed run stays: no encoder, no flag, no working file.
    if (m_output) {
        // An output exists from the configuration onwards, but there is an encoding to cancel only
        // after StartEncode succeeded.
        if (m_encoding)
            VVideoPlayerLoader::player()->CancelEncode();
        removeOutput();
    }
    m_encoding = false;
    setRecording(false);
    // Comes after the output is released, so the engine no longer has the file as its target.
    if (!m_workPath.isEmpty())
        QFile::remove(m_workPath);
    // Success and failure share this frame; a failure only hides the icon and changes the text.
    m_ui.outputSuccBtn->hide();
    m_ui.label->setText(tr("合成失败!"));
    m_ui.frame_finsh->show();
    m_ui.frame_running->hide();
    if (tell)
        VTipDlg::critical(this, tr("合成"), text, VTipDlg::Ok);
}

void VProduceVideoDlg::onCancel()
{
    stop();
    qDebug() << "VProduceVideoDlg::onCancel" << m_params->outputPath;
}

// Serves both onCancel and the destructor and may run twice: the second time m_output is null and
// the finished capture is not waited for.
void VProduceVideoDlg::stop()
{
    const bool complete = m_state == State::Finished;
    // Leaving Running first ends the wait in runVideo and makes late results count for nothing.
    if (m_state == State::Running)
        m_state = State::Failed;
    m_progressTimer.stop();
    // Blocks the caller until the capture has ended; deleting the file earlier would let the
    // capture write it again.
    if (m_params->picture == 1) {
        // The capture still writes into the working file until it ends.
        m_watcher.waitForFinished();
    } else if (m_output) {
        if (pellumar::IVideoPlayerCOM* player = VVideoPlayerLoader::player())
            player->CancelEncode();
        removeOutput();
        stopCurrentProgram();
    }
    m_encoding = false;
    setRecording(false);
    // The path is empty when the production never started.
    if (!complete && !m_workPath.isEmpty())
        QFile::remove(m_workPath);
}

void VProduceVideoDlg::removeOutput()
{
    if (!m_output)
        return;
    // The player lets go of the output before the dialog drops its reference, and the null pointer
    // makes a repeated call harmless.
    if (pellumar::IVideoPlayerCOM* player = VVideoPlayerLoader::player())
        player->RemoveOutput2(m_output);
    m_output->Release();
    m_output = nullptr;
}

// Each path returns false, which keeps the dialog open.
bool VProduceVideoDlg::onOk()
{
    const QString path = m_params->outputPath;
    if (path.isEmpty())
        return false;
    // The file may have been moved or deleted since it was produced, so it is looked up at every
    // press.
    if (!QFileInfo::exists(path)) {
        VTipDlg::warning(this, tr("打开目录"), tr("生成的影片文件不存在!"), VTipDlg::Ok);
        return false;
    }
    if (!OstPlatform::showFileInFolder(path))
        qWarning() << "video production: no file manager could show" << path;
    return false;
}

void VProduceVideoDlg::customEvent(QEvent* event)
{
    switch (int(event->type())) {
        case MsgId::EncodingProgress:
            // A payload of another type makes the conversion throw, and an exception must not
            // leave a Qt event handler.
            try {
                const float percent = VMsgEngine::anyData(MsgId::EncodingProgress, event);
                if (m_state == State::Running && m_encoding) {
                    // The fraction is cut off, so 99.9 shows as 99, and values outside 0 to 100
                    // are held at the ends.
                    m_ui.progressBar->setValue(std::clamp(int(percent), 0, 100));
                    showRunning();
                }
            } catch (const Any::bad_cast_exception&) {
                qWarning() << "video production: an encoding progress without a percentage; ignored";
            }
            break;
        case MsgId::EncodingDone:
            // For a picture, the message posted by onPictureFinished comes back here. An end
            // reported while the capture still runs is ignored.
            if (m_params->picture == 1) {
                if (m_state == State::Finished)
                    stopCurrentProgram();
            } else {
                onEncodingDone();
            }
            break;
        default:
            VDialogContentBase::customEvent(event);
            return;
    }
    event->accept();
}

// Stops whichever program is current at the call, which need not be the one runVideo started;
// without one it does nothing.
void VProduceVideoDlg::stopCurrentProgram()
{
    if (VProgramItem* program = VProgramManager::instance()->currentProgram())
        VCMD::runHostOnlyCommand(std::make_shared<CmdImpl::Program::Stop>(program, 0));
}

// fail and stop clear the setting even when this run never set it.
void VProduceVideoDlg::setRecording(bool on)
{
    VConfiger::instance()->setValue(QStringLiteral("RT_VideoRecording"), on);
}
