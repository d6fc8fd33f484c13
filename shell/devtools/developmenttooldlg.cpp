/*
 * Runs a developer window whose switches reach the engine, the settings and the monitors, and
 * which shows two clocks taken from reports on the message bus. The constructor builds the form
 * first, since the connections need its widgets, and subscribes to the clock tick last. A report
 * comes in through customEvent as text and goes to showClockReport, which either writes a failure
 * line into the label or has clockTexts and clockFields turn it into two readable times. The
 * engine is looked up anew on each use and may be absent; the click then changes only the button.
 */
#include "shell/devtools/developmenttooldlg.h"

#include "core/any.h"
#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "display/monitoritem.h"
#include "display/monitormanager.h"
#include "model/engineapi.h"
#include "panels/outputdebuginfo.h"
#include "ui/uilib/toolbutton.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTextEdit>
#include <QTime>
#include <QVBoxLayout>

#include <cstring>
#include <ctime>

namespace {

// The check-box pictures, loaded once per process and shared by every check box.
const QImage& uncheckedPicture()
{
    static const QImage image(QStringLiteral(":/settingPanel/Resources/settingPanel/btn_notcheck_dis_nor_hot_pre.png"));
    return image;
}

const QImage& checkedPicture()
{
    static const QImage image(QStringLiteral(":/settingPanel/Resources/settingPanel/btn_check_dis_nor_hot_pre.png"));
    return image;
}

const char kEditStyle[] = "color: rgb(0, 0, 0);\nbackground-color: rgb(255, 255, 255);\nfont: 75 24pt \"Arial\";";
const char kLabelStyle[] = "color: rgb(255, 255, 255);\nfont: 75 14pt \"Arial\";\n";
// The font name is not ASCII, so the style has to be converted with fromUtf8; read as Latin-1 it
// would name no such font.
const char kButtonStyle[] = "color: rgb(255, 255, 255);\nfont: 11pt \"微软雅黑\";";
// The program's dark window with white labels on the switches.
const char kWindowStyle[] = "#VDevelopmentToolDlg{background-color:#2A2E3A;}"
                            "QRadioButton, VUILIB--VToolButton{color:#FFFFFF;}";

// Engine reports are a few dozen characters; anything much longer is not one.
constexpr int kMaxReportLength = 200;

// The parent owns the button, so the window keeps the returned pointer without deleting it. The
// same holds for the other widget helpers below.
VUILIB::VToolButton* checkBox(const char* name, const QString& text, QWidget* parent)
{
    auto* box = new VUILIB::VToolButton(parent);
    box->setObjectName(QLatin1String(name));
    box->setText(text);
    box->setCheckBox(uncheckedPicture(), checkedPicture());
    box->setFixedSize(220, 24);
    return box;
}

VUILIB::VToolButton* pushButton(const char* name, const QString& text, QWidget* parent)
{
    auto* button = new VUILIB::VToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setTextImage(QImage(QStringLiteral(":/mediaitem/Resources/mediaItem/iconSendBtn.png")), {}, {});
    button->setStyleSheet(QString::fromUtf8(kButtonStyle));
    button->setFixedSize(130, 30);
    return button;
}

QRadioButton* radioButton(const char* name, const QString& text, QWidget* parent)
{
    auto* radio = new QRadioButton(text, parent);
    radio->setObjectName(QLatin1String(name));
    radio->setFixedSize(200, 16);
    radio->setIconSize(QSize(16, 16));
    radio->setStyleSheet(QStringLiteral("background: transparent;"));
    return radio;
}

QTextEdit* clockEdit(const char* name, QWidget* parent)
{
    auto* edit = new QTextEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setFixedHeight(62);
    // Only the width may grow; the height stays at the fixed value set above.
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    edit->setStyleSheet(QString::fromUtf8(kEditStyle));
    return edit;
}

QHBoxLayout* switchRow(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(30);
    row->setContentsMargins(20, 0, 0, 0);
    column->addLayout(row);
    return row;
}

QHBoxLayout* editRow(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    column->addLayout(row);
    return row;
}

// Whole seconds and the millisecond part of a time in ms, the part never negative.
void splitMs(qint64 ms, qint64& seconds, int& rest)
{
    // Division truncates toward zero, so negative times need a correction: -1500 first gives -1
    // and -500, then -2 and 500, and -2 x 1000 + 500 is again -1500.
    seconds = ms / 1000;
    rest = int(ms % 1000);
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
}

}  // namespace

VDevelopmentToolDlg::VDevelopmentToolDlg(QWidget* parent) : QWidget(parent)
{
    buildForm();

    // The clicked signal does not come from setChecked, so the initial states set in buildForm are
    // not sent to the engine.
    connect(m_log, &QPushButton::clicked, this, [this] {
        if (VEngineApi* api = VEngineApi::current())
            api->enableSyncLog(m_log->isChecked());
    });
    // Ticked: the engine presents only the frames that changed.
    connect(m_rateOpt, &QPushButton::clicked, this, [this] {
        if (VEngineApi* api = VEngineApi::current())
            api->setContinuousRender(!m_rateOpt->isChecked());
    });
    connect(m_testTool, &QPushButton::clicked, this,
            [] { VMsgEngine::instance()->postMessage(MsgId::OpenAutomaticTestTool, false); });
    // Stores the choice in the settings and then passes it on to the monitors as 1 or 0, limited
    // by the filter to items isScreenItem accepts.
    connect(m_drawLine, &QPushButton::clicked, this, [this] {
        const bool on = m_drawLine->isChecked();
        VConfiger::instance()->setValue(QStringLiteral("DrawLine"), on);
        VMonitorManager::instance()->updateAllAnalogMonitor([](VMonitorItem* item) { return isScreenItem(item); },
                                                            on ? 1 : 0);
    });
    connect(m_debugButton, &QPushButton::clicked, this, [this] {
        // The panel is made on the first click and reused afterwards. This window is its parent
        // and destroys it, and the cast below relies on the pointer being set here to this very
        // type.
        if (!m_debugInfo)
            m_debugInfo = new VOutPutDebugInfo(this);
        static_cast<VOutPutDebugInfo*>(m_debugInfo)->showRefreshed();
    });
    // Each click sends the clock of the selected button, the same one again included.
    for (QRadioButton* radio : {m_hard, m_soft})
        connect(radio, &QRadioButton::clicked, this, [this] {
            // Both buttons share this handler. Qt updates the checked states before it emits
            // clicked, so looking at m_soft alone is enough: 1 for the software clock, 0 for the
            // hardware clock.
            if (VEngineApi* api = VEngineApi::current())
                api->setClockType(m_soft->isChecked() ? 1 : 0);
        });

    // Comes last because a report writes into the label and the edits, which must exist by then.
    VMsgEngine::instance()->subscribe(this, MsgId::BaseTimeTick);
}

VDevelopmentToolDlg::~VDevelopmentToolDlg()
{
    // The bus was given a bare pointer to this window, so the subscription must end before the
    // window is gone.
    VMsgEngine::instance()->unsubscribeAll(this);
}

void VDevelopmentToolDlg::buildForm()
{
    // The window style selects by this very name; if the two differ, the dark background is lost.
    setObjectName(QStringLiteral("VDevelopmentToolDlg"));
    resize(893, 407);
    setWindowTitle(tr("VDevelopmentToolDlg"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromUtf8(kWindowStyle));

    auto* column = new QVBoxLayout(this);
    column->setSpacing(30);
    column->setContentsMargins(0, 20, 0, 0);

    QHBoxLayout* row1 = switchRow(column);
    m_log = checkBox("checkBox_Log", tr("启用日志打印"), this);
    m_rateOpt = checkBox("checkBox_RateOpt", tr("开启帧率优化"), this);
    m_testTool = pushButton("btn_TestTool", tr("测试工具"), this);
    row1->addWidget(m_log);
    row1->addWidget(m_rateOpt);
    row1->addWidget(m_testTool);
    row1->addStretch();

    QHBoxLayout* row2 = switchRow(column);
    m_drawLine = checkBox("checkBox_DrawLine", tr("启用画线"), this);
    m_timeAdjust = checkBox("checkBox_TimeAdjust", tr("启用时间校正"), this);
    m_timeAdjust->setChecked(true);
    m_debugButton = pushButton("btn_DebugInfo", tr("性能面板"), this);
    row2->addWidget(m_drawLine);
    row2->addWidget(m_timeAdjust);
    row2->addWidget(m_debugButton);
    row2->addStretch();

    // Both radio buttons share this window as parent: exactly one is selected.
    QHBoxLayout* row3 = switchRow(column);
    m_hard = radioButton("radio_Hard", tr("硬件同步时钟"), this);
    m_soft = radioButton("radio_Soft", tr("软件同步时钟"), this);
    // Only marks the button; no clock type is sent until one of the two is clicked.
    m_soft->setChecked(true);
    row3->addWidget(m_hard);
    row3->addWidget(m_soft);
    row3->addStretch();

    QHBoxLayout* row4 = editRow(column);
    m_realEdit = clockEdit("realEdit", this);
    row4->addWidget(m_realEdit);
    row4->addItem(new QSpacerItem(140, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

    QHBoxLayout* row5 = editRow(column);
    m_adjustEdit = clockEdit("adjustEdit", this);
    row5->addWidget(m_adjustEdit);
    row5->addItem(new QSpacerItem(140, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setStyleSheet(QString::fromUtf8(kLabelStyle));
    column->addWidget(m_label);
}

void VDevelopmentToolDlg::customEvent(QEvent* event)
{
    event->accept();
    // Qt delivers custom events of other types here too, and their payload must not be read as a
    // clock report.
    if (int(event->type()) != MsgId::BaseTimeTick)
        return;
    // Reading the payload throws when it holds no text. The exception is caught here because Qt
    // does not support exceptions leaving an event handler.
    try {
        showClockReport(VMsgEngine::anyData(MsgId::BaseTimeTick, event));
    } catch (const Any::bad_cast_exception&) {
        qWarning() << "VDevelopmentToolDlg: a clock report without its text is ignored";
    }
}

void VDevelopmentToolDlg::showClockReport(const QString& report)
{
    if (report.size() > kMaxReportLength)
        return;
    if (report.contains(QLatin1String("error"))) {
        // The count is the second comma field: "error,3" gives 3, and a missing or unreadable
        // number gives 0.
        const int lost = report.section(QLatin1Char(','), 1, 1).toInt();
        // The line carries its time because it stays in place: later good reports change only the
        // two edits.
        m_label->setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))
                         + tr(" 备端获取基准时钟失败 %1").arg(lost));
        return;
    }
    QString adjusted;
    QString real;
    if (!clockTexts(report, adjusted, real))
        return;
    m_adjustEdit->setText(adjusted);
    m_realEdit->setText(real);
}

// Expects two millisecond values, the adjusted clock first and the real one second; spaces around
// them are accepted and further fields ignored. On false both output strings are unchanged.
bool VDevelopmentToolDlg::clockTexts(const QString& report, QString& adjusted, QString& real)
{
    const QStringList parts = report.split(QLatin1Char(','));
    if (parts.size() < 2)
        return false;
    bool aOk = false;
    bool bOk = false;
    const qint64 a = parts.at(0).trimmed().toLongLong(&aOk);
    const qint64 b = parts.at(1).trimmed().toLongLong(&bOk);
    if (!aOk || !bOk)
        return false;
    const auto line = [](const QString& format, qint64 ms, QString& out) {
        qint64 seconds = 0;
        int rest = 0;
        splitMs(ms, seconds, rest);
        int f[6] = {};
        if (!clockFields(seconds, f))
            return false;
        // The numbers are not padded, so five past nine reads 9时5分. Fields 0 to 2, the date, are
        // not shown.
        out = format.arg(f[3]).arg(f[4]).arg(f[5]).arg(rest);
        return true;
    };
    // Both lines are built in temporaries, so a failure on the second value cannot leave the
    // outputs half updated.
    QString a1;
    QString b1;
    if (!line(tr("校正时钟: %1时%2分%3秒%4毫秒"), a, a1) || !line(tr("实时时钟: %1时%2分%3秒%4毫秒"), b, b1))
        return false;
    adjusted = a1;
    real = b1;
    return true;
}

// Fills year, month, day, hour, minute and second, in that order and in the local time zone.
bool VDevelopmentToolDlg::clockFields(qint64 seconds, int fields[6])
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    // Converting back reveals a value that did not fit where time_t is narrower than 64 bits.
    if (static_cast<qint64>(t) != seconds)
        return false;
    // localtime_r fills this local structure instead of a shared one, and returns null for a year
    // it cannot represent.
    std::tm local{};
    if (!localtime_r(&t, &local))
        return false;
    char buffer[100] = {};
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S", &local);
    // Four-digit years only: the fields are read at fixed positions.
    if (length != 19)
        return false;
    // In "2024/03/09 08:05:07" field 3 starts at position 11 and is two characters wide: "08" is
    // read as 0, then 0 x 10 + 8 = 8.
    static const int positions[6] = {0, 5, 8, 11, 14, 17};
    static const int widths[6] = {4, 2, 2, 2, 2, 2};
    int read[6] = {};
    for (int i = 0; i < 6; ++i) {
        int value = 0;
        for (int k = 0; k < widths[i]; ++k) {
            const char c = buffer[positions[i] + k];
            // The length test alone would let a year such as "-999" through, as it also has four
            // characters; the sign is stopped here.
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        read[i] = value;
    }
    // Copied only after all six fields were read, so the caller's array stays untouched on
    // failure. The size is taken from read, because fields is only a pointer here.
    std::memcpy(fields, read, sizeof read);
    return true;
}
