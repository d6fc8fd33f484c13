#pragma once
// Row 0 of the global settings dialog ("常规设置"): the graphics adapter, the
// output slogan, the audio mode, the program switch effect and its length, the
// black-screen behaviour, office page turning, preplan caching, replace
// behaviour, start-up behaviour, the layout switch and the PowerPoint start
// mode. The page reads the settings store once when it is built; on Ok the
// dialog asks it for the settings the operator changed.

#include <QVariantMap>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
namespace VUILIB {
class VToolButton;
}

class VGlobalSetGeneralSetPage : public QWidget
{
    Q_OBJECT

public:
    explicit VGlobalSetGeneralSetPage(QWidget* parent = nullptr);

    // Adds one entry per setting whose control differs from the store; writes nothing.
    void saveSettings(QVariantMap& changes);

    QComboBox* adapterList() const { return m_adapter; }
    QLineEdit* sloganField() const { return m_slogan; }
    QComboBox* audioModeList() const { return m_audioMode; }
    QComboBox* effectTypeList() const { return m_effectType; }
    QDoubleSpinBox* effectTimeBox() const { return m_effectTime; }
    QLabel* effectTimeLabel() const { return m_effectTimeLabel; }
    QLabel* effectUnitLabel() const { return m_effectUnitLabel; }
    // The check box of a setting key shown on the page ("PPTImageMode" is the
    // inverted "默认使用动画模式启动PPT"); null for another key.
    VUILIB::VToolButton* checkBoxOf(const QString& key) const { return m_boxes.value(key); }
    QCheckBox* tipsModeBox() const { return m_tipsMode; }
    QFrame* bottomFrame() const { return m_bottom; }

public slots:
    void onCheckBoxValueChanged(int state);
    void onEffectTypeChanged();

private:
    VUILIB::VToolButton* addCheckBox(const QString& key, const QString& text, QWidget* group);

    QComboBox* m_adapter = nullptr;
    QLineEdit* m_slogan = nullptr;
    QComboBox* m_audioMode = nullptr;
    QComboBox* m_effectType = nullptr;
    QDoubleSpinBox* m_effectTime = nullptr;
    QLabel* m_effectTimeLabel = nullptr;
    QLabel* m_effectUnitLabel = nullptr;
    QMap<QString, VUILIB::VToolButton*> m_boxes;
    QFrame* m_bottom = nullptr;
    QCheckBox* m_tipsMode = nullptr;
};
