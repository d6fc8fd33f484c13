#pragma once
// The page that asks for the resolution above which pictures are replaced by
// reduced copies; run in the frame dialog by the media library panel.

#include "ui/dialogcontentbase.h"

#include <QSize>

class QLabel;
class QSpinBox;

class VPictureOpt : public VDialogContentBase
{
    Q_OBJECT

public:
    explicit VPictureOpt(QSize start = QSize(1920, 1080));

    // "目标分辨率" and the note for one picture.
    void useTargetCaptions();

    // The chosen size; a side below 20 is taken as 20.
    QSize chosenSize() const;
    QSpinBox* widthBox() const { return m_width; }
    QSpinBox* heightBox() const { return m_height; }

public slots:
    void getDialogSize(int& width, int& height) override;
    // Fills a QSize with the chosen width and height.
    void getParam(void* record) override;

private:
    QLabel* m_caption = nullptr;
    QLabel* m_note = nullptr;
    QSpinBox* m_width = nullptr;
    QSpinBox* m_height = nullptr;
};
