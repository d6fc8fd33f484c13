#pragma once
// The 28 video effects a user can apply to a media file in a program: each
// named by its engine key (the name of the engine's effect program) and a
// display name, with the parameters the engine's program reads, by name.
// Ids 1..28 identify effects everywhere in the program; the key is used only
// towards the engine. Look-ups scan the catalogue in order; the first match wins.

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

enum EffectParamKind : int { EffectParamFloat = 0, EffectParamBool = 1, EffectParamInt = 2, EffectParamTexture = 3,
                             EffectParamCover = 4 };

struct EffectParam
{
    QString name;   // the engine's parameter name (case-sensitive)
    int kind = 0;   // an EffectParamKind
    QVariant value; // float, "TRUE"/"FALSE", int or 0 as catalogue defaults; readers convert
    friend bool operator==(const EffectParam& a, const EffectParam& b)
    {
        return a.name == b.name && a.kind == b.kind && a.value == b.value;
    }
};
using EffectParams = QList<EffectParam>;

struct EffectDefinition
{
    EffectParams params;
    QString key;
    QString displayName;
    QString icon;
    int id = 0;
};

// Built by initEffectCatalogue at start-up; read-only afterwards.
extern QList<EffectDefinition> effectCatalogue;
// Catalogue id -> type bit of the key-framed effect kind of that effect.
extern QMap<int, int> effectTypeBitById;

// The cover effect's catalogue id.
constexpr int kCoverEffectId = 2;

// Builds the catalogue (display names translated) and the type-bit map.
void initEffectCatalogue();
// A copy of the parameters of the effect with that id; empty when there is none.
EffectParams getEffectParams(int id);
// Display name and key of the effect with that id; both untouched when there is none.
void getEffectNameAndKey(int id, QString& displayName, QString& key);
// Sets the value of the first parameter with that name; the kind stays.
void setEffectParamValue(EffectParams& params, const QString& name, const QVariant& value);
// The value of the first parameter with that name as a float; 0 when absent or not a number.
float getEffectParamFloat(const EffectParams& params, const QString& name);
// The value of the first parameter with that name as a bool by the variant's own
// conversion ("TRUE"/"FALSE" texts and bools alike); false when absent or not convertible.
bool getEffectParamBool(const EffectParams& params, const QString& name);
