// Removable disks from the mount table: which mounts count, the kernel's
// escaped table lines, and what is announced when disks come and go.
#include "shell/udisk.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Replaces the process-wide mount source with a list that a case edits before it calls recheck, so
// disks come and go without real devices. The old source is put back after each case because the
// replacement captures the fixture. The table must be filled before VUdisk is constructed, since
// disks present then count as known. The plain tests need no fixture, as they pass their mounts or
// text directly.
class UdiskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = VUdisk::mountSource();
        // The function returns a reference, so the assignment changes the source for the whole
        // process. The lambda copies the table at each call and so sees later edits.
        VUdisk::mountSource() = [this] { return table; };
    }
    void TearDown() override { VUdisk::mountSource() = saved; }

    QList<VUdisk::Mount> table;
    std::function<QList<VUdisk::Mount>()> saved;
};

}  // namespace

TEST(Udisk, OnlyLocalDevicesUnderRemovableMediaFoldersAreDisks)
{
    struct Case
    {
        VUdisk::Mount mount;
        bool disk;
    };
    // Both a local device and the right folder are needed. The last case starts with "/media" but
    // does not lie under that folder.
    const Case cases[] = {
        {{"/dev/sdb1", "/media/show/STICK", "vfat"}, true},
        {{"/dev/sdc1", "/run/media/show/DATA", "exfat"}, true},
        {{"/dev/sda2", "/", "ext4"}, false},
        {{"/dev/sda3", "/home", "ext4"}, false},
        {{"server:/share", "/media/show/net", "nfs4"}, false},
        {{"//nas/clips", "/media/show/clips", "cifs"}, false},
        {{"tmpfs", "/media/show/ram", "tmpfs"}, false},
        {{"/dev/sdb1", "/mediashare", "vfat"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VUdisk::isRemovableDisk(c.mount), c.disk) << c.mount.device.toStdString() << " on "
                                                             << c.mount.mountPoint.toStdString();
}

TEST(Udisk, TableLinesAreReadWithTheirEscapes)
{
    // The doubled backslash leaves \040 in the text for the parser: octal 40 is 32, a space, and
    // octal 11 is 9, a tab. The empty and the broken line are dropped, leaving three.
    const QList<VUdisk::Mount> mounts = VUdisk::parseMounts(
        "proc /proc proc rw,nosuid 0 0\n"
        "/dev/sdb1 /media/show/MY\\040STICK vfat rw,relatime 0 0\n"
        "\n"
        "broken-line\n"
        "/dev/sdc1 /media/show/tab\\011name exfat rw 0 0\n");
    ASSERT_EQ(mounts.size(), 3);
    EXPECT_EQ(mounts[1].device, "/dev/sdb1");
    EXPECT_EQ(mounts[1].mountPoint, "/media/show/MY STICK");
    EXPECT_EQ(mounts[1].type, "vfat");
    EXPECT_EQ(mounts[2].mountPoint, "/media/show/tab\tname");
}

TEST_F(UdiskTest, ArrivalsAndRemovalsAreAnnouncedOnceWithTheRootPath)
{
    table = {{"/dev/sda2", "/", "ext4"}, {"/dev/sdb1", "/media/show/KNOWN", "vfat"}};
    VUdisk disk;
    QSignalSpy spy(&disk, &VUdisk::sigUDiskStateChanged);
    EXPECT_FALSE(disk.isVisible());

    disk.recheck();  // nothing changed: the disk present at the start is not announced
    EXPECT_EQ(spy.count(), 0);

    table.append({"/dev/sdc1", "/media/show/STICK", "vfat"});
    table.append({"server:/share", "/media/show/net", "nfs4"});  // a network share: never announced
    disk.recheck();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "/media/show/STICK/");
    EXPECT_TRUE(spy.at(0).at(1).toBool());

    // Index 1 is KNOWN, because the later disks were appended behind it.
    table.removeAt(1);  // KNOWN taken out
    disk.recheck();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toString(), "/media/show/KNOWN/");
    EXPECT_FALSE(spy.at(1).at(1).toBool());

    disk.recheck();
    EXPECT_EQ(spy.count(), 2);
}
