#pragma once
// The page on which the operator picks a capture device and how to open it:
// input, colour format, picture size and frame rate. It hands back a name for
// the media item, the device, the option text the engine opens the device with
// and a selection text that restores the page later. The devices are those of
// the capture-device cache (video4linux2 devices).

#include "media/capturedevices.h"
#include "ui/dialogcontentbase.h"

#include <QList>
#include <QString>

class QComboBox;
class QLineEdit;

// Given before the page runs (setData).
struct VCaptureDialogSetup
{
    int mode = 0;  // 1: an existing item is edited
    int deviceIndex = 0;
    QString selection;
};

// Filled on Ok (getParam).
struct VCaptureDialogResult
{
    QString name;
    QString deviceName;
    int deviceIndex = -1;
    QString option;
    QString selection;
};

class VAddCaptureMediaDlg : public VDialogContentBase
{
    Q_OBJECT
public:
    explicit VAddCaptureMediaDlg(QWidget* parent = nullptr);

    QLineEdit* editName() const { return m_editName; }
    QComboBox* cmbDevice() const { return m_cmbDevice; }
    QComboBox* cmbInput() const { return m_cmbInput; }
    QComboBox* cmbColor() const { return m_cmbColor; }
    QComboBox* cmbResolusion() const { return m_cmbResolusion; }
    QComboBox* cmbFPS() const { return m_cmbFPS; }

    // The default entry of the combo boxes: the device decides.
    static QString defaultEntry();

public slots:
    void setData(void* record) override;
    void getParam(void* record) override;
    void onSelectedDevChanged(int index);
    void onResolusionIndexChanged(const QString& text);
    void onFpsIndexChanged(const QString& text);
    void onColorIndexChanged(const QString& text);

private:
    void connectSizeAndRate(bool on);

    QList<CaptureDeviceInfo> m_devices;
    QLineEdit* m_editName = nullptr;
    QComboBox* m_cmbDevice = nullptr;
    QComboBox* m_cmbInput = nullptr;
    QComboBox* m_cmbColor = nullptr;
    QComboBox* m_cmbResolusion = nullptr;
    QComboBox* m_cmbFPS = nullptr;
};
