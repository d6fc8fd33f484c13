#pragma once
// The settings page of a presentation or text document: automatic page
// turning with its interval and, for a presentation, the play mode (the
// animation mode captures the running slide show, the picture mode shows the
// converted slide pictures). The page only edits; whoever opens it reads the
// accessors after Ok and runs the kind's settings command.

#include "ui/dialogcontentbase.h"

class QButtonGroup;
class QLabel;
class QSpinBox;
class VOfficeMedia;
namespace VUILIB {
class VToolButton;
}

class VOfficePropertyDialog : public VDialogContentBase
{
    Q_OBJECT
public:
    explicit VOfficePropertyDialog(VOfficeMedia* item, QWidget* parent = nullptr);
    ~VOfficePropertyDialog() override;

    bool isAutoPlay() const;
    int intervalMs() const;
    // 1 picture mode, 0 animation mode.
    int imageMode() const;

private:
    VOfficeMedia* m_item;
    VUILIB::VToolButton* m_autoPlay = nullptr;
    QSpinBox* m_spaceTime = nullptr;
    VUILIB::VToolButton* m_captureMode = nullptr;
    VUILIB::VToolButton* m_imageMode = nullptr;
};
