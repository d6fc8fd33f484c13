// The capture additions replayed by a LAN peer: a screen capture, a capture
// device and a network video source added here appear on the peer under the
// same ids, and a peer's pack that would steer the device input elsewhere is
// refused or opens only the device input.
#include "commands/captureaddcommands.h"
#include "commandfixture.h"
#include "core/commandmanager.h"
#include "effects/effectcatalogue.h"
#include "librarytree.h"
#include "media/devicemediaitem.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/ndimediaitem.h"
#include "media/screenshotmediaitem.h"
#include "peerops_media.h"
#include "twohost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace CmdImpl;

namespace {

class CaptureAddTwoHosts : public CommandTest
{
protected:
    void SetUp() override
    {
        initEffectCatalogue();
        CommandTest::SetUp();
        // A library an earlier case of the process left behind would keep its groups as they are.
        VMediaManager::instance()->initPool()->waitForDone();
        VMediaManager::instance()->clear();
        VMediaManager::instance()->createDefaultGroups();
        ASSERT_TRUE(link.start()) << link.error().toStdString();
        link.call("media.defaultGroups");
    }
    void TearDown() override
    {
        link.stop();
        VMediaManager::instance()->initPool()->waitForDone();
        VMediaManager::instance()->clear();
        VMediaManager::instance()->initPool()->waitForDone();
        CommandTest::TearDown();
    }
    // What the peer answers to call (under key) once it equals expected, or
    // when the wait ends.
    QVariant peerAnswer(const QString& call, const QString& key, const QVariant& expected)
    {
        QVariant answer;
        QElapsedTimer waited;
        waited.start();
        do {
            link.call("media.settle");
            answer = link.call(call).value(key);
        } while ((answer.toString() != expected.toString() || answer.toStringList() != expected.toStringList()) &&
                 waited.elapsed() < 60000);
        return answer;
    }
    QString peerTree(const QString& expected) { return peerAnswer("media.tree", "tree", expected).toString(); }
    TwoHostLink link;
};

}  // namespace

TEST_F(CaptureAddTwoHosts, ThePeerMakesTheSameItemsUnderTheSameIds)
{
    VMediaGroup* group = VMediaManager::instance()->getMediaGroup(1);
    ASSERT_NE(group, nullptr);
    const Any shot = VCMD::runCommand(std::make_shared<Media::AddScreenShots>("{res-screen}", group, "ScreenShot"));
    auto* screen = dynamic_cast<VScreenShotMediaItem*>(shot.cast<VMediaItemBase*>());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->type(), 0x8);
    EXPECT_EQ(screen->captureRect().topLeft(), QPoint(0, 0));
    EXPECT_FALSE(screen->captureRect().isEmpty());

    // No device here: the item is made and fails to open, on both hosts alike.
    const Any device = VCMD::runCommand(std::make_shared<Media::AddCapDev>(
        "{res-device}", group->guid(), 0, "video_size=1280*720&pixel_format=&framerate=30", "默认,默认,1280*720,30"));
    auto* capture = static_cast<VMediaItemBase*>(device.cast<void*>());
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->path(), QLatin1String("DEVICE:error"));
    EXPECT_TRUE(capture->isAlwaysOpen());

    const QString tree = LibraryTree::dump();
    EXPECT_TRUE(tree.contains("item {res-screen} ")) << tree.toStdString();
    EXPECT_TRUE(tree.contains("item {res-device} ")) << tree.toStdString();
    EXPECT_EQ(peerTree(tree), tree);
    const QList<int> forwarded = link.forwardedTypes();
    EXPECT_TRUE(forwarded.contains(210) && forwarded.contains(207));

    // A group gone before the command runs: nothing is made, here or there.
    const Any none = VCMD::runCommand(std::make_shared<Media::AddCapDev>("{res-late}", "{no-such-group}", 0, "", ""));
    EXPECT_EQ(static_cast<void*>(none.cast<void*>()), nullptr);
    EXPECT_EQ(VMediaManager::instance()->getMediaItem("{res-late}"), nullptr);
}

TEST_F(CaptureAddTwoHosts, APeersPackOutOfLayoutIsRefused)
{
    VMediaGroup* group = VMediaManager::instance()->getMediaGroup(1);
    ASSERT_NE(group, nullptr);
    // A device index out of range and a missing argument: neither is built.
    for (const char* text : {"{res-x},GROUP,99999,a,b", "{res-y},GROUP"}) {
        SCOPED_TRACE(text);
        const QStringList parts = QString(text).replace("GROUP", group->guid()).split(',');
        VDataPack pack;
        for (int i = 0; i < parts.size(); ++i) {
            bool number = false;
            const int n = parts[i].toInt(&number);
            pack.setAttribute(QStringLiteral("_key%1").arg(i), number ? QVariant(n) : QVariant(parts[i]));
        }
        EXPECT_FALSE(createChecked<Media::AddCapDev>(pack));
    }
}

TEST_F(CaptureAddTwoHosts, ThePeerMakesTheSameNetworkSourceWithItsSourceTextAndName)
{
    VMediaGroup* group = VMediaManager::instance()->getMediaGroup(1);
    ASSERT_NE(group, nullptr);
    st_NDIConnectDataStru source;
    source.netName = QStringLiteral("STUDIO (Screen, 1)");
    source.uiName = QStringLiteral("Stage left");
    source.ip = QStringLiteral("10.0.0.5:5960");
    const Any made = VCMD::runCommand(std::make_shared<Media::AddNDI>("{res-ndi}", group, source));
    ASSERT_EQ(made.type(), typeid(bool));
    EXPECT_TRUE(made.cast<bool>());
    auto* item = dynamic_cast<VNdiMediaItem*>(VMediaManager::instance()->getMediaItem("{res-ndi}"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->path(), QLatin1String("NDI:STUDIO (Screen, 1),10.0.0.5:5960"));
    EXPECT_EQ(item->name(), QLatin1String("Stage left"));
    EXPECT_EQ(item->group(), group);
    EXPECT_TRUE(item->isAlwaysOpen());
    EXPECT_TRUE(link.forwardedTypes().contains(208));

    const QStringList lines = MediaItemLines::lines();
    EXPECT_TRUE(lines.join('\n').contains("{res-ndi} 8388608 Stage left NDI:STUDIO (Screen, 1),10.0.0.5:5960"))
        << lines.join('\n').toStdString();
    EXPECT_EQ(peerAnswer("media.items", "items", lines).toStringList(), lines);

    // A second item under the id in use is not made; neither is one without its record.
    EXPECT_FALSE(VCMD::runCommand(std::make_shared<Media::AddNDI>("{res-ndi}", group, source)).cast<bool>());
    VDataPack pack;
    pack.setAttribute(QStringLiteral("_key0"), QStringLiteral("{res-ndi-2}"));
    pack.setAttribute(QStringLiteral("_key1"), group->guid());
    EXPECT_FALSE(createChecked<Media::AddNDI>(pack));
}
