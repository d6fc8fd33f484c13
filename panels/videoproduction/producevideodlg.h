#pragma once
// One video production, the content page of the frame titled "合成" that the
// video-production page runs: it records a region of the output canvas into
// an MP4 file through an encoder output of the engine, or saves one picture
// of that region as a JPG file. A progress bar shows while it runs; once the
// file is complete a success line shows and the frame's only button is Ok,
// which shows the file in its folder; a failure line shows when it could not
// be made (with a message saying why).
//
// The engine writes into a working file of its own beside the output file
// (".<name>.<random>.part.mp4" or ".jpg"), which takes the output file's name
// only when the production is complete: stopping early deletes that working
// file and never a file that was there before. "RT_VideoRecording" is true
// only while the engine encodes for this dialog.

#include "panels/videoproduction/videoproduceparams.h"
#include "ui/dialogcontentbase.h"

#include <QFutureWatcher>
#include <QString>
#include <QTimer>

#include <memory>

class QFrame;
class QLabel;
class QProgressBar;
namespace pellumar {
class IOstrevaneOutput;
}
namespace VUILIB {
class VToolButton;
}

class VProduceVideoDlg : public VDialogContentBase
{
    Q_OBJECT

public:
    struct Ui
    {
        QFrame* frame_running = nullptr;
        QProgressBar* progressBar = nullptr;
        QFrame* frame_finsh = nullptr;
        VUILIB::VToolButton* outputSuccBtn = nullptr;
        QLabel* label = nullptr;
    };

    enum class State
    {
        Idle,
        Running,
        Finished,
        Failed
    };

    explicit VProduceVideoDlg(std::shared_ptr<const VideoProduceParams> params, QWidget* parent = nullptr);
    ~VProduceVideoDlg() override;

    // Starts the production (the record argument is not used).
    void setData(void* record) override;
    // Stops the production; an incomplete working file is deleted.
    void onCancel() override;
    // Shows the finished file in the file manager; the dialog stays open.
    bool onOk() override;

    const Ui& ui() const { return m_ui; }
    State state() const { return m_state; }
    // The file the engine writes until the production is complete.
    QString workingPath() const { return m_workPath; }

protected:
    void customEvent(QEvent* event) override;

private:
    void buildForm();
    void runVideo();
    void runPicture();
    void onPictureFinished();
    void onEncodingDone();
    // Gives the working file the output file's name (replacing one there).
    bool completeFile();
    void showRunning();
    void showFinished();
    void fail(const QString& text, bool tell = true);
    void stop();
    void removeOutput();
    static void stopCurrentProgram();
    static void setRecording(bool on);

    Ui m_ui;
    std::shared_ptr<const VideoProduceParams> m_params;
    State m_state = State::Idle;
    QString m_workPath;
    pellumar::IOstrevaneOutput* m_output = nullptr;
    bool m_encoding = false;
    QTimer m_progressTimer;
    int m_progress = 0;
    QFutureWatcher<bool> m_watcher;
};
