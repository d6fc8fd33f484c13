/*
 * Builds a small settings form in code and turns its widgets back into plain values. The
 * constructor lays out three rows, fills them from the item, and then either hides the play mode
 * rows for a text document or makes the two mode buttons exclusive and checks one. From then on
 * the state lives in the widgets: the accessors work out their answer at the call, and nothing
 * here writes to the item. Time is in seconds on the page and in milliseconds outside it.
 */
#include "dialogs/office/officepropertydialog.h"

#include "core/configer.h"
#include "dialogs/office/officepagelook.h"
#include "media/office/officemedia.h"
#include "media/office/powerpointmediaitem.h"
#include "media/office/wordmediaitem.h"
#include "ui/uilib/toolbutton.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int kPageWidth = 349;
constexpr int kPageHeight = 130;
constexpr int kWordPageHeight = 80;

QLabel* namedLabel(QWidget* parent, const QString& text, const char* name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

}  // namespace

VOfficePropertyDialog::VOfficePropertyDialog(VOfficeMedia* item, QWidget* parent)
    : VDialogContentBase(parent), m_item(item)
{
    setObjectName(QStringLiteral("VOfficePropertyDialog"));
    resize(kPageWidth, kPageHeight);
    auto* rows = new QVBoxLayout(this);
    rows->setSpacing(24);
    rows->setContentsMargins(16, 10, 16, 10);

    // Row 1: auto play and its interval.
    auto* playRow = new QWidget(this);
    playRow->setObjectName(QStringLiteral("aaa"));
    auto* playLayout = new QHBoxLayout(playRow);
    playLayout->setSpacing(16);
    playLayout->setContentsMargins(0, 0, 0, 0);
    playLayout->addWidget(namedLabel(playRow, tr("播放设置："), "label_2"));
    m_autoPlay = officeLookButton(playRow, tr("自动播放"), "autoPlay", false, 80);
    auto* interval = new QHBoxLayout;
    interval->setSpacing(10);
    interval->addWidget(namedLabel(playRow, tr("间隔"), "label_3"));
    m_spaceTime = new QSpinBox(playRow);
    m_spaceTime->setObjectName(QStringLiteral("spaceTime"));
    // The lower bound of 1 keeps intervalMs() at 1000 or more; the upper one keeps it at 10000000
    // or less, well inside an int.
    m_spaceTime->setRange(1, 10000);
    m_spaceTime->setValue(10);
    interval->addWidget(m_spaceTime);
    interval->addWidget(namedLabel(playRow, tr("秒"), "label_5"));
    auto* checkAndInterval = new QHBoxLayout;
    checkAndInterval->setSpacing(24);
    checkAndInterval->addWidget(m_autoPlay);
    checkAndInterval->addLayout(interval);
    playLayout->addLayout(checkAndInterval);
    playLayout->addStretch();
    rows->addWidget(playRow);

    // Row 2: the presentation's play mode.
    auto* modeRow = new QWidget(this);
    modeRow->setObjectName(QStringLiteral("pptMode"));
    auto* modeLayout = new QHBoxLayout(modeRow);
    modeLayout->setSpacing(16);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->addWidget(namedLabel(modeRow, tr("播放模式："), "label_4"));
    m_captureMode = officeLookButton(modeRow, tr("动画模式"), "captureMode", true, 80);
    m_imageMode = officeLookButton(modeRow, tr("图片模式"), "imageMode", true, 80);
    auto* modes = new QHBoxLayout;
    modes->setSpacing(24);
    modes->addWidget(m_captureMode);
    modes->addWidget(m_imageMode);
    modeLayout->addLayout(modes);
    modeLayout->addStretch();
    rows->addWidget(modeRow);

    // Row 3: the hint.
    auto* hint = namedLabel(this, tr("提示：office2016无法使用动画模式"), "label");
    hint->setStyleSheet(QStringLiteral("color: #999999;"));
    rows->addWidget(hint);

    if (m_item) {
        // Integer division drops part seconds, so 2500 ms shows as 2. An interval below 1000 gives
        // 0, which the spin box raises to its minimum of 1.
        m_spaceTime->setValue(m_item->autoPlayInterval() / 1000);
        m_autoPlay->setChecked(m_item->autoPlay());
    }
    if (readRegistryValue(QStringLiteral("Language"), 0).toInt() == 1) {
        m_captureMode->setFixedWidth(120);
        m_imageMode->setFixedWidth(120);
    }
    // For a text document neither mode button is checked here and their row is hidden, so
    // imageMode() answers 1.
    if (m_item && m_item->type() == VWordImageMediaItem::kMediaType) {
        modeRow->hide();
        hint->hide();
        setFixedHeight(kWordPageHeight);
    } else {
        // The group makes checking one button uncheck the other, which lets imageMode() look at
        // m_captureMode alone.
        auto* group = new QButtonGroup(this);
        group->setExclusive(true);
        group->addButton(m_captureMode);
        group->addButton(m_imageMode);
        // A null item, or one of another kind, casts to null and starts in the picture mode.
        auto* presentation = qobject_cast<VPowerPointMediaItem*>(m_item);
        if (!presentation || presentation->isImageMode())
            m_imageMode->setChecked(true);
        else
            m_captureMode->setChecked(true);
    }
}

VOfficePropertyDialog::~VOfficePropertyDialog() = default;

bool VOfficePropertyDialog::isAutoPlay() const
{
    return m_autoPlay->isChecked();
}

int VOfficePropertyDialog::intervalMs() const
{
    return m_spaceTime->value() * 1000;
}

int VOfficePropertyDialog::imageMode() const
{
    return m_captureMode->isChecked() ? 0 : 1;
}
