#pragma once
// The collapsible panel of one effect applied to a file item, as the file's
// property page lists it: a header (fold, name, restore, delete, enable and
// time-line edit) above the effect's parameter editor. Every user action
// becomes an operation on the file item, which runs it as a command.

#include "effects/covermask.h"
#include "effects/effectcatalogue.h"

#include <QWidget>

class VEffectPanelBody;
class VProgramFileItemBase;

class VEffectPanelBase : public QWidget
{
    Q_OBJECT
public:
    VEffectPanelBase(int effectId, QWidget* parent = nullptr);
    ~VEffectPanelBase() override;

    void setFileItem(VProgramFileItemBase* item);
    VProgramFileItemBase* fileItem() const { return m_fileItem; }
    int effectId() const { return m_effectId; }
    VEffectPanelBody* body() const { return m_body; }

    void setParams(const EffectParams& params);
    void setEffectName(const QString& name);
    void setEffectEnabled(bool enabled);
    void setTimeEdit(bool on);
    void setHasParams(bool hasParams);
    void fold();

signals:
    void restoreClicked();
    void deleteClicked();
    void enbaledChanged(bool enabled);

protected:
    VEffectPanelBody* m_body = nullptr;
    int m_effectId = 0;
    VProgramFileItemBase* m_fileItem = nullptr;
    CoverPictureRecord m_coverPicture{};
};
