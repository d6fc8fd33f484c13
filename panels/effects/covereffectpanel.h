#pragma once
// The parameter editor of the cover effect: one of ten built-in shapes, a
// custom polygon or a PNG mask file, reversed or not. Besides the parameter
// list it keeps the cover description in the file item's record, writes it on
// every change and shows it again on every load.

#include "effects/covermask.h"
#include "panels/effects/effectpanelbody.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class VComboBox;
class VProgramFileItemBase;
namespace VUILIB {
class VToolButton;
}
namespace MaskEffectEditWidget_ {
class VMaskEffectEditWidget;
}

class VCoverEffectPanelBody : public VEffectPanelBody
{
    Q_OBJECT
public:
    explicit VCoverEffectPanelBody(QWidget* parent = nullptr);
    ~VCoverEffectPanelBody() override;

    void setParams(const EffectParams& params) override;

    VComboBox* modeBox() const { return m_mode; }
    VUILIB::VToolButton* reverseBox() const { return m_reverse; }
    MaskEffectEditWidget_::VMaskEffectEditWidget* maskEditor() const { return m_editor; }
    // The mask this body made last; "coverImage" holds its address.
    const VCoverMask& coverPicture() const { return m_coverPicture; }

public slots:
    void onCoverModeChanged();

private:
    void buildForm();
    // The file item of the frame hosting the body, or null.
    VProgramFileItemBase* fileItem() const;
    void applyCoverMode();
    void onReverseClicked();
    void onMaskDataChanged();

    QVBoxLayout* m_verticalLayout = nullptr;
    QFrame* m_frame = nullptr;
    VComboBox* m_mode = nullptr;
    VUILIB::VToolButton* m_reverse = nullptr;
    MaskEffectEditWidget_::VMaskEffectEditWidget* m_editor = nullptr;
    // Lives at a fixed address as long as the body: its address is a parameter value.
    VCoverMask m_coverPicture;
};
