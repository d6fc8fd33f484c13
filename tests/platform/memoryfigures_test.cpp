// The memory figures of a meminfo file: kB turned into bytes, a figure the
// file lacks or spells wrongly is -1, and the running system reports both.
#include "platform/memoryfigures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Each case is written to a file and read back through the path argument; the last part reads the
// running system's figures instead.
TEST(MemoryFigures, TheTotalAndTheAvailableMemoryOfAMeminfoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("meminfo"));
    // The two figures stand alone: 12 kB available gives 12288 bytes even though the total is
    // missing and so -1. A word, a negative number or one too large for 64 bits also gives -1, not
    // a wrapped or partial value.
    const struct
    {
        const char* text;
        qint64 total;
        qint64 available;
    } cases[] = {
        {"MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\n",
         16000000LL * 1024, 4000000LL * 1024},
        {"MemAvailable: 12 kB\n", -1, 12 * 1024},
        {"MemTotal: lots\nMemAvailable: -5 kB\n", -1, -1},
        {"MemTotal: 99999999999999999999 kB\n", -1, -1},
        {"", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QFile file(path);
        // The cases share one path, so the file is truncated; otherwise a shorter text would keep
        // the tail of the longer one before it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();
        const OstPlatform::MemoryFigures figures = OstPlatform::readMemoryFigures(path);
        EXPECT_EQ(figures.totalBytes, c.total);
        EXPECT_EQ(figures.availableBytes, c.available);
    }
    // A file that cannot be opened gives the same -1 figures as an empty one.
    const OstPlatform::MemoryFigures missing = OstPlatform::readMemoryFigures(dir.filePath(QStringLiteral("none")));
    EXPECT_EQ(missing.totalBytes, -1);
    EXPECT_EQ(missing.availableBytes, -1);

    const OstPlatform::MemoryFigures system = OstPlatform::readMemoryFigures();
    EXPECT_GT(system.totalBytes, 0);
    EXPECT_GT(system.availableBytes, 0);
    EXPECT_LE(system.availableBytes, system.totalBytes);
}
