/*
 * Builds the form for frame rate, multisample level, frame dropping, the render switches and the
 * stream address, fills it from one copy of the stored values and later reports what differs. The
 * constructor creates the controls first and fills them last. saveSettings reads the editable
 * controls again and compares them with the store as it stands at that moment, entering the
 * differences into the caller's map. Between the two calls the controls themselves hold the state.
 */
#include "settingsdialog/decodesettingpage.h"

#include "core/configer.h"
#include "settingsdialog/renderchoices.h"
#include "settingsdialog/settingspagelook.h"
#include "ui/uilib/toolbutton.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

VGlobalSetDecodeSet::VGlobalSetDecodeSet(QWidget* parent) : QWidget(parent)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(10);

    QGroupBox* decoding = SettingsPageLook::groupBox(tr("解码设置"), this);
    auto* rows = new QVBoxLayout(decoding);
    rows->setContentsMargins(20, 12, 20, 10);
    rows->setSpacing(8);
    auto* rateRow = new QHBoxLayout;
    rateRow->setSpacing(10);
    rateRow->addWidget(new QLabel(tr("帧率:"), decoding));
    m_fps = new QSpinBox(decoding);
    m_fps->setObjectName(QStringLiteral("spinBox"));
    m_fps->setRange(10, 60);
    m_fps->setFixedWidth(80);
    rateRow->addWidget(m_fps);
    rateRow->addSpacing(30);
    rateRow->addWidget(new QLabel(tr("抗锯齿:"), decoding));
    m_antiAliasing = new QComboBox(decoding);
    m_antiAliasing->setObjectName(QStringLiteral("cmbAntiAliasing"));
    m_antiAliasing->setFixedWidth(50);
    rateRow->addWidget(m_antiAliasing);
    rateRow->addStretch(1);
    rows->addLayout(rateRow);
    // Appends below whatever the column already holds, so the order of the calls is the order on
    // screen. The hardware decoding box is built without it because it shares its row with the
    // reason label.
    auto addBox = [&](const QString& text, const char* name) {
        VUILIB::VToolButton* box = SettingsPageLook::checkBox(text, decoding);
        box->setObjectName(QString::fromLatin1(name));
        rows->addWidget(box);
        return box;
    };
    // The engine decodes every video on the processor: there is no hardware
    // decoder to switch on, so the box stays unticked and out of reach, with
    // the reason beside it. The stored switch is left as it is.
    m_hwDecode = SettingsPageLook::checkBox(tr("开启硬解"), decoding);
    m_hwDecode->setObjectName(QStringLiteral("chkEnableHWDecode"));
    m_hwDecode->setEnabled(false);
    const QString hwReason = tr("不可用：视频只由处理器解码，本程序不使用硬件解码");
    m_hwDecode->setToolTip(hwReason);
    m_hwDecodeReason = new QLabel(hwReason, decoding);
    m_hwDecodeReason->setObjectName(QStringLiteral("labHWDecodeReason"));
    auto* hwRow = new QHBoxLayout;
    hwRow->setSpacing(10);
    hwRow->addWidget(m_hwDecode);
    hwRow->addWidget(m_hwDecodeReason);
    hwRow->addStretch(1);
    rows->addLayout(hwRow);
    m_editRenderOff = addBox(tr("关闭编辑渲染"), "chkEnableEditRender");
    m_dropFrames = addBox(tr("开启丢帧渲染"), "chkEnableLostFrame");
    m_echoRenderOff = addBox(tr("关闭回显渲染"), "chkEnableEchoRender");
    page->addWidget(decoding);

    QGroupBox* encoding = SettingsPageLook::groupBox(tr("编码设置"), this);
    auto* addressRow = new QHBoxLayout(encoding);
    addressRow->setContentsMargins(20, 12, 20, 10);
    addressRow->setSpacing(10);
    addressRow->addWidget(new QLabel(tr("推流地址"), encoding));
    m_streamAddress = new QLineEdit(encoding);
    m_streamAddress->setObjectName(QStringLiteral("lineEdit_putStreamAddress"));
    m_streamAddress->setMinimumWidth(360);
    addressRow->addWidget(m_streamAddress);
    addressRow->addStretch(1);
    page->addWidget(encoding);
    page->addStretch(1);

    const st_ConfigerValuesStru v = VConfiger::instance()->values();
    m_fps->setValue(v.FPS);  // clamped to 10 to 60
    m_hwDecode->setChecked(false);
    // The two render boxes are worded as "off" while the store keeps "enabled", so both are
    // negated here and again in saveSettings: a stored true shows as unticked, and an unticked box
    // compares as true.
    m_editRenderOff->setChecked(!v.EnableEditRender);
    m_dropFrames->setChecked(v.DropFrames);
    m_echoRenderOff->setChecked(!v.EnableEchoRender);
    m_streamAddress->setText(v.PushStreamAddress);

    // The choices depend on what the engine supports, so the list must be filled before the stored
    // level is looked up. The match is by text, not by index: a stored 4 selects the entry that
    // reads "4".
    m_antiAliasing->addItems(antiAliasLevels(engineAntiAliasMax()));
    const int stored = m_antiAliasing->findText(QString::number(v.AntiAliasingLevel));
    if (stored >= 0)
        m_antiAliasing->setCurrentIndex(stored);
}

// The comparison is with the store, not with what the page first showed. A stored rate of 75 is
// displayed as 60 by the spin box, so FPS is entered as 60 even if nobody touched it.
void VGlobalSetDecodeSet::saveSettings(QVariantMap& changes)
{
    VConfiger* config = VConfiger::instance();
    auto enterBool = [&](const char* key, bool value) {
        if (config->getBool(QString::fromLatin1(key)) != value)
            changes.insert(QString::fromLatin1(key), value);
    };
    auto enterInt = [&](const char* key, int value) {
        if (config->getInt(QString::fromLatin1(key)) != value)
            changes.insert(QString::fromLatin1(key), value);
    };
    enterBool("EnableEditRender", !m_editRenderOff->isChecked());
    enterBool("EnableEchoRender", !m_echoRenderOff->isChecked());
    enterInt("FPS", m_fps->value());
    enterBool("DropFrames", m_dropFrames->isChecked());
    // The level is the number shown in the entry, not its position in the list; an empty list
    // gives 0.
    enterInt("AntiAliasingLevel", m_antiAliasing->count() > 0 ? m_antiAliasing->currentText().toInt() : 0);
    // The address is compared and entered exactly as typed, without trimming.
    const QString address = m_streamAddress->text();
    if (address != config->getString(QStringLiteral("PushStreamAddress")))
        changes.insert(QStringLiteral("PushStreamAddress"), address);
}
