#pragma once
// The digital clock's settings page: font, font and background colours, the
// date style, a fixed text before the date and which parts are shown. It
// edits the caller's copy of the clock settings; the opener runs the clock
// setting command with that copy on Ok, so Cancel leaves the clock as it was.

#include "media/clockmediaitem.h"
#include "ui/dialogcontentbase.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace VUILIB {
class VColorSelectBtn;
class VToolButton;
}  // namespace VUILIB

class VClockSettingDlg final : public VDialogContentBase
{
    Q_OBJECT

public:
    VClockSettingDlg();

    // The pattern of a date style: 0 "yyyy-MM-dd", 1 "dd/MM/yyyy", 2 the
    // Chinese year-month-day; empty for any other index.
    static QString datePattern(int style);
    // The style a stored date format selects: 0 with "-", 1 with "/", else 2.
    static int styleOfFormat(const QString& format);

    void getDialogSize(int& width, int& height) override;
    // record: st_ClockMediaStru::_ClockInfo*, kept; must not be null.
    void setData(void* record) override;
    void getParam(void* record) override;

public slots:
    void onSelectFontColor();
    void onSelectBackgroundColor();
    void onSelectFont();
    void onTimeFormatChanged();

private:
    void showFont();

    st_ClockMediaStru::_ClockInfo* m_record = nullptr;
    QPushButton* m_font = nullptr;
    VUILIB::VColorSelectBtn* m_fontColour = nullptr;
    VUILIB::VColorSelectBtn* m_backColour = nullptr;
    QComboBox* m_dateStyle = nullptr;
    QLineEdit* m_prefix = nullptr;
    VUILIB::VToolButton* m_date = nullptr;
    VUILIB::VToolButton* m_time = nullptr;
    VUILIB::VToolButton* m_lunarDate = nullptr;
    VUILIB::VToolButton* m_week = nullptr;
};
