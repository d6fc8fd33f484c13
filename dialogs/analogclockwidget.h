#pragma once
// The analogue clock's settings page: one control per field of the clock
// settings and a live preview of the face that shows each change at once.

#include "media/simulateclockinfo.h"
#include "ui/dialogcontentbase.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPushButton;
class QTimer;

namespace VUILIB {
class VColorSelectBtn;
class VToolButton;
}  // namespace VUILIB

// A small face that repaints every 500 ms from its settings record.
class SimulateClock : public QWidget
{
    Q_OBJECT
public:
    explicit SimulateClock(QWidget* parent = nullptr);
    void setClockInfo(const st_SimulateClockMediaStru::_SimulateClockInfo& info);

    st_SimulateClockMediaStru::_SimulateClockInfo info;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer = nullptr;
};

class VClockWidget : public VDialogContentBase
{
    Q_OBJECT
public:
    explicit VClockWidget(const st_SimulateClockMediaStru::_SimulateClockInfo* info, QWidget* parent = nullptr);

    // The edited settings (the preview's record).
    const st_SimulateClockMediaStru::_SimulateClockInfo& clockInfo() const;

    // Asks for a colour; the toolkit's colour dialog by default. Tests replace
    // it for their duration. Empty: cancelled.
    using ColorPicker = std::function<bool(QColor& colour)>;
    static void setColorPicker(ColorPicker picker);
    static ColorPicker colorPicker();

private slots:
    void on_font_currentTextChanged(const QString& text);
    void on_fontSize_currentTextChanged(const QString& text);
    void on_bold_toggled(bool on);
    void on_italic_toggled(bool on);
    void on_underline_toggled(bool on);
    void on_backColor_clicked();
    void on_fontColor_clicked();
    void on_minitePoint_clicked();
    void on_secondPoint_clicked();
    void on_hourHand_clicked();
    void on_miniteHand_clicked();
    void on_secondHand_clicked();
    void on_checkDate_toggled(bool on);
    void on_checkWeek_toggled(bool on);
    void on_checkLuar_toggled(bool on);
    void on_checkMult_toggled(bool on);
    void on_fixedText_textChanged(const QString& text);

private:
    void applyChange(const std::function<void(st_SimulateClockMediaStru::_SimulateClockInfo&)>& change);
    void loadControls();
    void pickColor(VColorRecord& colour);
    void showButtonColor(QWidget* button, const VColorRecord& colour);
    void chooseColor(VColorRecord st_SimulateClockMediaStru::_SimulateClockInfo::*field, QWidget* button);
    void setStateBit(int bit, bool on);

    QFontComboBox* m_font = nullptr;
    QComboBox* m_fontSize = nullptr;
    VUILIB::VToolButton* m_bold = nullptr;
    VUILIB::VToolButton* m_italic = nullptr;
    VUILIB::VToolButton* m_underline = nullptr;
    VUILIB::VColorSelectBtn* m_backColor = nullptr;
    VUILIB::VColorSelectBtn* m_fontColor = nullptr;
    QPushButton* m_minitePoint = nullptr;
    QPushButton* m_secondPoint = nullptr;
    QPushButton* m_hourHand = nullptr;
    QPushButton* m_miniteHand = nullptr;
    QPushButton* m_secondHand = nullptr;
    QLineEdit* m_fixedText = nullptr;
    VUILIB::VToolButton* m_checkDate = nullptr;
    VUILIB::VToolButton* m_checkWeek = nullptr;
    VUILIB::VToolButton* m_checkLuar = nullptr;
    VUILIB::VToolButton* m_checkMult = nullptr;
    SimulateClock* m_preview = nullptr;
};
