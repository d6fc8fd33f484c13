#pragma once
// A library entry of the effects group: stands for one catalogue effect with
// its parameter list. Dropped on a file item of a program, it adds the effect
// to that file item. It has no engine object and plays nothing.

#include "effects/effectcatalogue.h"
#include "media/mediaitembase.h"

class VEffectMediaItem : public VMediaItemBase
{
    Q_OBJECT
public:
    static constexpr int kMediaType = 0x2000000;

    VEffectMediaItem(int id, const EffectParams& params, QObject* parent = nullptr);
    ~VEffectMediaItem() override;

    VEngineObject* createCore() override { return nullptr; }
    // Nothing to open: reports failure.
    int openCore(VEngineObject*) override { return -1; }
    bool closeCore(VEngineObject*) override { return true; }

    QString effectName;
    QString effectKey;
    EffectParams effectParams;
    int effectId = 0;
};

// The catalogue ids the effects group offers (29 in the list would offer every effect).
QList<int> offeredEffectIds();
