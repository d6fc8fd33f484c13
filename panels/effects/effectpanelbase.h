#pragma once
// The collapsible panel of one effect applied to a file item, as the file's
// property page lists it: a header (fold, name, restore, delete, enable and
// time-line edit) above the effect's parameter editor. Every user action
// becomes an operation on the file item, which runs it as a command.

#include "effects/covermask.h"
#include "core/any.h"
#include "effects/effectcatalogue.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class VEffectPanelBody;
class VProgramFileItemBase;
namespace VUILIB {
class VToolButton;
}

class VEffectPanelBase : public QWidget
{
    Q_OBJECT
public:
    VEffectPanelBase(int effectId, QWidget* parent = nullptr);
    ~VEffectPanelBase() override;

    void setFileItem(VProgramFileItemBase* item);
    VProgramFileItemBase* fileItem() const;
    int effectId() const { return m_effectId; }
    VEffectPanelBody* body() const { return m_body; }

    void setParams(const EffectParams& params);
    void setEffectName(const QString& name);
    void setEffectEnabled(bool enabled);
    void setTimeEdit(bool on);
    void setHasParams(bool hasParams);
    void fold();

    // The handler of the restore button: the catalogue defaults (the cover
    // effect's own defaults for the cover effect) applied to the file item.
    void restoreDefaults();
    // The cover effect's defaults: built-in shape 0, not reversed; with a file
    // item its cover description is reset to that shape too.
    EffectParams coverDefaults();
    // The handler of the time-line edit toggle.
    void switchTimeEdit();

    // The header widgets, by their object names.
    VUILIB::VToolButton* foldButton() const { return m_fold; }
    QLabel* nameLabel() const { return m_name; }
    VUILIB::VToolButton* restoreButton() const { return m_restore; }
    VUILIB::VToolButton* deleteButton() const { return m_delete; }
    VUILIB::VToolButton* enabledCheck() const { return m_enabled; }
    VUILIB::VToolButton* timeEditButton() const { return m_timeEdit; }

signals:
    void restoreClicked();
    void deleteClicked();
    void enbaledChanged(bool enabled);

protected:
    VEffectPanelBody* m_body = nullptr;
    int m_effectId = 0;
    // Not owned; cleared by itself should the item go before the page clears it.
    QPointer<VProgramFileItemBase> m_fileItem;
    // The mask the cover defaults point at (its address is the "coverImage" value).
    VCoverMask m_coverPicture;

private:
    void buildForm();
    void connectHeader();

    QVBoxLayout* m_verticalLayout = nullptr;
    QFrame* m_frame = nullptr;
    VUILIB::VToolButton* m_fold = nullptr;
    QLabel* m_name = nullptr;
    VUILIB::VToolButton* m_restore = nullptr;
    VUILIB::VToolButton* m_delete = nullptr;
    VUILIB::VToolButton* m_enabled = nullptr;
    VUILIB::VToolButton* m_timeEdit = nullptr;
};

// Switches the file item's key-framed effect of the type bit on or off through
// the command framework; the command's result.
Any runEffectOnOff(VProgramFileItemBase* item, int typeBit, bool on);
