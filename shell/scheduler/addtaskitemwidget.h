#pragma once
// The task editor: the preplan to recall (from the media library's
// preplans), the time of day, an optional date range and optional weekdays.
// The caller hands a st_TaskSettingStru in through setData and reads it back
// through getParam. Nothing is validated.

#include "ui/dialogcontentbase.h"

#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;
class QTimeEdit;

class VAddTaskItemWidget : public VDialogContentBase
{
    Q_OBJECT
public:
    explicit VAddTaskItemWidget(QWidget* parent = nullptr);

    // record: a st_TaskSettingStru.
    void setData(void* record) override;
    void getParam(void* record) override;

public slots:
    void onDateNoLimiteRadioButtonClicked(bool checked);
    void onDateFixedRadioButtonClicked(bool checked);
    void onWeekNoLimiteRadioButtonClicked(bool checked);
    void onWeekFixedRadioButtonClicked(bool checked);

private:
    void buildLayout();
    void setDateEditsEnabled(bool on);
    void setWeekBoxesEnabled(bool on);

    QLineEdit* m_lineEdit = nullptr;
    QComboBox* m_comboBox = nullptr;
    QTimeEdit* m_timeEdit = nullptr;
    QRadioButton* m_dateNoLimit = nullptr;
    QRadioButton* m_dateFixed = nullptr;
    QDateEdit* m_dateStart = nullptr;
    QDateEdit* m_dateEnd = nullptr;
    QRadioButton* m_weekNoLimit = nullptr;
    QRadioButton* m_weekFixed = nullptr;
    std::array<QCheckBox*, 7> m_weekBoxes{};  // Monday first
};
