#pragma once
// The video-production page: the tab "合成" of the quick-settings panel. The
// operator chooses the region of the output canvas to record (the bounding
// box of the current program's files, or a custom rectangle shown and dragged
// on the program editor's canvas), a video or a picture, the output size, the
// length, the video and sound parameters, a name and a folder. The choices are
// stored in the project through the video-record manager; "开始合成" checks
// them, fills a VideoProduceParams record and runs the production dialog.
//
// One page lives for the life of the main window (instance()); the program
// editor asks it whether a region is being edited, and the video-record
// manager has it store and show the project's record.
//
// The code is split by responsibility:
//   makevideopage.cpp      choices, row rules, region on the canvas, bus, load and save
//   makevideostart.cpp     the start: parameters, checks, the production dialog
//   makevideoform.cpp      the form: rows and widgets by their object names

#include "core/createinstance.h"
#include "panels/videoproduction/videoproduceparams.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTime;
class QTimeEdit;
class VComboBox;
class VFrameDialog;
class VProgramFileItemBase;
class VProgramItem;
class VRenderRectBase;
namespace VUILIB {
class VToolButton;
}

class VMakeVideoPage : public QWidget, public CreateInstance<VMakeVideoPage>
{
    Q_OBJECT

public:
    struct Ui
    {
        QScrollArea* scrollArea = nullptr;
        QFrame* frame_Info = nullptr;
        QLineEdit* lineEdit_Name = nullptr;
        QFrame* frame_Info_2 = nullptr;
        QLineEdit* lineEdit_path = nullptr;
        VUILIB::VToolButton* pushButton = nullptr;
        QFrame* frame = nullptr;
        VUILIB::VToolButton* btnHigherChoose = nullptr;
        QFrame* frame_Label_10 = nullptr;
        VComboBox* cmb_RecordRegion = nullptr;
        QFrame* frame_TimeAction = nullptr;
        VUILIB::VToolButton* btn_View = nullptr;
        VUILIB::VToolButton* btn_Edit = nullptr;
        QFrame* frame_Info_3 = nullptr;
        QLineEdit* lineEdit_X = nullptr;
        QLineEdit* lineEdit_Y = nullptr;
        QFrame* frame_Info_4 = nullptr;
        QLineEdit* lineEdit_W = nullptr;
        QLineEdit* lineEdit_H = nullptr;
        QFrame* frame_Label_11 = nullptr;
        VComboBox* cmb_RecordType = nullptr;
        QFrame* frame_Label = nullptr;
        VComboBox* cmb_videoSize = nullptr;
        QFrame* frame_SelfSize = nullptr;
        QLineEdit* lineEdit_SizeW = nullptr;
        QLineEdit* lineEdit_SizeH = nullptr;
        QFrame* frame_Label_2 = nullptr;
        VComboBox* cmb_VideoLength = nullptr;
        QFrame* frame_Label_3 = nullptr;
        VComboBox* cmb_LengthFile = nullptr;
        QFrame* frame_DesOrderTime = nullptr;
        QTimeEdit* timeEdit_Lenth = nullptr;
        QFrame* frame_Label_5 = nullptr;
        VComboBox* cmb_VideoRate = nullptr;
        QFrame* frame_Label_6 = nullptr;
        VComboBox* cmb_VideoFPS = nullptr;
        QFrame* frame_Label_4 = nullptr;
        VComboBox* cmb_AudioChoose = nullptr;
        QFrame* frame_Label_8 = nullptr;
        VComboBox* cmb_AudioRate = nullptr;
        QFrame* frame_Label_7 = nullptr;
        VComboBox* cmb_AudioSample = nullptr;
        QFrame* frame_Label_9 = nullptr;
        QPushButton* btnCreate = nullptr;
        // The rows the fold button hides, from the region row to the sample-rate row.
        QList<QFrame*> advancedRows;
    };

    // Index of "自定义" in the resolution list.
    static constexpr int kCustomSizeIndex = 3;
    // Media kinds that can give the sound: video, audio, network stream, play list, web page.
    static constexpr int kAudioSourceKinds = 0x1483;

    explicit VMakeVideoPage(QWidget* parent = nullptr);
    ~VMakeVideoPage() override;

    const Ui& ui() const { return m_ui; }

    // The page's state into the manager's record, and the record onto the page.
    void saveSettings();
    void loadSettings();
    // True while the custom region is shown and edited on the canvas.
    bool isRegionEditing() const;

    void refreshLengthFiles();
    void refreshAudioSources();
    // How long a file item plays, in ms, by its play mode (0 for an unknown mode).
    static qint64 playLength(const VProgramFileItemBase* item);

    // The program editor's record-region rect, null until it sends one.
    VRenderRectBase* recordRegionRect() const;
    std::shared_ptr<const VideoProduceParams> params() const { return m_params; }

    // Free bytes on the disk holding a folder, negative when unknown; tests replace it.
    static std::function<qint64(const QString& folder)>& freeSpaceProbe();

public slots:
    void onResolusionChange(const QString& text);
    void onChooseLenthChange(int index);
    void onCavasView();
    void onCavasEdit();
    void onBeginRecord();
    void onPointRectChange();
    void onTimeEditChange(const QTime& time);
    void onSelfSizeChange();
    void onRecordRegionChange(int index);
    void onRecordTypeChange(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    // makevideoform.cpp
    void setupUi();
    // makevideopage.cpp
    void initChoices();
    void connectSignals();
    void installValidators();
    void onFoldToggled(bool folded);
    bool isFolded() const;
    void browse();
    void showRegionGeometry(VRenderRectBase* rect);
    void resetAudioChoices();
    void scheduleListRefresh();
    // makevideostart.cpp
    void fitRegionToFiles();
    bool checkBeforeStart();
    void buildParams();
    bool hasRecordableObjects() const;
    void runProduction();
    QWidget* messageParent() const;

    Ui m_ui;
    VFrameDialog* m_runningDialog = nullptr;
    // Resolution text and its default video bit-rate text, in order.
    QList<std::pair<QString, QString>> m_resolutions;
    QString m_browseFolder;
    QVector<int> m_videoKbps;
    QVector<double> m_frameRates;
    QVector<int> m_audioKbps;
    QVector<int> m_sampleRates;
    QStringList m_lengthFileGuids;
    QStringList m_audioGuids;
    QPointer<VRenderRectBase> m_regionRect;
    std::shared_ptr<VideoProduceParams> m_params;
    bool m_refreshQueued = false;
};

// Start-up wiring: the quick-settings panel's page, the program editor's
// region question and the video-record manager's page hooks.
void installVideoProductionServices();
