#pragma once
// The settings pages of the count-down and the count-up: name, fixed text,
// timing mode with its target (or start) time or its duration, the units and
// style of the shown count, and the text style. The two pages are one page
// with a table of what differs; nothing reaches the item before the opener
// reads the record back on Ok and runs its command.

#include "media/countdownmediaitem.h"
#include "ui/dialogcontentbase.h"

#include <QTextCharFormat>

class QComboBox;
class QDateTimeEdit;
class QFontComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace VUILIB {
class VColorSelectBtn;
class VToolButton;
}  // namespace VUILIB

// What the two pages do differently.
struct VTimerPageVariant
{
    bool countDown = true;
    int width = 408;
    int labelWidth = 102;
    const char* timePanel = "frame_3";
    const char* timeLabel = "Arrive_label";
    const char* timeLabelText = "到达时间 ";
    const char* timeEdit = "ArriveTimeEdit";
    const char* durationPanel = "frame_2";
    const char* durationLabelText = "倒计时长 ";
    const char* modeLabel = "label";
    const char* prefixText = "距离";

    static const VTimerPageVariant& countDownPage();
    static const VTimerPageVariant& countUpPage();
};

class VTimerSettingPage : public VDialogContentBase
{
    Q_OBJECT

public:
    // A time given to the page is corrected against now: a count-down's
    // target never lies in the past, a count-up's start never in the future.
    QDateTime correctedTime(const QDateTime& value, const QDateTime& now) const;
    const VTimerPageVariant& variant() const { return m_variant; }

    // record: st_CountDownMediaStru::_CountDownInfo*; nothing happens for none.
    void setData(void* record) override;
    void getParam(void* record) override;

public slots:
    void on_btn_clicked();
    void on_FontSizeChange(const QString& text);
    void on_fontComboBox_currentFontChanged(const QFont& font);
    void on_dateTimeChanged(const QDateTime& value);
    void on_TimerModelChange(const QString& text);

protected:
    explicit VTimerSettingPage(const VTimerPageVariant& variant);

private:
    void buildForm();
    void showRowsOfMode(bool relative);

    const VTimerPageVariant& m_variant;
    QTextCharFormat m_format;

    QFontComboBox* m_fontBox = nullptr;
    QComboBox* m_fontSize = nullptr;
    VUILIB::VColorSelectBtn* m_textColour = nullptr;
    VUILIB::VToolButton* m_bold = nullptr;
    VUILIB::VToolButton* m_italic = nullptr;
    VUILIB::VToolButton* m_underline = nullptr;
    VUILIB::VColorSelectBtn* m_backColour = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_prefix = nullptr;
    QComboBox* m_mode = nullptr;
    QFrame* m_timeRow = nullptr;
    QDateTimeEdit* m_time = nullptr;
    QFrame* m_durationRow = nullptr;
    QSpinBox* m_number = nullptr;
    QComboBox* m_unit = nullptr;
    VUILIB::VToolButton* m_dayCheck = nullptr;
    VUILIB::VToolButton* m_hourCheck = nullptr;
    VUILIB::VToolButton* m_minuteCheck = nullptr;
    VUILIB::VToolButton* m_secCheck = nullptr;
    QComboBox* m_viewStyle = nullptr;
    VUILIB::VToolButton* m_singleLine = nullptr;
};

// The count-down's page (frame title "倒计时").
class VCountDownDlg final : public VTimerSettingPage
{
    Q_OBJECT
public:
    VCountDownDlg();
};

// The count-up's page (frame title "正计时").
class VPositiveTime final : public VTimerSettingPage
{
    Q_OBJECT
public:
    VPositiveTime();
};
