#pragma once
// The developer tools window: switches for the engine's synchronisation log,
// continuous rendering and master clock, the line drawing of the output
// windows, the automatic test tool (bus 1005) and the output debug window; it
// shows the corrected and master clock times the engine reports once a second
// (bus 1105), or a backup's loss of the base clock. The main window makes it
// once, without parent, and keeps it; closing it only hides it.

#include <QString>
#include <QWidget>

class QLabel;
class QRadioButton;
class QTextEdit;
class QEvent;

namespace VUILIB {
class VToolButton;
}

class VDevelopmentToolDlg : public QWidget
{
    Q_OBJECT

public:
    explicit VDevelopmentToolDlg(QWidget* parent = nullptr);
    ~VDevelopmentToolDlg() override;

    // Local calendar fields of a count of seconds since 1970: year, month,
    // day, hour, minute, second. False, fields untouched, when the time has
    // no local calendar form of the usual "yyyy/MM/dd hh:mm:ss" length.
    static bool clockFields(qint64 seconds, int fields[6]);
    // The texts of the two clock lines for a "%1,%2" report (a corrected, b
    // master, ms since 1970); false for a text that is not two such numbers.
    static bool clockTexts(const QString& report, QString& adjusted, QString& real);

    // The output debug window once made (null before the first click).
    QWidget* debugInfo() const { return m_debugInfo; }

protected:
    void customEvent(QEvent* event) override;

private:
    void buildForm();
    void showClockReport(const QString& report);

    VUILIB::VToolButton* m_log = nullptr;
    VUILIB::VToolButton* m_rateOpt = nullptr;
    VUILIB::VToolButton* m_testTool = nullptr;
    VUILIB::VToolButton* m_drawLine = nullptr;
    VUILIB::VToolButton* m_timeAdjust = nullptr;
    VUILIB::VToolButton* m_debugButton = nullptr;
    QRadioButton* m_hard = nullptr;
    QRadioButton* m_soft = nullptr;
    QTextEdit* m_realEdit = nullptr;
    QTextEdit* m_adjustEdit = nullptr;
    QLabel* m_label = nullptr;
    QWidget* m_debugInfo = nullptr;
};
