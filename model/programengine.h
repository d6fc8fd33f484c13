#pragma once
// What programs and their file items need of the engine beyond canvases and
// render rects: engine programs (ordered render items on one clock) and the
// per-item render settings. The engine binding installs the real one; tests
// install a stand-in. Results follow the engine: negative on failure.

#include "model/engineapi.h"

#include <QList>
#include <QtGlobal>

struct VEngineProgram;

class VProgramEngine
{
public:
    virtual ~VProgramEngine() = default;

    static VProgramEngine* current();
    static void install(VProgramEngine* engine);

    // A new engine program (one reference for the caller); null when refused.
    virtual VEngineProgram* createProgram() = 0;
    virtual void removeProgram(VEngineProgram* program) = 0;
    virtual void release(VEngineProgram* program) = 0;
    // Moves the program to that place in the engine's program order.
    virtual int setProgramLayer(VEngineProgram* program, int index) = 0;
    virtual int setSyncMode(VEngineProgram* program, bool on) = 0;
    virtual int addRenderItem(VEngineProgram* program, VEngineRenderItem* item) = 0;
    virtual int deleteRenderItem(VEngineProgram* program, VEngineRenderItem* item) = 0;
    virtual int setRenderItemLayer(VEngineProgram* program, VEngineRenderItem* item, int level) = 0;
    virtual int play(VEngineProgram* program, qint64 time) = 0;
    virtual int pause(VEngineProgram* program, qint64 time) = 0;
    virtual int stop(VEngineProgram* program, qint64 time) = 0;
    virtual int seek(VEngineProgram* program, qint64 position, qint64 time) = 0;
    virtual int playFiles(VEngineProgram* program, qint64 time, int flag, const QList<VEngineObject*>& media) = 0;
    virtual int pauseFiles(VEngineProgram* program, qint64 time, int flag, const QList<VEngineObject*>& media) = 0;
    virtual int seekFiles(VEngineProgram* program, qint64 position, qint64 time, const QList<VEngineObject*>& media) = 0;
    virtual int isLoaded(VEngineProgram* program, int& loaded) = 0;
    virtual qint64 duration(VEngineProgram* program) = 0;
    virtual int setDuration(VEngineProgram* program, qint64 duration) = 0;
    virtual qint64 currentPosition(VEngineProgram* program) = 0;

    // Render item settings of file items.
    virtual int setRenderParams(VEngineRenderItem* item, const void* block, int size) = 0;
    virtual int setFileAlpha(VEngineRenderItem* item, bool on) = 0;
    virtual int setVideoRatioInfo(VEngineRenderItem* item, float ratio, quint32 barColor) = 0;
    virtual int setVideoRatio(VEngineRenderItem* item, bool keepAspect, bool transparent) = 0;
};
