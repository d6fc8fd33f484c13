#pragma once
// The page that asks for the resolution above which pictures are replaced by
// reduced copies; run in the frame dialog by the media library panel.

#include "ui/dialogcontentbase.h"

#include <QSize>

class QSpinBox;

class VPictureOpt : public VDialogContentBase
{
    Q_OBJECT

public:
    explicit VPictureOpt(QSize start = QSize(1920, 1080));

    QSize chosenSize() const;
    QSpinBox* widthBox() const { return m_width; }
    QSpinBox* heightBox() const { return m_height; }

public slots:
    void getDialogSize(int& width, int& height) override;
    // Fills a QSize with the chosen width and height.
    void getParam(void* record) override;

private:
    QSpinBox* m_width = nullptr;
    QSpinBox* m_height = nullptr;
};
