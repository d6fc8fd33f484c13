#pragma once
// The effect list of a file item as text: a data stream (count, then per
// effect id, enabled, line-edit flag, value count and values) as Base64. The
// cover effect keeps its "reverse" value and the cover description text, never
// a picture address. In a project the list travels as an "Effects" node with
// one "effect" child per effect.

#include "core/covershapeinfo.h"
#include "core/datapack.h"

#include <QList>
#include <QString>
#include <QVariant>

struct VStoredEffect
{
    int id = 0;
    bool enabled = true;
    bool lineEdit = false;
    QList<QVariant> values;
};

QString writeEffectsStream(const QList<VStoredEffect>& effects);
// The effects the text holds; reading stops at the first stream error and
// keeps what was read, the effect whose value failed without values. Values
// are plain (numbers, flags, texts); a value of any other type is an error.
QList<VStoredEffect> readEffectsStream(const QString& text);

// Fills node as "Effects" when the text holds at least one effect.
void readEffectList(const QString& text, VDataPack& node);
// The text of an "Effects" node; the cover description of effect 2 goes into cover.
QString writeEffectList(const VDataPack& node, CoverShapeInfo& cover);
// Makes the file-item record packers use the two above (done at start-up).
void installEffectListCodec();
