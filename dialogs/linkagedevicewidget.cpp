/*
 * Lays out a fixed-size strip with a mode list and a button, preselects the stored mode and passes
 * the chosen index to the callback given at construction.
 */
#include "dialogs/linkagedevicewidget.h"

#include "core/configer.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kWidth = 398;
constexpr int kHeight = 58;
constexpr int kModes = 32;
}  // namespace

VLinkageDeviceWidget::VLinkageDeviceWidget(std::function<void(int mode)> setUserMode, QWidget* parent)
    : VDialogContentBase(parent), m_setUserMode(std::move(setUserMode))
{
    setObjectName(QStringLiteral("VLinkageDeviceWidget"));
    setWindowTitle(tr("联动设置"));
    setFixedSize(kWidth, kHeight);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(9, 0, 380, kHeight);

    auto* label = new QLabel(tr("用户模式："), frame);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(30, 15, 71, 25);

    m_combo = new QComboBox(frame);
    m_combo->setObjectName(QStringLiteral("comboBox"));
    m_combo->setMinimumHeight(25);
    m_combo->setIconSize(QSize(20, 20));
    m_combo->setGeometry(110, 15, 131, 25);
    // Labels count from 1 but the index counts from 0: "用户设置 1" is mode 0 and the last entry is
    // mode 31.
    for (int i = 1; i <= kModes; ++i)
        m_combo->addItem(tr("用户设置 %1").arg(i));

    m_button = new QPushButton(tr("设置模式"), frame);
    m_button->setObjectName(QStringLiteral("pushButton"));
    m_button->setGeometry(260, 15, 81, 25);

    const int stored = readRegistryValue(QStringLiteral("usermode"), 0).toInt();
    // A stored value outside 0 to 31, such as -1 or 32, falls back to the first mode. Text that is
    // no number also gives 0 through toInt().
    m_combo->setCurrentIndex(stored >= 0 && stored < kModes ? stored : 0);
    connect(m_button, &QPushButton::clicked, this, &VLinkageDeviceWidget::setMode);
}

void VLinkageDeviceWidget::getDialogSize(int& width, int& height)
{
    width = kWidth;
    height = kHeight;
}

void VLinkageDeviceWidget::setMode()
{
    // With an empty callback the click does nothing.
    if (m_setUserMode)
        m_setUserMode(m_combo->currentIndex());
}
