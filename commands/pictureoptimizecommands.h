#pragma once
// Commands that replace large pictures of the library by reduced copies (or go
// back to the full-size pictures) and switch the automatic optimisation of new
// pictures. Peers replay them, so that every machine shows the same pictures.
// The copies are made on worker threads from the picture's source path and
// resource id alone; the item is looked up again by guid on the main thread
// when the copy is done. Where the operator started a run over the library
// (or one picture with its progress), the run shows the progress page; a peer
// replaying it runs it without a window and without holding its main thread.

#include "commands/commandpattern.h"
#include "media/pictureoptimizerun.h"

#include <functional>

class VImageMediaItem;

namespace CmdImpl::Media {

// The largest size a copy may be asked for.
constexpr int kMaxOptimizeSide = 16384;

// Has the copy of one picture made and the item switched to it (optimise
// flag true), or the item switched back to its source file (false).
class OptimizeOneImage : public VCommand
{
public:
    enum { Type = 246 };
    OptimizeOneImage(const QString& mediaGuid, bool optimize, int width, int height, bool showProgress);
    explicit OptimizeOneImage(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text},
                {ArgKind::Bool},
                {ArgKind::Int, true, 0, kMaxOptimizeSide},
                {ArgKind::Int, true, 0, kMaxOptimizeSide},
                {ArgKind::Bool, false}};
    }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

    // Starts the copy of the picture on the global pool; false when the item
    // is no picture or its file is missing.
    static bool startCopy(VImageMediaItem* item, int width, int height);

private:
    QString m_mediaGuid;
    bool m_optimize = true;
    int m_width = 0;
    int m_height = 0;
    bool m_showProgress = false;
};

// Sets the target size and reduces every picture larger than 1920 x 1080 (but
// those of the built-in picture group) to it.
class OptimizeAllImage : public VCommand
{
public:
    enum { Type = 245 };
    OptimizeAllImage(int width, int height);
    explicit OptimizeAllImage(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Int, true, 1, kMaxOptimizeSide}, {ArgKind::Int, true, 1, kMaxOptimizeSide}};
    }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    int m_width = 1920;
    int m_height = 1080;
};

// Every picture that shows its copy goes back to its source file.
class CancelImageOptimize : public VCommand
{
public:
    enum { Type = 247 };
    CancelImageOptimize();
    explicit CancelImageOptimize(VDataPack pack);
    static PackLayout layout() { return {}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
};

// Switches the automatic optimisation of new pictures ("ImageOptimize") and,
// when on, the target size; a replayed one posts 1624 for the library panel.
class SetImageAutoOptimize : public VCommand
{
public:
    enum { Type = 248 };
    SetImageAutoOptimize(bool on, int width, int height);
    explicit SetImageAutoOptimize(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Bool}, {ArgKind::Int, true, 0, kMaxOptimizeSide}, {ArgKind::Int, true, 0, kMaxOptimizeSide}};
    }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    bool m_on = false;
    int m_width = 1920;
    int m_height = 1080;
};

// Has the picture items run the optimisation command.
void installPictureOptimizeServices();

}  // namespace CmdImpl::Media

// What the optimisation commands need of the panels: the progress page "素材优化"
// (only Cancel shown) run modally over the task, captioned "取消优化" when it
// switches pictures back.
struct VPictureOptimizeServices
{
    std::function<void(const st_PictureOptimizeStru& task)> progressPage;
};
VPictureOptimizeServices& pictureOptimizeServices();

namespace CmdImpl::Media {

// Runs the task in the progress page when local and the page is connected,
// else without a window.
void runPictureOptimize(const st_PictureOptimizeStru& task, bool local);

}  // namespace CmdImpl::Media
