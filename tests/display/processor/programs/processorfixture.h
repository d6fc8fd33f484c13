#pragma once
// What the processor program tests share: the real engine with the start
// canvases, the processor binding's command object linked over loopback UDP to
// the stand-in processor, processor inputs (tiles of a stream in the
// library's processor group), and the window groups read back from what the
// stand-in received.

#include "commands/programfileplacement.h"
#include "core/configer.h"
#include "core/globalinitializer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/registrations/fixedids.h"
#include "devicelib/simulator.h"
#include "display/processor/r6manager.h"
#include "display/processor/r6programitem.h"
#include "effects/effectcatalogue.h"
#include "media/mediagroup.h"
#include "media/splitinputs.h"
#include "tests/commands/enginehelpers.h"
#include "floorregistrations.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace processortest {

using namespace enginetest;
using devicesim::Bytes;

// The group type of the library's processor inputs.
constexpr int kProcessorGroupType = 128;

inline R6Func* processor() { return R6Manager::instance()->getR6Func(); }

// The windows of one group in a window block (tag 0xF3) as the device reads it.
inline std::vector<R6Window> decodeWindowGroup(const Bytes& block, int group)
{
    std::vector<R6Window> windows;
    auto be = [&block](std::size_t at, int width) {
        std::int64_t v = 0;
        for (int i = 0; i < width; ++i)
            v = (v << 8) | block.at(at + std::size_t(i));
        return std::int32_t(v);
    };
    if (block.size() < 5)
        return windows;
    std::size_t at = 4;
    for (int g = 0; g <= group && at < block.size(); ++g) {
        const int count = block.at(at++);
        for (int i = 0; i < count && at + 37 <= block.size(); ++i, at += 37) {
            if (g != group)
                continue;
            R6Window w;
            w.left = be(at, 4);
            w.top = be(at + 4, 4);
            w.right = w.left + be(at + 8, 4);
            w.bottom = w.top + be(at + 12, 4);
            w.sourceCard = block.at(at + 16);
            w.sourcePort = block.at(at + 17);
            for (int k = 0; k < 4; ++k)
                w.sourceArea[k] = be(at + 18 + std::size_t(4 * k), 4);
            w.layer = block.at(at + 34);
            w.tag = block.at(at + 35);
            w.flag = block.at(at + 36) != 0;
            windows.push_back(w);
        }
    }
    return windows;
}

inline R6Window window(int left, int top, int right, int bottom, int card, int port, int layer,
                       std::array<int, 4> crop = {0, 0, 0, 0}, int tag = 255, bool flag = false)
{
    R6Window w;
    w.left = left;
    w.top = top;
    w.right = right;
    w.bottom = bottom;
    w.sourceCard = card;
    w.sourcePort = port;
    w.layer = layer;
    for (int k = 0; k < 4; ++k)
        w.sourceArea[k] = crop[std::size_t(k)];
    w.tag = std::uint8_t(tag);
    w.flag = flag;
    return w;
}

inline std::string describe(const std::vector<R6Window>& windows)
{
    std::string text;
    for (const R6Window& w : windows)
        text += "[" + std::to_string(w.left) + "," + std::to_string(w.top) + "," + std::to_string(w.right) + "," +
                std::to_string(w.bottom) + " in " + std::to_string(w.sourceCard) + "/" +
                std::to_string(w.sourcePort) + " layer " + std::to_string(w.layer) + " crop " +
                std::to_string(w.sourceArea[0]) + "," + std::to_string(w.sourceArea[1]) + "," +
                std::to_string(w.sourceArea[2]) + "," + std::to_string(w.sourceArea[3]) + " tag " +
                std::to_string(w.tag) + (w.flag ? " lost" : "") + "]";
    return text.empty() ? "none" : text;
}

class ProcessorPrograms : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The start-up registrations (the effect catalogue, the effect list
        // in saved items ...) and what start-up does for processor programs.
        installLinkedFloors();
        installProcessorProgramServices();
        ASSERT_NE(installRealEngine(), nullptr);
        VCanvasManager::instance()->createStartCanvases();
    }

    void SetUp() override
    {
        ASSERT_NE(processor(), nullptr);
        devicePort_ = sim_.startUdp();
        ASSERT_GT(devicePort_, 0);
        // The command object lives for the process: a case starts from empty groups.
        processor()->ClearWindows(0);
        processor()->ClearWindows(1);
        const int device[4] = {127, 0, 0, 1};
        const int local[4] = {127, 0, 0, 1};
        processor()->OpenNetwork(device, local, devicePort_);
        ASSERT_TRUE(settle()) << "the stand-in processor did not answer";
        // A connection with no cards has the binding read the whole device,
        // then send the switch length and empty window tables: a case starts
        // after that, so its own windows are not cleared behind it.
        ASSERT_TRUE(waitFor([this] { return sim_.countOf(0xAA, 3) > 0 && sim_.countOf(0xAA, 2) > 0; }, 30000))
            << "the binding's switch length and window tables after its full read";
        ASSERT_TRUE(settle());
        VMediaManager::instance()->createDefaultGroups();
        inputs_ = VMediaManager::instance()->addGroup(VSafeObjectRegistry::createGuid(), "R6", kProcessorGroupType,
                                                      nullptr, -1, false, true);
        ASSERT_NE(inputs_, nullptr);
        source_ = VMediaManager::instance()->addHttpStream(VSafeObjectRegistry::createGuid(), inputs_,
                                                           QStringLiteral("rtsp://127.0.0.1:9/processor-input"));
        ASSERT_NE(source_, nullptr);
    }

    void TearDown() override
    {
        // A case that ended inside a switch leaves no switch running.
        VMsgEngine::instance()->postData(MsgId::ReplaceEnd, nullptr, false);
        VMsgEngine::instance()->postMessage(MsgId::OutputSwitchEnd, false);
        VConfiger::instance()->setValue(QStringLiteral("RT_MousePressInR6Canvas"), false);
        EXPECT_TRUE(clearCase());
        processor()->Disconnect();
        sim_.stop();
    }

    // Waits until a query sent now reaches the stand-in, so that every command
    // queued before it has arrived too. With turnEventLoop false the bus
    // notices still queued stay queued.
    bool settle(bool turnEventLoop = true)
    {
        for (int attempt = 0; attempt < 40; ++attempt) {
            if (turnEventLoop)
                drain();
            const int before = sim_.countOf(0xA5, 8);
            processor()->QueryStatus8();
            if (sim_.waitFor(0xA5, 8, 500, before + 1))
                return true;
        }
        return false;
    }

    // The windows of the group the stand-in holds from the last window tables.
    std::vector<R6Window> sentWindows(int group)
    {
        const auto blocks = sim_.state().configBlocks;
        const auto it = blocks.find(0xF3);
        return it == blocks.end() ? std::vector<R6Window>{} : decodeWindowGroup(it->second, group);
    }

    // Waits until the stand-in holds exactly these windows in the group.
    ::testing::AssertionResult windowsArrive(int group, const std::vector<R6Window>& expected, int ms = 15000)
    {
        std::vector<R6Window> seen;
        const bool arrived = waitFor(
            [&] {
                seen = sentWindows(group);
                return seen == expected;
            },
            ms);
        if (arrived)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "group " << group << " holds " << describe(seen) << ", expected "
                                             << describe(expected);
    }

    int setCount(int sub) { return sim_.countOf(0xAA, std::uint8_t(sub)); }

    // A tile of the processor's input stream: its column and row are the card
    // and port of the windows that show it.
    VMediaItemBase* input(int column, int row)
    {
        const double w = source_->info().width;
        const double h = source_->info().height;
        return SplitInputs::cloneMediaItem(VSafeObjectRegistry::createGuid(),
                                           QStringLiteral("input %1-%2").arg(column).arg(row), source_,
                                           PointRect::fromOrigin(QPointF(column * w, row * h), 0.0f, float(w),
                                                                 float(h)));
    }

    // A program of the use flag with one layer, made as the project makes them.
    static R6ProgramItem* processorProgram(int useFlag = 4)
    {
        VProgramItem* made = VProgramManager::instance()->createProgram(
            VProgramManager::buildProgramPack(VSafeObjectRegistry::createGuid(), useFlag, "Processor",
                                              {VSafeObjectRegistry::createGuid()}),
            true);
        return qobject_cast<R6ProgramItem*>(made);
    }

    // Places the media as the operator's add command does.
    static VProgramFileItemBase* place(VMediaItemBase* media, VProgramLayerItem* layer, const PointRect& where)
    {
        CmdImpl::ProgramFile::Add add(media, layer, where, 0);
        add.redo();
        return add.result().cast<VProgramFileItemBase*>();
    }

    devicesim::Simulator sim_;
    int devicePort_ = 0;
    VMediaGroup* inputs_ = nullptr;
    VMediaItemBase* source_ = nullptr;
};

}  // namespace processortest
