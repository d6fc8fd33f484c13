/*
 * Runs the settings page for composing the canvas into a video: it fills the lists, shows only the
 * rows the current choices need and moves settings between the controls and the record manager.
 * The constructor builds the form and fills it before connecting signals, so filling starts no
 * slot. The region travels both ways: typed numbers are written into the rectangle that arrived by
 * message, and its applied geometry is shown in the fields again. Several lists are paired by row
 * with value or guid lists, so both sides must keep the same order. Callbacks installed at
 * start-up let other code reach the page.
 */
#include "panels/videoproduction/makevideopage.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"
#include "model/renderrect.h"
#include "model/videorecordmanager.h"
#include "panels/programeditwidget.h"
#include "panels/properties/progfilequicksettingdlg.h"
#include "renderedit/rendereditwidget.h"
#include "ui/smallcontrols.h"
#include "ui/uilib/orderlist.h"
#include "ui/uilib/toolbutton.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>
#include <QKeyEvent>
#include <QWheelEvent>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

constexpr int kMinSide = 20;
constexpr int kMaxSide = 4096;
const QTime kLongest(4, 0, 0);

const QString kSettingPanel = QStringLiteral(":/settingPanel/Resources/settingPanel/");

// Every id the constructor subscribes to; each has its case in customEvent, and an id added here
// needs one too.
const int kPageMessages[] = {MsgId::RecordRegionRect,     MsgId::RenderRectApplied, MsgId::FileItemAdded,
                             MsgId::FileItemLeavingLayer, MsgId::ProjectClosing,    MsgId::ProjectCloseStarted};

int numberOf(const QLineEdit* edit)
{
    return edit->text().trimmed().toInt();
}

// A side typed below the least one becomes the least, without a signal.
int atLeastMinSide(QLineEdit* edit)
{
    int value = numberOf(edit);
    if (value < kMinSide) {
        value = kMinSide;
        const QSignalBlocker block(edit);
        edit->setText(QString::number(kMinSide));
    }
    return value;
}

// findText gives -1 for a text that is not in the list, and a saved row number may lie past the
// end: both leave the choice as it is.
void selectIndexIfValid(QComboBox* combo, int index)
{
    if (index >= 0 && index < combo->count())
        combo->setCurrentIndex(index);
}

}  // namespace

// Free bytes on the disk that holds a folder, or -1 when the disk cannot be read. The reference is
// to one shared function, so assigning to it replaces the probe for every caller.
std::function<qint64(const QString&)>& VMakeVideoPage::freeSpaceProbe()
{
    static std::function<qint64(const QString&)> probe = [](const QString& folder) -> qint64 {
        const QStorageInfo disk(folder);
        return disk.isValid() && disk.isReady() ? disk.bytesAvailable() : -1;
    };
    return probe;
}

VMakeVideoPage::VMakeVideoPage(QWidget* parent) : QWidget(parent), m_params(std::make_shared<VideoProduceParams>())
{
    setupUi();
    m_ui.btnHigherChoose->setCheckBox(QImage(kSettingPanel + QStringLiteral("btn_openfile_dis_nor_hot_pre.png")),
                                      QImage(kSettingPanel + QStringLiteral("btn_closefile_dis_nor_hot_pre.png")));
    m_ui.pushButton->setTextImage(QImage(kSettingPanel + QStringLiteral("btn_fanye_dis_nor_hot_pre.png")), {}, {});
    initChoices();

    // Letters, digits, underscore and the listed range of Chinese characters, or nothing at all,
    // so no dot, space or path separator can be typed.
    m_ui.lineEdit_Name->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[A-Za-z0-9_\u4e00-\u9fa5]{0,}$")), m_ui.lineEdit_Name));
    m_ui.lineEdit_Name->setMaxLength(30);
    const QVariant projects = readRegistryValue(QStringLiteral("ProjectPath"), QVariant());
    m_ui.lineEdit_path->setText(VVideoRecordManager::recordFolderOf(
        projects.isValid() ? projects.toString() : QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)));
    m_ui.lineEdit_path->setCursorPosition(0);
    m_browseFolder = m_ui.lineEdit_path->text();

    m_ui.cmb_LengthFile->showPopupCallback = [this] { refreshLengthFiles(); };
    m_ui.cmb_AudioChoose->showPopupCallback = [this] { refreshAudioSources(); };
    for (QComboBox* combo : findChildren<QComboBox*>())
        combo->installEventFilter(this);
    m_ui.timeEdit_Lenth->installEventFilter(this);

    connectSignals();
    // Checked means folded, so the page starts with its basic rows. It must follow connectSignals:
    // the toggled signal runs onFoldToggled, which applies the row rules for the first time.
    m_ui.btnHigherChoose->setChecked(true);
    installValidators();

    VMsgEngine* bus = VMsgEngine::instance();
    for (int id : kPageMessages)
        bus->subscribe(this, id);
}

VMakeVideoPage::~VMakeVideoPage()
{
    VMsgEngine::instance()->unsubscribeAll(this);
}

// Null until a RecordRegionRect message has come, and again from the start of a project's closing.
VRenderRectBase* VMakeVideoPage::recordRegionRect() const
{
    return m_regionRect;
}

// Fills the lists and the value lists beside them. Row n of a list means entry n of its values,
// and saved settings hold these row numbers, so inserting or reordering changes both.
void VMakeVideoPage::initChoices()
{
    // Each resolution with the bit rate it brings. The rate must be spelled exactly as in
    // cmb_VideoRate, because it is chosen by its text.
    m_resolutions = {{QStringLiteral("720*576"), QStringLiteral("1Mbps")},
                     {QStringLiteral("1280*720"), QStringLiteral("2Mbps")},
                     {QStringLiteral("1920*1080"), QStringLiteral("4Mbps")}};
    for (const auto& resolution : m_resolutions)
        m_ui.cmb_videoSize->addItem(resolution.first);
    // The custom choice follows the presets, at row 3. saveSettings and loadSettings find it
    // through kCustomSizeIndex, which has to move along when a preset is added.
    m_ui.cmb_videoSize->addItem(tr("自定义"));

    m_ui.cmb_RecordRegion->addItems({tr("画布文件最小矩形区"), tr("自定义")});
    m_ui.cmb_RecordType->addItems({tr("自动"), tr("视频"), tr("图片")});
    m_ui.cmb_VideoLength->addItems({tr("按最长文件的播放时长"), tr("指定文件的播放时长"), tr("指定时长")});
    m_ui.cmb_VideoRate->addItems({QStringLiteral("256Kbps"), QStringLiteral("512Kbps"), QStringLiteral("1Mbps"),
                                  QStringLiteral("1.5Mbps"), QStringLiteral("2Mbps"), QStringLiteral("4Mbps")});
    // Row 3, 1.5Mbps, is 1500 here: a megabit counts as 1000 kilobits.
    m_videoKbps = {256, 512, 1000, 1500, 2000, 4000};
    m_ui.cmb_VideoFPS->addItems({QStringLiteral("18"), QStringLiteral("25"), QStringLiteral("29.97"),
                                 QStringLiteral("30"), QStringLiteral("60")});
    m_frameRates = {18, 25, 29.97, 30, 60};
    resetAudioChoices();
    m_ui.cmb_AudioRate->addItems({QStringLiteral("96Kbps"), QStringLiteral("128Kbps"), QStringLiteral("192Kbps"),
                                  QStringLiteral("240Kbps"), QStringLiteral("320Kbps")});
    m_audioKbps = {96, 128, 192, 240, 320};
    m_ui.cmb_AudioSample->addItems(
        {QStringLiteral("22050"), QStringLiteral("44100"), QStringLiteral("24000"), QStringLiteral("48000")});
    m_sampleRates = {22050, 44100, 24000, 48000};

    m_ui.cmb_VideoFPS->setCurrentText(QStringLiteral("25"));
    m_ui.cmb_AudioSample->setCurrentText(QStringLiteral("48000"));
    m_ui.cmb_AudioRate->setCurrentText(QStringLiteral("128Kbps"));
    // The bit rate of the first resolution, as choosing it would give.
    onResolusionChange(m_ui.cmb_videoSize->currentText());
}

void VMakeVideoPage::connectSignals()
{
    connect(m_ui.cmb_videoSize, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { onResolusionChange(m_ui.cmb_videoSize->itemText(index)); });
    connect(m_ui.cmb_VideoLength, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VMakeVideoPage::onChooseLenthChange);
    connect(m_ui.cmb_RecordRegion, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VMakeVideoPage::onRecordRegionChange);
    connect(m_ui.cmb_RecordType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VMakeVideoPage::onRecordTypeChange);
    connect(m_ui.btn_Edit, &QPushButton::clicked, this, &VMakeVideoPage::onCavasEdit);
    connect(m_ui.btn_View, &QPushButton::clicked, this, &VMakeVideoPage::onCavasView);
    connect(m_ui.btnCreate, &QPushButton::clicked, this, &VMakeVideoPage::onBeginRecord);
    // editingFinished comes with Enter or the loss of focus, so half-typed numbers do not move the
    // region.
    for (QLineEdit* edit : {m_ui.lineEdit_X, m_ui.lineEdit_Y, m_ui.lineEdit_W, m_ui.lineEdit_H})
        connect(edit, &QLineEdit::editingFinished, this, &VMakeVideoPage::onPointRectChange);
    for (QLineEdit* edit : {m_ui.lineEdit_SizeW, m_ui.lineEdit_SizeH})
        connect(edit, &QLineEdit::editingFinished, this, &VMakeVideoPage::onSelfSizeChange);
    connect(m_ui.timeEdit_Lenth, &QTimeEdit::timeChanged, this, &VMakeVideoPage::onTimeEditChange);
    connect(m_ui.btnHigherChoose, &QPushButton::toggled, this, &VMakeVideoPage::onFoldToggled);
    connect(m_ui.pushButton, &QPushButton::clicked, this, &VMakeVideoPage::browse);
}

void VMakeVideoPage::installValidators()
{
    int canvasWidth = 0, canvasHeight = 0;
    VConfiger::getCanvasMaxSize(canvasWidth, canvasHeight);
    // Only when both sides exceed 20000 is each cut by 10: 30000 x 30000 allows 29990 each way,
    // 30000 x 10000 stays.
    if (canvasWidth > 20000 && canvasHeight > 20000) {
        canvasWidth -= 10;
        canvasHeight -= 10;
    }
    m_ui.lineEdit_X->setValidator(new VUILIB::VIntValidator(0, canvasWidth, m_ui.lineEdit_X));
    m_ui.lineEdit_Y->setValidator(new VUILIB::VIntValidator(0, canvasHeight, m_ui.lineEdit_Y));
    // The lower bound is 0 and not kMinSide, so a short entry such as 5 is let through and
    // atLeastMinSide raises it to 20 afterwards.
    for (QLineEdit* edit : {m_ui.lineEdit_W, m_ui.lineEdit_H, m_ui.lineEdit_SizeW, m_ui.lineEdit_SizeH})
        edit->setValidator(new VUILIB::VIntValidator(0, kMaxSide, edit));
}

// ---- row rules ---------------------------------------------------------------------------

bool VMakeVideoPage::isFolded() const
{
    return m_ui.btnHigherChoose->isChecked();
}

// Shows or hides every advanced row first, then lets each rule hide again what its choice does not
// need. The rules come second, or unfolding would show the custom fields of choices that are not
// custom.
void VMakeVideoPage::onFoldToggled(bool folded)
{
    for (QFrame* row : m_ui.advancedRows)
        row->setVisible(!folded);
    onRecordRegionChange(m_ui.cmb_RecordRegion->currentIndex());
    onResolusionChange(m_ui.cmb_videoSize->currentText());
    onChooseLenthChange(m_ui.cmb_VideoLength->currentIndex());
    onRecordTypeChange(m_ui.cmb_RecordType->currentIndex());
}

void VMakeVideoPage::onRecordRegionChange(int index)
{
    const bool custom = index == 1 && !isFolded();
    for (QFrame* row : {m_ui.frame_TimeAction, m_ui.frame_Info_3, m_ui.frame_Info_4})
        row->setVisible(custom);
    // Row 0 takes the region off the canvas whatever the boxes say. The canvas follows the choice
    // and not the fold, so folding the page does not remove a custom region.
    if (index == 0) {
        VMsgEngine::instance()->postAny(MsgId::RecordRegionShown, false, false);
        VMsgEngine::instance()->postAny(MsgId::RecordRegionEditing, false, false);
    } else {
        onCavasView();
    }
}

// A preset chooses its bit rate as well, 1920*1080 giving 4Mbps. Text matching no preset is the
// custom choice, the only one with size fields.
void VMakeVideoPage::onResolusionChange(const QString& text)
{
    bool known = false;
    for (const auto& resolution : m_resolutions) {
        if (resolution.first == text) {
            m_ui.cmb_VideoRate->setCurrentText(resolution.second);
            known = true;
        }
    }
    m_ui.frame_SelfSize->setVisible(!known && !isFolded());
}

void VMakeVideoPage::onChooseLenthChange(int index)
{
    if (index == -1)
        return;
    m_ui.frame_Label_3->setVisible(index == 1 && !isFolded());
    m_ui.frame_DesOrderTime->setVisible(index == 2 && !isFolded());
}

void VMakeVideoPage::onRecordTypeChange(int index)
{
    // Rows 0 and 1, automatic and video, have rates, sound and a length; a picture hides them.
    const bool shown = index <= 1 && !isFolded();
    for (QFrame* row : {m_ui.frame_Label_5, m_ui.frame_Label_6, m_ui.frame_Label_4, m_ui.frame_Label_8,
                        m_ui.frame_Label_7, m_ui.frame_Label_2})
        row->setVisible(shown);
}

// ---- the region on the canvas ------------------------------------------------------------

bool VMakeVideoPage::isRegionEditing() const
{
    return m_ui.btn_View->isChecked() && m_ui.btn_Edit->isChecked() && m_ui.cmb_RecordRegion->currentIndex() == 1;
}

void VMakeVideoPage::onCavasView()
{
    // Posts whether the region is shown and, if it is, the editing state with it, since the edit
    // box may still be ticked from before. The edit box is offered only while the view box is
    // ticked.
    const bool show = m_ui.btn_View->isChecked() && m_ui.cmb_RecordRegion->currentIndex() == 1;
    VMsgEngine::instance()->postAny(MsgId::RecordRegionShown, show, false);
    if (show)
        onCavasEdit();
    m_ui.btn_Edit->setVisible(m_ui.btn_View->isChecked());
}

void VMakeVideoPage::onCavasEdit()
{
    VMsgEngine::instance()->postAny(MsgId::RecordRegionEditing, isRegionEditing(), false);
}

void VMakeVideoPage::onPointRectChange()
{
    VRenderRectBase* rect = m_regionRect;
    if (!rect)
        return;
    const int x = numberOf(m_ui.lineEdit_X);
    const int y = numberOf(m_ui.lineEdit_Y);
    const int width = atLeastMinSide(m_ui.lineEdit_W);
    const int height = atLeastMinSide(m_ui.lineEdit_H);
    rect->destRect() = PointRect::fromOrigin(QPointF(x, y), 0, width, height);
    rect->applyToEngine(true);
}

void VMakeVideoPage::onSelfSizeChange()
{
    atLeastMinSide(m_ui.lineEdit_SizeW);
    atLeastMinSide(m_ui.lineEdit_SizeH);
}

void VMakeVideoPage::onTimeEditChange(const QTime& time)
{
    // Zero becomes 10 seconds and anything over 4 hours becomes 4 hours. setTime runs this slot
    // again, but the corrected value passes both tests, so it ends there.
    if (time == QTime(0, 0))
        m_ui.timeEdit_Lenth->setTime(QTime(0, 0, 10));
    else if (time > kLongest)
        m_ui.timeEdit_Lenth->setTime(kLongest);
}

void VMakeVideoPage::showRegionGeometry(VRenderRectBase* rect)
{
    if (!rect || rect != m_regionRect || !dynamic_cast<VRenderEditWidget*>(rect->mapper()))
        return;
    const PointRect& quad = rect->destRect();
    float width = 0, height = 0;
    quad.size(width, height);
    const std::pair<QLineEdit*, double> values[] = {
        {m_ui.lineEdit_X, quad.ltx}, {m_ui.lineEdit_Y, quad.lty}, {m_ui.lineEdit_W, width}, {m_ui.lineEdit_H, height}};
    // Rounded to whole pixels, 99.6 becoming 100. The signals are blocked so that showing a value
    // does not act as typing one.
    for (const auto& [edit, value] : values) {
        const QSignalBlocker block(edit);
        edit->setText(QString::number(qRound(value)));
    }
}

// ---- the file lists ------------------------------------------------------------------------

qint64 VMakeVideoPage::playLength(const VProgramFileItemBase* item)
{
    if (!item)
        return 0;
    // Play modes 0 to 2 have a duration; any other mode, like a missing item, counts as 0.
    const int mode = item->timeInfo().iPlayMode;
    return mode >= 0 && mode <= 2 ? item->playDuration() : 0;
}

void VMakeVideoPage::refreshLengthFiles()
{
    VProgramItem* program = VProgramManager::instance()->currentProgram();
    if (!program)
        return;
    // The list and the guids are emptied and filled together, which keeps row n and guid n the
    // same file. Without a program both stay as they were.
    m_ui.cmb_LengthFile->clear();
    m_lengthFileGuids.clear();
    for (VProgramFileItemBase* item : program->fileItems(-1)) {
        const qint64 length = playLength(item);
        // QTime wraps at midnight, so the shown length stops at 86399999 ms, 23:59:59; a file of
        // 25 hours shows that instead of 01:00:00. The item's data keeps the full length.
        const QString shown =
            QTime(0, 0).addMSecs(int(std::min<qint64>(length, 86399999))).toString(QStringLiteral("hh:mm:ss"));
        m_ui.cmb_LengthFile->addItem(item->record().name + QLatin1Char('-') + shown, length);
        m_lengthFileGuids << item->guid();
    }
    // An empty list still gets one row with length 0, and a matching guid entry, so row 0 exists.
    if (m_lengthFileGuids.isEmpty()) {
        m_lengthFileGuids << QStringLiteral("null");
        m_ui.cmb_LengthFile->addItem(tr("没有文件设置了播放时长"), qint64(0));
    }
}

void VMakeVideoPage::refreshAudioSources()
{
    VProgramItem* program = VProgramManager::instance()->currentProgram();
    if (!program)
        return;
    // The two fixed choices come first, so the first file lands in row 2 of both the list and the
    // guids.
    resetAudioChoices();
    for (VProgramFileItemBase* item : program->fileItems(kAudioSourceKinds)) {
        m_ui.cmb_AudioChoose->addItem(item->record().name);
        m_audioGuids << item->guid();
    }
}

void VMakeVideoPage::resetAudioChoices()
{
    m_ui.cmb_AudioChoose->clear();
    m_ui.cmb_AudioChoose->addItems({tr("自动"), tr("无")});
    m_audioGuids = QStringList{QStringLiteral("nullAuto"), QStringLiteral("nullNone")};
}

void VMakeVideoPage::scheduleListRefresh()
{
    // Items announce themselves while they are still being added or taken
    // out: the lists are rebuilt once the change is over.
    if (m_refreshQueued)
        return;
    // The flag folds a burst into one rebuild: ten files added together queue one timer. It is
    // cleared before the rebuild, so a later change can queue the next.
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refreshLengthFiles();
        refreshAudioSources();
    });
}

// ---- load and save ----------------------------------------------------------------------------

void VMakeVideoPage::saveSettings()
{
    // Writes into the manager's own settings. The length choice, its file and the audio source are
    // not among them; loadSettings resets those instead.
    st_VideoRecordSettings& s = *VVideoRecordManager::instance()->settings();
    s.name = m_ui.lineEdit_Name->text().trimmed();
    s.path = m_ui.lineEdit_path->text();
    s.visible = m_ui.btn_View->isChecked();
    s.editable = m_ui.btn_Edit->isChecked();
    s.customSize = m_ui.cmb_videoSize->currentIndex() >= kCustomSizeIndex;
    // Left, top, width and height, as in 0,0,1920,1080; loadSettings expects exactly four parts.
    s.position =
        QStringLiteral("%1,%2,%3,%4")
            .arg(m_ui.lineEdit_X->text(), m_ui.lineEdit_Y->text(), m_ui.lineEdit_W->text(), m_ui.lineEdit_H->text());
    s.recordType = m_ui.cmb_RecordType->currentIndex();
    s.recordRegion = m_ui.cmb_RecordRegion->currentIndex();
    s.size = s.customSize ? QStringLiteral("%1*%2").arg(m_ui.lineEdit_SizeW->text().trimmed(),
                                                        m_ui.lineEdit_SizeH->text().trimmed())
                          : m_ui.cmb_videoSize->currentText();
    s.videoBitrate = m_ui.cmb_VideoRate->currentIndex();
    s.fps = m_ui.cmb_VideoFPS->currentIndex();
    s.audioBitrate = m_ui.cmb_AudioRate->currentIndex();
    s.audioSampleRate = m_ui.cmb_AudioSample->currentIndex();
}

void VMakeVideoPage::loadSettings()
{
    const st_VideoRecordSettings& s = *VVideoRecordManager::instance()->settings();
    // Their signals stay blocked until the function returns, so no slot sees settings that are
    // half loaded.
    std::vector<QSignalBlocker> quiet;
    quiet.reserve(8);
    for (QObject* o :
         std::initializer_list<QObject*>{m_ui.lineEdit_X, m_ui.lineEdit_Y, m_ui.lineEdit_W, m_ui.lineEdit_H,
                                         m_ui.btn_View, m_ui.btn_Edit, m_ui.cmb_RecordRegion, m_ui.cmb_RecordType})
        quiet.emplace_back(o);

    m_ui.lineEdit_Name->setText(s.name);
    m_ui.lineEdit_path->setText(s.path);
    m_ui.lineEdit_path->setCursorPosition(0);
    // cmb_videoSize is not blocked: a new choice here runs onResolusionChange, which may also pick
    // a bit rate. That is why the saved rate is loaded further down, after the resolution.
    if (s.customSize) {
        m_ui.cmb_videoSize->setCurrentIndex(kCustomSizeIndex);
        m_ui.frame_SelfSize->hide();
        const QStringList parts = s.size.split(QLatin1Char('*'));
        if (parts.size() == 2) {
            m_ui.lineEdit_SizeW->setText(parts.at(0));
            m_ui.lineEdit_SizeH->setText(parts.at(1));
        }
    } else {
        selectIndexIfValid(m_ui.cmb_videoSize, m_ui.cmb_videoSize->findText(s.size));
    }
    m_ui.btn_Edit->setChecked(s.editable);
    m_ui.btn_View->setChecked(s.visible);
    selectIndexIfValid(m_ui.cmb_RecordRegion, s.recordRegion);
    selectIndexIfValid(m_ui.cmb_RecordType, s.recordType);
    selectIndexIfValid(m_ui.cmb_VideoFPS, s.fps);
    selectIndexIfValid(m_ui.cmb_AudioRate, s.audioBitrate);
    selectIndexIfValid(m_ui.cmb_AudioSample, s.audioSampleRate);
    selectIndexIfValid(m_ui.cmb_VideoRate, s.videoBitrate);
    const QStringList position = s.position.split(QLatin1Char(','));
    if (position.size() == 4) {
        m_ui.lineEdit_X->setText(position.at(0));
        m_ui.lineEdit_Y->setText(position.at(1));
        m_ui.lineEdit_W->setText(position.at(2));
        m_ui.lineEdit_H->setText(position.at(3));
    }
    m_ui.cmb_VideoLength->setCurrentIndex(0);
    // Called directly, because setting row 0 emits nothing when row 0 is already chosen.
    onChooseLenthChange(0);
    m_ui.cmb_LengthFile->clear();
    m_lengthFileGuids.clear();
    resetAudioChoices();
    m_ui.cmb_AudioChoose->setCurrentIndex(0);
    m_ui.timeEdit_Lenth->setTime(QTime(1, 0, 0));
}

// ---- events -------------------------------------------------------------------------------------

bool VMakeVideoPage::eventFilter(QObject* watched, QEvent* event)
{
    // The window's single-key shortcuts (digits, arrows) would take the keys
    // that edit the length: while the time field has the focus they are its own.
    if (event->type() == QEvent::ShortcutOverride && watched == m_ui.timeEdit_Lenth) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes Qt deliver the key as an ordinary press to the field.
        // Combinations with Ctrl, Alt or Meta are left to the shortcuts.
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            event->accept();
            return true;
        }
    }
    // The wheel turns a list or the time only under the keyboard focus, so
    // scrolling the page does not change them on the way.
    if (event->type() == QEvent::Wheel) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (qobject_cast<QComboBox*>(widget) || widget == m_ui.timeEdit_Lenth) && !widget->hasFocus())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void VMakeVideoPage::customEvent(QEvent* event)
{
    const int id = int(event->type());
    // The payload readers throw when the payload has another type; the message is then logged and
    // dropped here, because an exception must not leave a Qt event handler.
    try {
        switch (id) {
            case MsgId::RecordRegionRect:
                // The new rectangle takes the page's numbers first and is shown after that.
                // onCavasView posts the editing state only for a shown region, so onCavasEdit
                // follows to report it in the other case too.
                m_regionRect = VMsgEngine::anyData(MsgId::RecordRegionRect, event);
                onPointRectChange();
                onCavasView();
                onCavasEdit();
                break;
            case MsgId::RenderRectApplied: {
                VRenderRectBase* rect = m_regionRect;
                if (rect && VMsgEngine::dataOf(MsgId::RenderRectApplied, event) == rect)
                    showRegionGeometry(rect);
                break;
            }
            case MsgId::FileItemAdded:
            case MsgId::FileItemLeavingLayer:
                scheduleListRefresh();
                break;
            case MsgId::ProjectClosing:
                // The defaults go into the settings first, because loadSettings reads them from
                // there.
                VVideoRecordManager::instance()->resetDefaults();
                loadSettings();
                break;
            case MsgId::ProjectCloseStarted:
                // The page lets go of the rectangle as the closing starts, so later edits in the
                // fields do not touch it.
                m_regionRect = nullptr;
                break;
            default:
                QWidget::customEvent(event);
                return;
        }
    } catch (const Any::bad_cast_exception&) {
        qWarning() << "video production page: message" << id << "carries a payload of another type; ignored";
    }
    event->accept();
}

void VMakeVideoPage::browse()
{
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("请选择文件夹"), m_browseFolder, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return;
    m_browseFolder = QDir::toNativeSeparators(chosen);
    m_ui.lineEdit_path->setText(m_browseFolder);
    m_ui.lineEdit_path->setCursorPosition(0);
}

// ---- start-up wiring ------------------------------------------------------------------------------

void installVideoProductionServices()
{
    VProgFileQuickSettingDlg::services().createMakeVideoPage = [](QWidget* parent) -> QWidget* {
        return new VMakeVideoPage(parent);
    };
    // Looks the page up on each call and captures nothing, so it can be asked before a page exists
    // and after one is gone, answering false.
    VProgramEditWidget::services().isRegionEditing = [] {
        const VMakeVideoPage* page = VMakeVideoPage::instance();
        return page && page->isRegionEditing();
    };
    VVideoRecordPageHooks& record = VVideoRecordManager::pageHooks();
    // Without a page the manager's settings stay as they are in both directions.
    record.saveSettings = [] {
        if (VMakeVideoPage* page = VMakeVideoPage::instance())
            page->saveSettings();
    };
    record.loadSettings = [] {
        if (VMakeVideoPage* page = VMakeVideoPage::instance())
            page->loadSettings();
    };
}
