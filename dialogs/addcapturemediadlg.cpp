/*
 * Builds the capture page from the cached device list and turns the operator's choice into option
 * and selection texts. Choosing a device empties and refills the four dependent boxes, and the
 * size and rate boxes return each other to the default entry. setData() restores a stored
 * selection by selecting the device first and the dependent entries afterwards; getParam() writes
 * the same four fields back in the same order.
 */
#include "dialogs/addcapturemediadlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Returns the field it was given, so the constructor can create, place and keep a widget in one
// expression; casting the result back to its own type is therefore valid. The widgets get their
// parent when the row joins the page's layout.
QWidget* addRow(QVBoxLayout* rows, const QString& label, QWidget* field)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(1);
    auto* text = new QLabel(label);
    text->setMinimumSize(80, 22);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text->setStyleSheet(QStringLiteral("color:rgb(150, 154, 166);"));
    field->setFixedHeight(22);
    row->addWidget(text);
    row->addWidget(field, 1);
    rows->addLayout(row);
    return field;
}

// A text the box does not hold leaves the current entry as it was, for instance a stored size the
// device no longer offers.
void setCurrentText(QComboBox* box, const QString& text)
{
    const int at = box->findText(text);
    if (at >= 0)
        box->setCurrentIndex(at);
}

}  // namespace

// The same text is the visible entry and the marker the change handlers compare with, so both must
// come from here.
QString VAddCaptureMediaDlg::defaultEntry()
{
    return tr("默认");
}

VAddCaptureMediaDlg::VAddCaptureMediaDlg(QWidget* parent) : VDialogContentBase(parent)
{
    setFixedSize(396, 189);
    setStyleSheet(QStringLiteral("color:rgb(255,255,255);"));
    setWindowTitle(QString());
    auto* rows = new QVBoxLayout(this);
    rows->setSpacing(9);
    rows->setContentsMargins(0, 0, 0, 0);
    m_editName = static_cast<QLineEdit*>(addRow(rows, tr("名称  "), new QLineEdit));
    m_editName->setObjectName(QStringLiteral("editName"));
    m_cmbDevice = static_cast<QComboBox*>(addRow(rows, tr("设备  "), new QComboBox));
    m_cmbDevice->setObjectName(QStringLiteral("cmbDevice"));
    m_cmbInput = static_cast<QComboBox*>(addRow(rows, tr("输入  "), new QComboBox));
    m_cmbInput->setObjectName(QStringLiteral("cmbInput"));
    m_cmbColor = static_cast<QComboBox*>(addRow(rows, tr("色彩  "), new QComboBox));
    m_cmbColor->setObjectName(QStringLiteral("cmbColor"));
    m_cmbResolusion = static_cast<QComboBox*>(addRow(rows, tr("分辨率  "), new QComboBox));
    m_cmbResolusion->setObjectName(QStringLiteral("cmbResolusion"));
    m_cmbFPS = static_cast<QComboBox*>(addRow(rows, tr("帧率  "), new QComboBox));
    m_cmbFPS->setObjectName(QStringLiteral("cmbFPS"));

    m_devices = cachedCaptureDevices();
    for (const CaptureDeviceInfo& device : m_devices)
        m_cmbDevice->addItem(device.friendlyName);
    if (!m_devices.isEmpty()) {
        m_editName->setText(m_devices.first().friendlyName);
        // Called directly because the device box is not connected yet; adding its first entry has
        // already made index 0 current without reaching this handler.
        onSelectedDevChanged(0);
    }
    connect(m_cmbDevice, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &VAddCaptureMediaDlg::onSelectedDevChanged);
    connectSizeAndRate(true);
    connect(m_cmbColor, &QComboBox::currentTextChanged, this, &VAddCaptureMediaDlg::onColorIndexChanged);
}

void VAddCaptureMediaDlg::connectSizeAndRate(bool on)
{
    if (on) {
        // With a device present the constructor connects twice, once through
        // onSelectedDevChanged() and once itself. The unique flag keeps a change from calling the
        // handler twice.
        connect(m_cmbFPS, &QComboBox::currentTextChanged, this, &VAddCaptureMediaDlg::onFpsIndexChanged,
                Qt::UniqueConnection);
        connect(m_cmbResolusion, &QComboBox::currentTextChanged, this,
                &VAddCaptureMediaDlg::onResolusionIndexChanged, Qt::UniqueConnection);
    } else {
        disconnect(m_cmbFPS, &QComboBox::currentTextChanged, this, &VAddCaptureMediaDlg::onFpsIndexChanged);
        disconnect(m_cmbResolusion, &QComboBox::currentTextChanged, this,
                   &VAddCaptureMediaDlg::onResolusionIndexChanged);
    }
}

void VAddCaptureMediaDlg::onSelectedDevChanged(int index)
{
    // Clearing a box changes its current text, so the two handlers are detached while the boxes
    // are emptied.
    connectSizeAndRate(false);
    m_cmbResolusion->clear();
    m_cmbFPS->clear();
    m_cmbInput->clear();
    m_cmbColor->clear();
    connectSizeAndRate(true);

    // The name follows the device and replaces whatever was typed before.
    m_editName->setText(m_cmbDevice->currentText());
    // The cache is read again, so the index is checked against the present list, which may be
    // shorter than the one that filled the box. An index out of range leaves the four boxes empty.
    m_devices = cachedCaptureDevices();
    if (index < 0 || index >= m_devices.size())
        return;
    // Added first, the default entry becomes the current one in each box.
    for (QComboBox* box : {m_cmbInput, m_cmbColor, m_cmbFPS, m_cmbResolusion})
        box->addItem(defaultEntry());
    const CaptureDeviceInfo& device = m_devices.at(index);
    // A format of 1920 by 1080 becomes "1920*1080"; a width of 0 is skipped.
    for (const CaptureFormat& format : device.formats)
        if (format.width != 0)
            m_cmbResolusion->addItem(QStringLiteral("%1*%2").arg(format.width).arg(format.height));
    // One rate, that of the first format; an unknown rate (interval 0) offers
    // none, and a device without formats has no rate to offer.
    if (!device.formats.isEmpty()) {
        const QString rate = frameRateText(device.formats.first().interval);
        if (!rate.isEmpty())
            m_cmbFPS->addItem(rate);
    }
}

void VAddCaptureMediaDlg::onResolusionIndexChanged(const QString& text)
{
    if (text != defaultEntry())
        return;  // a device's sizes and its rate are chosen independently
    // Without the blocker, resetting the rate would call onFpsIndexChanged(), which would reset
    // the size box in turn.
    const QSignalBlocker blocked(m_cmbFPS);
    setCurrentText(m_cmbFPS, defaultEntry());
}

// The counterpart of onResolusionIndexChanged(): going back to the default rate takes the size
// back too, while a specific rate leaves the size alone.
void VAddCaptureMediaDlg::onFpsIndexChanged(const QString& text)
{
    if (text != defaultEntry())
        return;
    const QSignalBlocker blocked(m_cmbResolusion);
    setCurrentText(m_cmbResolusion, defaultEntry());
}

void VAddCaptureMediaDlg::onColorIndexChanged(const QString&)
{
}

void VAddCaptureMediaDlg::setData(void* record)
{
    const auto* setup = static_cast<const VCaptureDialogSetup*>(record);
    if (!setup || setup->mode != 1)
        return;
    // Empty parts are kept so that a blank field does not shift the ones after it; "a,,b,c" still
    // gives four.
    const QStringList parts = setup->selection.split(QLatin1Char(','), Qt::KeepEmptyParts);
    // Must come before the entries are restored, because a change of device refills the boxes and
    // would discard them.
    if (setup->deviceIndex >= 0 && setup->deviceIndex < m_cmbDevice->count())
        m_cmbDevice->setCurrentIndex(setup->deviceIndex);
    m_cmbDevice->setEnabled(false);
    if (parts.size() == 4) {
        setCurrentText(m_cmbInput, parts[0]);
        setCurrentText(m_cmbColor, parts[1]);
        setCurrentText(m_cmbResolusion, parts[2]);
        setCurrentText(m_cmbFPS, parts[3]);
    }
}

void VAddCaptureMediaDlg::getParam(void* record)
{
    auto* result = static_cast<VCaptureDialogResult*>(record);
    if (!result)
        return;
    result->name = m_editName->text();
    // Trimming serves the test for a blank name; a name that passes is handed back with its
    // blanks.
    if (result->name.trimmed().isEmpty())
        result->name = m_cmbDevice->currentText();
    result->deviceName = m_cmbDevice->currentText();
    result->deviceIndex = m_cmbDevice->currentIndex();
    const QString rate = m_cmbFPS->currentText();
    const QString input = m_cmbInput->currentText();
    const QString colour = m_cmbColor->currentText();
    const QString size = m_cmbResolusion->currentText();
    result->option = QStringLiteral("video_size=%1&pixel_format=&framerate=%2").arg(size, rate);
    // The order must match the parts read in setData(). A comma inside an entry would give more
    // than four parts, and none of the four would be restored.
    result->selection = QStringLiteral("%1,%2,%3,%4").arg(input, colour, size, rate);
}
