#pragma once
// A video or audio file of the library (pictures stand on it as well). Its
// probe reads duration, size, aspect and codec with the engine's file
// information export; each user gets an engine media object of its own, which
// further users share by attaching to it.

#include "media/mediaitembase.h"

class VFileMediaItem : public VCoreFileMediaItemBase
{
    Q_OBJECT
public:
    // From a description record (library load): takes path, size and, by kind,
    // size and duration; the display name is the file name of the path.
    explicit VFileMediaItem(const st_MediaInfoStru& record);
    // From a file the operator added: opening until probed.
    VFileMediaItem(int type, const QString& guid, const QString& path);

    int openCore(VEngineObject* core) override;
    virtual QString filePath() const { return m_filePath; }
    virtual void videoSize(int& width, int& height) const;

protected:
    ProbeFn makeProbe() override;

private:
    void applyKind(int type);
    QString m_filePath;
};

struct VMediaProblem;
// Marks an item whose medium the engine cannot use: the reason becomes its
// error text, the operation log tells the operator, and the item fails.
void markUnusable(VMediaItemBase& item, const VMediaProblem& problem);
// How long the probe of a file that failed looks for the reason.
constexpr int kProblemProbeMs = 10000;
// The operation log's module of media records.
constexpr int kMediaLogModule = 4;

// The creator of video and audio items from a saved "file" node.
VMediaItemBase* createFileMediaItem(VDataPack node);
