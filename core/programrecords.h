#pragma once
// The attribute records of a file item, a program and a layer, as written into
// and read from a pack node ("file", "Program" and "layer" nodes of a project, and
// record arguments of commands). A writer fills the node its caller made and named;
// a reader overwrites every keyed field, an absent key giving the record's fixed
// absent-key value rather than the value of a fresh record.

#include "core/covershapeinfo.h"
#include "core/datapack.h"
#include "core/pointrect.h"
#include "core/registrations/fixedids.h"

#include <QString>

#include <functional>

// A program's canvas use: the bits of the program record's useFlag, as projects
// store them. Output programs have bit 1 or 4, pre-edit programs 2 or 8, the
// processor's programs 4 or 8.
enum E_ProgramUseFlag : int {
    UseFlagOutput = 1,
    UseFlagPreedit = 2,
    UseFlagProcessorOutput = 4,
    UseFlagProcessorPreedit = 8,
};

// What a file item does when it has played out: the record's endMode, as
// projects store it. Other stored numbers are kept and act as none of these.
enum E_FileEndMode : int {
    EndModeStop = 0,          // stops on its end
    EndModeFreeze = 1,        // holds its last frame
    EndModeNextPreplan = 2,   // switches to the next preplan
    EndModeGivenPreplan = 3,  // switches to the preplan named by nextPlayResourceId
};

// How long a file item plays: the record's playMode, as projects store it.
enum E_FilePlayMode : int {
    PlayModeLoop = 0,         // loops without end
    PlayModeFixedLength = 1,  // plays a fixed length
    PlayModeCount = 2,        // plays its range a number of times (playCount)
};

struct st_ProgramFileStru
{
    int layerIndex = -1;  // kept out of the attributes; the owner writes "layerIndex"
    int type = 0;
    int width = 0;
    int height = 0;
    float angle = 0;
    float fAspect = 0;
    float iVolume = 100.0f;
    QString name;
    QString guid;
    QString resourceid;
    PointRect position;
    QString cloneID = QStringLiteral("null");  // kNullGuid: not a clone
    QString effectList;  // Base64 effect list; travels as an "Effects" child node
    qint64 starttime = 0;
    qint64 endtime = 0;
    qint64 offsettime = 0;
    qint64 playtime = 0;
    bool autoPlay = false;  // read, not written: the owner adds it
    qint64 llCurPos = 0;    // read, not written: the owner adds it
    bool enableaudio = false;
    bool loop = false;
    bool locked = false;
    bool startAlpha = true;
    bool keepAspect = false;
    bool transparent = true;
    int lostSigSrcState = 0;
    int timeInterval = 10000;
    int startPage = 1;
    bool enableSpecifyStartPage = false;
    int playCount = 1;
    bool continueProgress = false;
    int lotteryDisplayMode = 0;
    int endMode = 0;
    int playMode = 0;
    QString nextPlayResourceId;
    bool enableTimeCut = false;
    bool reservedFlag = false;  // not part of the node form
    bool enableYCStretch = true;
    CoverShapeInfo coverShape;  // filled from the "Effects" child with effectList
};

struct st_ProgramInfoStru
{
    QString guid;
    QString name;
    int useFlag = 1;  // 1 output, 2 pre-edit, 4 R6 output, 8 R6 pre-edit
    qint64 duration = 0;
    qint64 reserved64 = 0;  // not part of the node form
    bool bAutoPlay = false;  // read, not written: the owner adds it
    bool loop = false;
    bool enable = true;
    int volume = 100;
    float alpha = 1.0f;
    float brightness = 1.0f;
    float contrast = 1.0f;
    float saturation = 1.0f;
    float eclosion = 1.0f;
    int reserved32a = 0;  // not part of the node form
    int reserved32b = 0;  // not part of the node form
    float spacing = 0;
    bool lock = false;
    bool isMain = true;
    qint64 insertOffset = 0;
};

struct st_LayerInfoStru
{
    bool enable = true;
    bool select = false;
    bool mute = false;
    bool lock = false;
    bool visible = true;
    QString guid;
    QString name;
};

void packFileItemRecord(const st_ProgramFileStru& record, VDataPack node);
void unpackFileItemRecord(st_ProgramFileStru& record, const VDataPack& node);
void packProgramRecord(const st_ProgramInfoStru& record, VDataPack node);
void unpackProgramRecord(st_ProgramInfoStru& record, const VDataPack& node);
void packLayerRecord(const st_LayerInfoStru& record, VDataPack node);
void unpackLayerRecord(st_LayerInfoStru& record, const VDataPack& node);

// The records as command arguments (record protocol of the positional packers).
inline void packRecord(const st_ProgramFileStru& r, VDataPack& node) { packFileItemRecord(r, node); }
inline void unpackRecord(st_ProgramFileStru& r, const VDataPack& node) { unpackFileItemRecord(r, node); }
inline void packRecord(const st_ProgramInfoStru& r, VDataPack& node) { packProgramRecord(r, node); }
inline void unpackRecord(st_ProgramInfoStru& r, const VDataPack& node) { unpackProgramRecord(r, node); }
inline void packRecord(const st_LayerInfoStru& r, VDataPack& node) { packLayerRecord(r, node); }
inline void unpackRecord(st_LayerInfoStru& r, const VDataPack& node) { unpackLayerRecord(r, node); }

// "%1,...,%8": the eight coordinates in field order, each rounded half to even.
QString quadToIntString(const PointRect& quad);
// The eight coordinates in field order, six significant digits each, joined by commas.
QString quadToString(const PointRect& quad);
// Reads eight comma-separated numbers (further parts ignored); fewer than eight
// give the all-zero quad, a part that is no number gives 0 for that coordinate.
PointRect quadFromString(const QString& text);

// The effect-list text form belongs to the media manager, which installs it at
// start-up: the reader fills a node from the text (naming it "Effects" when the
// list holds an effect), the writer makes the text from such a node and fills the
// cover description. Without it the file-item packers leave effects alone.
struct VEffectListCodec
{
    std::function<void(const QString& text, VDataPack node)> read;
    std::function<QString(const VDataPack& node, CoverShapeInfo& cover)> write;
};
void setEffectListCodec(VEffectListCodec codec);
