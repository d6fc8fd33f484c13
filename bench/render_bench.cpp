// Composition throughput on the headless device: K layers of 1920 x 1080 YUV 4:2:0
// frames are uploaded, converted to RGB, passed through one effect and drawn
// into a 1920 x 1080 target. Reports frames per second.
#include "engine/render/effectchain.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace pellumar;

AVFrame* makeFrame(int seed)
{
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = 1920;
    f->height = 1080;
    av_frame_get_buffer(f, 0);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
            f->data[0][y * f->linesize[0] + x] = static_cast<std::uint8_t>(16 + (x + y + seed * 37) % 220);
    for (int y = 0; y < 540; ++y)
        for (int x = 0; x < 960; ++x) {
            f->data[1][y * f->linesize[1] + x] = static_cast<std::uint8_t>(64 + (x + seed) % 128);
            f->data[2][y * f->linesize[2] + x] = static_cast<std::uint8_t>(64 + (y + seed) % 128);
        }
    return f;
}

void BM_ComposeLayers(benchmark::State& state)
{
    const int layers = static_cast<int>(state.range(0));
    CD3DRenderEx render;
    if (!render.Init(0, 0)) {
        state.SkipWithError("no headless device");
        return;
    }
    TargetHandle target;
    render.CreateTargetTexture(1920, 1080, &target, true);
    std::vector<VideoTexture*> textures(layers);
    std::vector<EffectBuffers> buffers(layers);
    for (int i = 0; i < layers; ++i) {
        render.CreateVideoTexture(&textures[i], 1920, 1080);
        AVFrame* f = makeFrame(i);
        render.PutFrameToVideoTexture(f, textures[i], true); // the record now holds the frame
        av_frame_free(&f);
    }
    const std::vector<EffectPass> effect = {{"Hsla", true,
                                             {{0, "alpha", u"1"}, {0, "bright", u"0.6"},
                                              {0, "saturation", u"0.5"}, {0, "contrast", u"0.5"}},
                                             nullptr}};
    const int grid = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(layers))));
    const double cw = 1920.0 / grid, ch = 1080.0 / grid;
    std::uint8_t probe[4];
    for (auto _ : state) {
        render.SetRenderTarget(2, target.texture, nullptr);
        render.Clear(0xFF000000);
        for (int i = 0; i < layers; ++i) {
            VideoTexture* t = textures[i];
            render.PutFrameToVideoTexture(t->heldFrame, t, true); // upload and colour conversion
            RenderItemParams item;
            const double x = (i % grid) * cw, y = (i / grid) * ch;
            item.destQuad = PointRect{{x, y}, {x + cw, y}, {x, y + ch}, {x + cw, y + ch}};
            buffers[i].restart = true;
            runEffectChain(render, buffers[i], t, item, effect, true, 0);
        }
        render.GetDevice()->readTexture(target.texture, gpu::Rect{0, 0, 1, 1}, probe); // waits for the GPU
        benchmark::DoNotOptimize(probe);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    for (auto& b : buffers)
        b.release(render);
    for (VideoTexture* t : textures)
        render.DeleteVideoTexture(t);
    render.ReleaseTargetTexture(target, true);
}

BENCHMARK(BM_ComposeLayers)->Arg(1)->Arg(4)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
