// Scene objects on a headless renderer: the item's settings handover, effect
// lists and cover pictures, effect instances applied through the item's
// effect chain, frames and virtual sources.
#include "engine/scene/renderitem.h"
#include "engine/scene/rendertarget.h"
#include "engine/scene/sceneobjects.h"
#include "renderfixture.h"

#include <cstring>

namespace pellumar::test {

namespace {

class SceneTest : public RenderTest {
protected:
    // The renderer is a member of the fixture, so the deleter does nothing; a normal one would
    // delete an object that was never allocated with new.
    std::shared_ptr<IVideoRender> shared() { return std::shared_ptr<IVideoRender>(&render, [](IVideoRender*) {}); }

    // Calls Release when the scope ends, also when an ASSERT returns early. Locals of a test body
    // are destroyed before TearDown, so the scene objects let go while the renderer is still up.
    // The element type is deduced from the constructor argument.
    template <class T> struct Ref {
        T* p;
        explicit Ref(T* object) : p(object) {}
        ~Ref() { p->Release(); }
        T* operator->() const { return p; }
        T* get() const { return p; }
    };

    // The descriptor only points at the vector's storage, so the vector must stay alive and
    // unresized while the descriptor is in use. Value initialisation zeroes the fields that are
    // not set here.
    static ImageDescriptor image(const std::vector<std::uint8_t>& pixels, int w, int h)
    {
        ImageDescriptor d{};
        d.pixels = pixels.data();
        d.width = w;
        d.height = h;
        return d;
    }
};

std::vector<std::string> names(const std::vector<EffectPass>& passes)
{
    std::vector<std::string> out;
    for (const EffectPass& p : passes)
        out.push_back(p.name);
    return out;
}

} // namespace

TEST_F(SceneTest, ItemEffectListKeepsOrderAndEnableFlags)
{
    Ref item(new CRenderItem(shared()));
    Ref a(new CEffectInstance(u"Invert", shared()));
    Ref b(new CEffectInstance(u"Mirror", shared()));
    Ref c(new CEffectInstance(u"Mosaic", shared()));
    for (auto* e : {a.get(), b.get(), c.get()})
        e->ApplyChanges();
    EXPECT_EQ(item->AddEffectInstance(nullptr), E_FAIL);
    item->AddEffectInstance(a.get());
    // Adding an instance that is already listed leaves a single entry: the passes below name
    // Invert once.
    item->AddEffectInstance(a.get());
    item->AddEffectInstance(b.get());
    EXPECT_TRUE(item->activeEffects().empty()) << "nothing is active before the render thread takes it over";
    ASSERT_TRUE(item->ApplyChanges());
    // The call reads the flag and clears it, so one replacement of the list is reported once. The
    // restart mark in the effect buffers is separate and is still set afterwards.
    EXPECT_TRUE(item->takeEffectsReplaced());
    EXPECT_FALSE(item->takeEffectsReplaced());
    EXPECT_TRUE(item->effectBuffers().restart);
    EXPECT_EQ(names(item->effectPasses()), (std::vector<std::string>{"Invert", "Mirror"}));

    // Each step moves Mirror, starting from Invert, Mirror. Index 0 puts it first, 5 lies past the
    // end and puts it last, and 1 is already its place in a list of two.
    const std::tuple<int, std::vector<std::string>> moves[] = {
        {0, {"Mirror", "Invert"}}, {5, {"Invert", "Mirror"}}, {1, {"Invert", "Mirror"}}};
    for (const auto& [index, order] : moves) {
        item->SetEffectInstanceIndex(b.get(), index);
        item->ApplyChanges();
        EXPECT_EQ(names(item->effectPasses()), order) << index;
    }
    item->SetEffectInstanceIndex(c.get(), 1); // not listed: inserted, enabled
    // The list is now Invert, Mosaic, Mirror. Disabling Invert keeps it listed but drops it from
    // the passes, which leaves Mosaic and Mirror.
    item->SetEffectInstanceEnable(a.get(), 0);
    item->ApplyChanges();
    EXPECT_EQ(names(item->effectPasses()), (std::vector<std::string>{"Mosaic", "Mirror"}));
    item->RemoveEffectInstance(c.get());
    // Removing an instance that is no longer listed has no effect. Invert, still disabled, and
    // Mirror remain, so activeEffects counts two entries where effectPasses would give one.
    item->RemoveEffectInstance(c.get());
    item->ApplyChanges();
    EXPECT_EQ(item->activeEffects().size(), 2u);
}

TEST_F(SceneTest, EffectInstanceAppliedThroughTheItemsChain)
{
    VideoTexture* video = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&video, 32, 32));
    FramePtr f = solidFrame(AV_PIX_FMT_BGRA, 32, 32, 0, 0, 255); // red
    // Only blue and red are rewritten, since green is already 0 and alpha 255. This has to happen
    // before the upload, which takes the buffers out of the frame.
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 32; ++x) {
            std::uint8_t* px = f->data[0] + y * f->linesize[0] + 4 * x;
            px[0] = 255; // right half blue
            px[2] = 0;
        }
    ASSERT_EQ(render.PutFrameToVideoTexture(f.get(), video, true), 0);

    Ref item(new CRenderItem(shared()));
    Ref mirror(new CEffectInstance(u"Mirror", shared()));
    mirror->SetParam(u"bx", 1, u"false");
    mirror->SetParam(u"bx", 1, u"true"); // the second value replaces the first
    item->AddEffectInstance(mirror.get());
    // The 32-pixel picture is stretched over the 64-pixel target, so target column 8 shows picture
    // column 4 and column 56 shows column 28. Those two points lie well inside the two halves.
    item->SetPlacement(nullptr, PointRect{}, nullptr, rect(0, 0, 64, 64));
    // Resetting the changed mark does not discard the pending parameter: the ApplyChanges that
    // follows still reports a change and takes it over.
    mirror->resetChanged();
    EXPECT_TRUE(mirror->ApplyChanges());
    ASSERT_EQ(mirror->params().size(), 1u);
    EXPECT_EQ(mirror->params().begin()->second.value, u"true");
    ASSERT_TRUE(item->ApplyChanges());

    RenderItemParams params = item->drawParams();
    // Without range expansion the levels are drawn as uploaded, so the checks can expect plain 0
    // and 255.
    params.expandRange = 0;
    ASSERT_TRUE(render.SetRenderTarget(2, target.texture, nullptr));
    ASSERT_TRUE(runEffectChain(render, item->effectBuffers(), video, params, item->effectPasses(), true, 0));
    EXPECT_TRUE(near(pixel(8, 32), Bgra{255, 0, 0, 255}, 2)) << "mirrored: blue on the left";
    EXPECT_TRUE(near(pixel(56, 32), Bgra{0, 0, 255, 255}, 2));

    // Switched off: the picture is drawn as it is.
    item->SetEffectInstanceEnable(mirror.get(), 0);
    item->ApplyChanges();
    // Wipes the mirrored picture, so that the next checks cannot pass or fail on pixels left from
    // the first draw.
    render.Clear(0);
    params = item->drawParams();
    params.expandRange = 0;
    EXPECT_TRUE(item->effectPasses().empty());
    ASSERT_TRUE(render.DrawVideoTexture(video, &params, true));
    EXPECT_TRUE(near(pixel(8, 32), Bgra{0, 0, 255, 255}, 2));
    // The item gives up its device resources while the renderer is live, ahead of the texture and
    // of Uninit in TearDown.
    item->releaseDeviceResources();
    render.DeleteVideoTexture(video);
}

TEST_F(SceneTest, EffectParametersInNameOrderAndCoverPictureCopied)
{
    Ref e(new CEffectInstance(u"Blur", shared()));
    e->SetParam(u"zeta", 0, u"1");
    e->SetParam(u"Alpha", 2, u"3");
    e->SetParam(u"alpha", 0, u"2");
    // A null name is stored as the empty name, which sorts first.
    e->SetParam(nullptr, 0, u"x");
    e->SetParam(u"coverImage", 4, u"not a number");
    EXPECT_TRUE(e->ApplyChanges());
    std::vector<std::u16string> order;
    for (const auto& [name, p] : e->params())
        order.push_back(name);
    // Names are compared by code unit and with case: 'A' (0x41) sorts before 'a' (0x61), so Alpha
    // and alpha are two parameters. The coverImage entry of kind 4 is not kept at all.
    EXPECT_EQ(order, (std::vector<std::u16string>{u"", u"Alpha", u"alpha", u"zeta"}));
    EXPECT_EQ(e->coverTexture(), nullptr);

    {
        std::vector<std::uint8_t> px(2 * 2 * 4, 0xFF);
        ImageDescriptor d = image(px, 2, 2);
        e->SetCoverImage(&d);
    } // the host's picture is gone once the call returned
    // The pixels were freed at the end of the block above, so the instance must have copied them
    // within SetCoverImage; ApplyChanges makes the texture from that copy.
    e->resetChanged();
    EXPECT_TRUE(e->ApplyChanges());
    ASSERT_NE(e->coverTexture(), nullptr);
    EXPECT_EQ(e->coverTexture()->width, 2);
    e->SetCoverImage(nullptr); // keeps the picture
    e->resetChanged();
    // A null picture queues nothing, so there is no change to report and the 2-pixel texture
    // stays.
    EXPECT_FALSE(e->ApplyChanges());
    EXPECT_EQ(e->coverTexture()->width, 2);
}

// A parameter's text is never read as an address or a texture handle: a
// "coverImage" naming a live picture of the host, or a texture-kind value
// naming one of the renderer's own textures, changes nothing.
TEST_F(SceneTest, NoParameterTextIsReadAsAnAddressOrAHandle)
{
    Ref e(new CEffectInstance(u"Cover", shared()));
    std::vector<std::uint8_t> px(4 * 4 * 4, 0x7F);
    ImageDescriptor d = image(px, 4, 4);
    // The text is the decimal address of a descriptor that stays alive for the whole test, and the
    // handle below belongs to a live texture. Both therefore name something real, and a null cover
    // texture shows that the text was not followed.
    const std::u16string address = toUtf16(std::to_string(reinterpret_cast<std::uintptr_t>(&d)));
    VideoTexture* own = nullptr;
    ASSERT_TRUE(render.CreateVideoTexture(&own, 4, 4));
    const std::u16string handle = toUtf16(std::to_string(render.videoTextureHandle(own)));
    for (int kind : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(kind);
        e->SetParam(u"coverImage", kind, address.c_str());
        // g_Tex is only given kinds 3 and 4, so the loop sends it 3, 3, 3, 3, 4, while coverImage
        // goes through all five kinds.
        e->SetParam(u"g_Tex", kind == 3 || kind == 4 ? kind : 3, handle.c_str());
        e->SetParam(u"mask", 4, address.c_str());
    }
    // One ordinary parameter makes the result meaningful: ApplyChanges has something to take over,
    // and the list must hold this name and none of the others.
    e->SetParam(u"reverse", 1, u"true");
    e->resetChanged();
    EXPECT_TRUE(e->ApplyChanges());
    EXPECT_EQ(e->coverTexture(), nullptr) << "a picture named by a value was read";
    std::vector<std::u16string> names;
    for (const auto& [name, p] : e->params())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"reverse"}));
    render.DeleteVideoTexture(own);
}

TEST_F(SceneTest, ItemSettingsAreTakenOverOnTheRenderThread)
{
    Ref item(new CRenderItem(shared()));
    Ref canvas(new CRenderTarget());
    Ref screen(new CRenderTarget());
    item->SetPlacement(canvas.get(), rect(0, 0, 10, 10), screen.get(), rect(5, 5, 15, 15));
    // Starting from a non-null pointer shows that GetRect really writes null, rather than leaving
    // the argument alone.
    IOstrevaneRenderObject* object = canvas.get();
    PointRect dest{};
    item->GetRect(&object, nullptr, nullptr, &dest);
    EXPECT_EQ(object, nullptr) << "GetRect reads the active copy";
    // Counted after SetPlacement, so the pending copy's reference is already included and the one
    // extra after ApplyChanges is the active copy's.
    const std::uint32_t refs = canvas->refCount();
    ASSERT_TRUE(item->ApplyChanges());
    EXPECT_EQ(canvas->refCount(), refs + 1) << "each copy holds its own reference";
    item->GetRect(&object, nullptr, nullptr, &dest);
    EXPECT_EQ(object, canvas.get());
    // 5 is the left edge of the screen rectangle; the canvas rectangle starts at 0, so mixing up
    // the two would show.
    EXPECT_EQ(dest.topLeft.x, 5);
    EXPECT_FALSE(item->ApplyChanges());

    std::vector<std::uint8_t> small(2 * 2 * 4, 0x80), large(4 * 4 * 4, 0x40);
    ImageDescriptor d = image(small, 2, 2);
    item->SetCoverImage(&d);
    ASSERT_TRUE(item->ApplyChanges());
    ASSERT_NE(item->coverTexture(), nullptr);
    EXPECT_EQ(item->coverTexture()->width, 2);
    // The descriptor is reused for a larger picture. The width going from 2 to 4 shows that a new
    // picture replaces the texture, even with a null call before the handover.
    d = image(large, 4, 4);
    item->SetCoverImage(&d);
    item->SetCoverImage(nullptr); // keeps the picture
    ASSERT_TRUE(item->ApplyChanges());
    EXPECT_EQ(item->coverTexture()->width, 4);
    EXPECT_EQ(item->drawParams().coverImage, item->coverTexture());

    // The -1 start values tell a written 0 from an untouched argument. Until ApplyChanges runs,
    // the size read back is the active one, still 0.
    std::int32_t w = -1, h = -1;
    screen->SetCanvasSize(320, 180);
    screen->GetCanvasSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_TRUE(screen->ApplyChanges());
    screen->GetCanvasSize(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 180);
}

TEST_F(SceneTest, FrameEntriesAndVirtualSourceSize)
{
    Ref frame(new CRenderFrame());
    frame->AddEntry(u"a", 1, 2, 10, 10, 1, 0, 0);
    frame->AddEntry(u"b", 1, 2, 10, 10, 1, 0, 0);
    // Adding a text that already exists replaces its entry and moves it to the end: the order
    // becomes b, a, and the colour is the new 3.
    frame->AddEntry(u"a", 3, 4, 20, 20, 1, 5, 5);
    auto entries = frame->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].text, u"a");
    EXPECT_EQ(entries[1].textColor, 3u);
    // Renaming does not merge entries, so two now carry the text a. Calls that look up by text act
    // on the first match, which is the former b.
    EXPECT_EQ(frame->SetEntryText(u"b", u"a"), S_OK);
    EXPECT_EQ(frame->SetEntryVisible(u"a", 0), S_OK);
    entries = frame->entries();
    EXPECT_EQ(entries[0].visible, 0) << "the first of two equal texts";
    EXPECT_EQ(entries[1].visible, 1);
    EXPECT_EQ(frame->RemoveEntry(u"zz"), S_FALSE);
    EXPECT_EQ(frame->SetEntrySize(u"zz", 1, 1), S_FALSE);
    // Only one of the two equal entries goes, which leaves one.
    EXPECT_EQ(frame->RemoveEntry(u"a"), S_OK);
    EXPECT_EQ(frame->entries().size(), 1u);

    Ref canvas(new CRenderTarget());
    Ref source(new CVirtualSource());
    // The width is the length of the top edge and the height that of the left edge. In the slanted
    // case the top edge runs from (0,0) to (3,4), so its length is sqrt(9 + 16) = 5, and the left
    // edge is 10 long.
    const std::tuple<PointRect, int, int> cases[] = {
        {PointRect{{0, 0}, {100, 0}, {0, 50}, {100, 50}}, 100, 50},
        {PointRect{{0, 0}, {3, 4}, {0, 10}, {3, 14}}, 5, 10},
    };
    for (const auto& [quad, w, h] : cases) {
        source->SetSource(canvas.get(), quad);
        EXPECT_TRUE(source->ApplyChanges());
        EXPECT_EQ(source->width(), w);
        EXPECT_EQ(source->height(), h);
    }
    // A null source is a valid setting and clears the active one at the next ApplyChanges.
    source->SetSource(nullptr, PointRect{});
    source->ApplyChanges();
    EXPECT_EQ(source->active().source, nullptr);
}

} // namespace pellumar::test
