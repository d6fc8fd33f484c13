#pragma once
// The parameter editor of one catalogue effect, and the factory that makes
// the right editor for a catalogue id. Every editor keeps its own copy of the
// effect's parameter list, changes it from its controls and says so with
// paramChanged; a load (setParams) sets the controls with their signals
// blocked and says nothing.

#include "effects/effectcatalogue.h"

#include <QMap>
#include <QVariant>
#include <QWidget>
#include <functional>

class VEffectPanelBody : public QWidget
{
    Q_OBJECT
public:
    explicit VEffectPanelBody(QWidget* parent = nullptr);
    ~VEffectPanelBody() override;

    virtual void setParams(const EffectParams& params);
    virtual EffectParams params() const;

signals:
    void paramChanged();

public slots:
    virtual void onParamValueChanged(const QString& name, const QVariant& value);

protected:
    EffectParams m_params;
};

using EffectPanelBodyCreator = std::function<VEffectPanelBody*()>;

// Catalogue id -> creator of that effect's editor, filled by the editors'
// registrations at start-up (installEffectPanels, panels/effects/effectpanelsinstall.h);
// a second registration of an id replaces the first.
QMap<int, EffectPanelBodyCreator>& effectPanelBodyFactory();

// Registers a creator, from the registration function of the editor's source file:
//   registerEffectPanelBody(9, [] { return new VRgbPanel; });
bool registerEffectPanelBody(int id, EffectPanelBodyCreator creator);
