/*
 * Builds the general page, fills it from the settings store and the engine's adapter list, and on
 * request enters the settings that differ from the store into a change map. The tick boxes are
 * kept in a map under their setting keys, which both the filling code and saveSettings use to find
 * them. The constructor works in a fixed order: controls, then values, then signal connections.
 * The tips switch stands apart, as its slot writes to the store at once instead of going through
 * the change map.
 */
#include "settingsdialog/generalsettingpage.h"

#include "core/configer.h"
#include "settingsdialog/renderchoices.h"
#include "settingsdialog/settingspagelook.h"
#include "ui/uilib/toolbutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

// These are the stored codes of the switch effect, not list positions: the list has the cut at
// index 0 and the fade at index 1, so loading and saving both convert.
constexpr int kCutEffect = 1;
constexpr int kFadeEffect = 2;
// Limits the slogan in characters. The limit is set on the field before the stored text is loaded,
// so a longer stored slogan is cut to 50 characters as well.
constexpr int kSloganMaxLength = 50;

// Shown inverted: ticked "默认使用动画模式启动PPT" means the animation mode, false.
const char* const kPptMode = "PPTImageMode";

}  // namespace

// Values are filled in only after all controls exist, because the tick boxes are looked up by key,
// and the signals are connected last, so that filling the page runs neither slot.
VGlobalSetGeneralSetPage::VGlobalSetGeneralSetPage(QWidget* parent) : QWidget(parent)
{
    VConfiger* config = VConfiger::instance();
    const st_ConfigerValuesStru& v = config->values();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(10);

    // Display adapter.
    QGroupBox* adapterGroup = SettingsPageLook::groupBox(tr("显示适配器"), this);
    auto* adapterRow = new QHBoxLayout(adapterGroup);
    adapterRow->setContentsMargins(20, 12, 20, 10);
    adapterRow->addWidget(new QLabel(tr("适配器名"), adapterGroup));
    m_adapter = new QComboBox(adapterGroup);
    m_adapter->setObjectName(QStringLiteral("cmbAdapter"));
    // A provisional width; it is set again once the adapter names are known.
    m_adapter->setFixedSize(360, 22);
    adapterRow->addWidget(m_adapter);
    adapterRow->addStretch(1);
    page->addWidget(adapterGroup);

    // General.
    QGroupBox* general = SettingsPageLook::groupBox(tr("常规设置"), this);
    auto* generalRows = new QVBoxLayout(general);
    generalRows->setContentsMargins(20, 12, 20, 10);
    generalRows->setSpacing(6);
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(6);
    fields->addWidget(new QLabel(tr("输出标语"), general), 0, 0);
    m_slogan = new QLineEdit(general);
    m_slogan->setObjectName(QStringLiteral("lineEdit_output"));
    m_slogan->setMaxLength(kSloganMaxLength);
    m_slogan->setFixedWidth(360);
    fields->addWidget(m_slogan, 0, 1);
    fields->addWidget(new QLabel(tr("音频模式"), general), 1, 0);
    m_audioMode = new QComboBox(general);
    m_audioMode->setObjectName(QStringLiteral("cmbAudioMode"));
    m_audioMode->addItems({tr("单音频"), tr("多音频")});
    m_audioMode->setFixedWidth(120);
    fields->addWidget(m_audioMode, 1, 1);
    fields->addWidget(new QLabel(tr("特效类型"), general), 2, 0);
    m_effectType = new QComboBox(general);
    m_effectType->setObjectName(QStringLiteral("cmbEffectType"));
    m_effectType->addItems({tr("直切"), tr("淡入淡出")});
    m_effectType->setFixedWidth(120);
    auto* effectRow = new QHBoxLayout;
    effectRow->setSpacing(10);
    effectRow->addWidget(m_effectType);
    m_effectTimeLabel = new QLabel(tr("时长"), general);
    effectRow->addWidget(m_effectTimeLabel);
    m_effectTime = new QDoubleSpinBox(general);
    m_effectTime->setObjectName(QStringLiteral("spinBoxEffectTime"));
    m_effectTime->setDecimals(1);
    // The field works in seconds and the store in milliseconds, so this range corresponds to
    // stored lengths of 200 to 10000.
    m_effectTime->setRange(0.2, 10.0);
    m_effectTime->setSingleStep(0.1);
    m_effectTime->setFixedWidth(80);
    effectRow->addWidget(m_effectTime);
    m_effectUnitLabel = new QLabel(tr("秒"), general);
    effectRow->addWidget(m_effectUnitLabel);
    effectRow->addStretch(1);
    fields->addLayout(effectRow, 2, 1);
    fields->setColumnStretch(2, 1);
    generalRows->addLayout(fields);
    addCheckBox(QStringLiteral("BlackNoAudio"), tr("黑屏时静音"), general)
        ->setObjectName(QStringLiteral("chkBlackNoAudio"));
    addCheckBox(QStringLiteral("BlackForbidEdit"), tr("黑屏时禁止编辑"), general)
        ->setObjectName(QStringLiteral("chkBlackForbidEdit"));
    addCheckBox(QStringLiteral("OfficeUltraTurning"), tr("启用方向键翻页office文档"), general)
        ->setObjectName(QStringLiteral("chkKeyboardUpDownTurningPage"));
    addCheckBox(QStringLiteral("ReplaceCopyPlayModeEndMode"), tr("替换素材时继承播放模式和结束模式"), general)
        ->setObjectName(QStringLiteral("chkReplaceCopyPlayMode"));
    page->addWidget(general);

    // Program.
    QGroupBox* program = SettingsPageLook::groupBox(tr("程序"), this);
    auto* programRows = new QVBoxLayout(program);
    programRows->setContentsMargins(20, 12, 20, 10);
    programRows->setSpacing(6);
    addCheckBox(QStringLiteral("AutoRun"), tr("开机自启动"), program)->setObjectName(QStringLiteral("chkAutoStart"));
    addCheckBox(QStringLiteral("AutoLoadProject"), tr("自动打开并播放最近工程"), program)
        ->setObjectName(QStringLiteral("chkEnableAutoLoadProject"));
    addCheckBox(QStringLiteral("ChangeLayout"), tr("根据画布模式自动切换布局"), program)
        ->setObjectName(QStringLiteral("chkChangeLayout"));
    addCheckBox(QString::fromLatin1(kPptMode), tr("默认使用动画模式启动PPT"), program)
        ->setObjectName(QStringLiteral("pptShowMode"));
    // Hidden from the operator, yet created, filled and compared like the other boxes: it carries
    // the stored value through, so it adds no entry unless the store has changed since the page
    // was built.
    VUILIB::VToolButton* programSync = addCheckBox(QStringLiteral("ProgramSync"), tr("启用节目同步模式"), program);
    programSync->setObjectName(QStringLiteral("chkProgramSyncMode"));
    programSync->hide();
    page->addWidget(program);

    // The preplan tips switch: built, but never shown to the operator.
    m_bottom = new QFrame(this);
    auto* bottomRow = new QHBoxLayout(m_bottom);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    m_tipsMode = new QCheckBox(tr("预案Tips模式"), m_bottom);
    m_tipsMode->setObjectName(QStringLiteral("checkBox"));
    bottomRow->addWidget(m_tipsMode);
    page->addWidget(m_bottom);
    m_bottom->hide();
    page->addStretch(1);

    // Values.
    m_slogan->setText(v.OutputSlogan);
    // Each key here must already have been passed to addCheckBox: the loop below uses the
    // looked-up box without a null check. The PowerPoint entry is negated because its box means
    // animation mode while the setting means image mode.
    const QMap<QString, bool> ticks{
        {QStringLiteral("BlackNoAudio"), v.BlackNoAudio},
        {QStringLiteral("BlackForbidEdit"), v.BlackForbidEdit},
        {QStringLiteral("OfficeUltraTurning"), v.OfficeUltraTurning},
        {QStringLiteral("ReplaceCopyPlayModeEndMode"), v.ReplaceCopyPlayModeEndMode},
        {QStringLiteral("AutoRun"), v.AutoRun},
        {QStringLiteral("AutoLoadProject"), v.AutoLoadProject},
        {QStringLiteral("ChangeLayout"), v.ChangeLayout},
        {QString::fromLatin1(kPptMode), !v.PPTImageMode},
        {QStringLiteral("ProgramSync"), v.ProgramSync},
    };
    for (auto it = ticks.cbegin(); it != ticks.cend(); ++it)
        m_boxes.value(it.key())->setChecked(it.value());

    // The position in this list is what saveSettings stores as "Adapter", so the names must stay
    // in the order the engine gives them; sorting or filtering them here would change the meaning
    // of the stored number.
    const VAdapterChoices adapters = engineAdapterChoices();
    m_adapter->addItems(adapters.names);
    // Wide enough for the longest entry (description and mode), within the page.
    int widest = 0;
    for (const QString& name : adapters.names)
        widest = qMax(widest, m_adapter->fontMetrics().horizontalAdvance(name));
    // Adds 40 pixels to the widest name and keeps the result between 360 and 560: a name of 300
    // pixels gives 360, one of 400 gives 440 and one of 600 gives 560.
    m_adapter->setFixedWidth(qBound(360, widest + 40, 560));
    if (adapters.current >= 0 && adapters.current < m_adapter->count())
        m_adapter->setCurrentIndex(adapters.current);

    // The stored mode is used directly as the list index. A value outside the list is ignored,
    // which leaves the first entry selected.
    const int audioMode = config->getInt(QStringLiteral("AudioMode"));
    if (audioMode >= 0 && audioMode < m_audioMode->count())
        m_audioMode->setCurrentIndex(audioMode);

    // The stored code 2 selects index 1, and any other code selects index 0.
    const int effectType = config->getInt(QStringLiteral("SwtichEffType"));
    m_effectType->setCurrentIndex(effectType == kFadeEffect ? 1 : 0);
    const bool showLength = effectType != kCutEffect;
    m_effectTimeLabel->setVisible(showLength);
    m_effectTime->setVisible(showLength);
    m_effectUnitLabel->setVisible(showLength);
    // The spin box clamps a stored length outside 0.2 to 10 seconds.
    m_effectTime->setValue(config->getInt(QStringLiteral("SwitchEffLen")) / 1000.0);

    // Connected after the values are set. For the tips box this matters most, since its slot
    // writes to the store as soon as the state changes.
    connect(m_effectType, &QComboBox::currentTextChanged, this, &VGlobalSetGeneralSetPage::onEffectTypeChanged);
    connect(m_tipsMode, &QCheckBox::stateChanged, this, &VGlobalSetGeneralSetPage::onCheckBoxValueChanged);
}

// The group must already have its layout, as the box is appended to it; the order of calls is
// therefore the order on screen. The key must be unique, because a second box under the same key
// would replace the first in the map and the first would no longer be filled or saved.
VUILIB::VToolButton* VGlobalSetGeneralSetPage::addCheckBox(const QString& key, const QString& text, QWidget* group)
{
    VUILIB::VToolButton* box = SettingsPageLook::checkBox(text, group);
    group->layout()->addWidget(box);
    m_boxes.insert(key, box);
    return box;
}

// The choice is recognised by its translated text, so the string here must stay identical to the
// one added to the list. The label, the field and the unit are shown or hidden together.
void VGlobalSetGeneralSetPage::onEffectTypeChanged()
{
    const bool show = m_effectType->currentText() != tr("直切");
    m_effectTimeLabel->setVisible(show);
    m_effectTime->setVisible(show);
    m_effectUnitLabel->setVisible(show);
}

// Takes effect immediately and does not pass through saveSettings, so the change map never
// contains this key.
void VGlobalSetGeneralSetPage::onCheckBoxValueChanged(int state)
{
    VConfiger::instance()->setValue(QStringLiteral("RT_PrePlanTipsMode"), state == Qt::Checked);
}

// Each value is compared with the store at the time of the call, and equal values add nothing. An
// entry can therefore also come from a value the page adjusted while loading, such as an effect
// length outside the allowed range.
void VGlobalSetGeneralSetPage::saveSettings(QVariantMap& changes)
{
    VConfiger* config = VConfiger::instance();
    auto enterBool = [&](const QString& key, bool value) {
        if (config->getBool(key) != value)
            changes.insert(key, value);
    };
    auto enterInt = [&](const QString& key, int value) {
        if (config->getInt(key) != value)
            changes.insert(key, value);
    };
    // Valid only for keys registered through addCheckBox; an unknown key would give a null box,
    // which is dereferenced here.
    auto ticked = [this](const char* key) { return m_boxes.value(QString::fromLatin1(key))->isChecked(); };

    // Trimmed before the comparison, so spaces typed around an otherwise unchanged slogan do not
    // count as a change. A slogan of spaces alone is compared as empty.
    const QString slogan = m_slogan->text().trimmed();
    if (slogan != config->getString(QStringLiteral("OutputSlogan")))
        changes.insert(QStringLiteral("OutputSlogan"), slogan);
    // Without any adapter listed there is no choice to store.
    if (m_adapter->currentIndex() >= 0)
        enterInt(QStringLiteral("Adapter"), m_adapter->currentIndex());
    for (const char* key : {"AutoLoadProject", "AutoRun", "BlackNoAudio", "BlackForbidEdit"})
        enterBool(QString::fromLatin1(key), ticked(key));
    enterInt(QStringLiteral("AudioMode"), m_audioMode->currentIndex());
    enterBool(QStringLiteral("ChangeLayout"), ticked("ChangeLayout"));
    // Undoes the inversion made when the page was filled: a ticked box enters false, an unticked
    // one true.
    enterBool(QString::fromLatin1(kPptMode), !ticked(kPptMode));
    // Converts the list text back to the stored code, 2 for the fade and 1 otherwise. The text
    // must match the entry added in the constructor.
    enterInt(QStringLiteral("SwtichEffType"),
             m_effectType->currentText() == tr("淡入淡出") ? kFadeEffect : kCutEffect);
    // Rounded, not truncated: a tenth of a second is not exact in binary, and
    // 2.3 * 1000 would otherwise give 2299.
    enterInt(QStringLiteral("SwitchEffLen"), static_cast<int>(std::lround(m_effectTime->value() * 1000.0)));
    for (const char* key : {"OfficeUltraTurning", "ProgramSync", "ReplaceCopyPlayModeEndMode"})
        enterBool(QString::fromLatin1(key), ticked(key));
}
