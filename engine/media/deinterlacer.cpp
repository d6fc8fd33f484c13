/*
 * Feeds decoded frames into a libavfilter graph of source, deinterlacer and sink, and takes whole
 * pictures out. push() builds the graph from the first frame it gets, and again when the size,
 * format or time base changes; pull() hands out one finished picture per call. pushed_ links the
 * two: push() notes a frame's output time and interlaced flag, and pull() finds there which frame
 * a picture came from. After finish(), the pull() that meets the end of the stream frees the
 * graph.
 */
#include "engine/media/deinterlacer.h"

#include "engine/base/log.h"
#include "engine/media/ondemandlibs.h"

#include <cstdio>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
}

namespace pellumar {

namespace {

// bwdif first; yadif (the same options) where a build of the filter library lacks it.
constexpr const char* kFilters[] = {"bwdif", "yadif"};
// One picture per field; the field order each frame names; frames not marked
// interlaced pass through as they are.
constexpr const char* kFilterOptions = "mode=send_field:parity=auto:deint=interlaced";

} // namespace

FieldDeinterlacer::~FieldDeinterlacer()
{
    reset();
}

bool FieldDeinterlacer::takes(const AVFrame* frame) const
{
    // A frame in hardware surfaces is refused even while a graph runs.
    if (!frame || frame->hw_frames_ctx)
        return false;
    return graph_ != nullptr || frame->interlaced_frame;
}

void FieldDeinterlacer::reset()
{
    // A graph exists only once the filter library has been loaded.
    if (graph_)
        filterLibrary()->graphFree(&graph_);
    // Freeing the graph freed both filter contexts too, so these would dangle.
    source_ = nullptr;
    sink_ = nullptr;
    finished_ = false;
    haveNext_ = false;
    pushed_.clear();
}

bool FieldDeinterlacer::build(const AVFrame* frame, AVRational timeBase)
{
    reset();
    const FilterLibrary* filters = filterLibrary();
    if (!filters)
        return false;
    graph_ = filters->graphAlloc();
    if (!graph_)
        return false;
    // Has to be set before the first filter is created in the graph.
    graph_->nb_threads = threads_;
    const AVRational sar = frame->sample_aspect_ratio.num > 0 && frame->sample_aspect_ratio.den > 0
                               ? frame->sample_aspect_ratio
                               : AVRational{1, 1};
    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width,
                  frame->height, frame->format, timeBase.num, timeBase.den, sar.num, sar.den);
    // r carries the first error: once it is negative, the later steps are skipped and the graph is
    // dropped below.
    int r = filters->graphCreateFilter(&source_, filters->getByName("buffer"), "in", args, nullptr, graph_);
    AVFilterContext* deinterlace = nullptr;
    const char* used = nullptr;
    for (const char* name : kFilters) {
        if (r < 0)
            break;
        const AVFilter* filter = filters->getByName(name);
        // A failure here leaves r alone, so that the next name still gets its turn.
        if (filter && filters->graphCreateFilter(&deinterlace, filter, "deinterlace", kFilterOptions, nullptr, graph_) >= 0) {
            used = name;
            break;
        }
    }
    if (r >= 0 && !deinterlace)
        r = AVERROR_FILTER_NOT_FOUND;
    if (r >= 0)
        r = filters->graphCreateFilter(&sink_, filters->getByName("buffersink"), "out", nullptr, nullptr, graph_);
    if (r >= 0)
        r = filters->link(source_, 0, deinterlace, 0);
    if (r >= 0)
        r = filters->link(deinterlace, 0, sink_, 0);
    if (r >= 0)
        r = filters->graphConfig(graph_, nullptr);
    if (r < 0) {
        if (!failedLogged_) {
            char why[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(r, why, sizeof why);
            const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
            writeLog("Interlaced video %s %dx%d cannot be deinterlaced (%s): its frames are shown as they are",
                     format ? format : "unknown", frame->width, frame->height, why);
            failedLogged_ = true;
        }
        reset();
        return false;
    }
    width_ = frame->width;
    height_ = frame->height;
    format_ = frame->format;
    timeBase_ = timeBase;
    // Known only once graphConfig() has settled the links.
    outputTimeBase_ = filters->buffersinkGetTimeBase(sink_);
    writeLog("Interlaced video %dx%d is deinterlaced by %s, one picture per field", width_, height_, used);
    return true;
}

bool FieldDeinterlacer::push(AVFrame* frame, AVRational timeBase, std::int64_t frameTicks)
{
    if (!frame)
        return false;
    // Time bases compare by value: 1/25 and 2/50 keep the graph.
    if (graph_ && (finished_ || frame->width != width_ || frame->height != height_ || frame->format != format_
                   || av_cmp_q(timeBase, timeBase_) != 0))
        reset(); // another picture size mid-stream: the frame held for the old one is dropped
    if (!graph_ && !build(frame, timeBase))
        return false;
    AVFrame* ref = av_frame_clone(frame);
    if (!ref)
        return false;
    // Only the clone is given a time. After pts 3600 with frameTicks 3600, a frame without one
    // gets 7200; the first after a reset gets 0.
    if (ref->pts == AV_NOPTS_VALUE)
        ref->pts = haveNext_ ? nextPts_ : 0;
    nextPts_ = ref->pts + (frameTicks > 0 ? frameTicks : 1);
    haveNext_ = true;
    // From a base of 1/25 to one of 1/50, pts 3 is noted as 6.
    pushed_.push_back({av_rescale_q(ref->pts, timeBase_, outputTimeBase_), ref->interlaced_frame != 0});
    // With flags 0 the source takes over the reference on success; av_frame_free() then frees the
    // emptied frame, or the whole clone on failure.
    const int r = filterLibrary()->buffersrcAddFrameFlags(source_, ref, 0);
    av_frame_free(&ref);
    if (r < 0) {
        pushed_.pop_back();
        reset();
        return false;
    }
    return true;
}

bool FieldDeinterlacer::pull(AVFrame* out, bool* field)
{
    if (!graph_ || !out)
        return false;
    av_frame_unref(out);
    const int r = filterLibrary()->buffersinkGetFrameFlags(sink_, out, 0);
    if (r == AVERROR_EOF) {
        reset();
        return false;
    }
    // Usually the filter wants more input; the graph stays for the next push().
    if (r < 0)
        return false;
    // The frame the picture came from: the last one handed over at or before its time.
    while (pushed_.size() >= 2 && out->pts != AV_NOPTS_VALUE && pushed_[1].pts <= out->pts)
        pushed_.pop_front();
    // The entry stays queued for the frame's second field: with entries at 6 and 8, pictures at 6
    // and 7 both use the first, and one at 8 drops it.
    if (field)
        *field = !pushed_.empty() && pushed_.front().interlaced;
    ++pictures_;
    return true;
}

void FieldDeinterlacer::finish()
{
    if (!graph_ || finished_)
        return;
    finished_ = true;
    // A null frame marks the end of the stream.
    filterLibrary()->buffersrcAddFrameFlags(source_, nullptr, 0);
}

} // namespace pellumar
