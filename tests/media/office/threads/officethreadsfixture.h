#pragma once
// What the office item thread and retry tests share: the program's start-up
// registrations once per process, an office server on the stand-in runner
// (tests/media/office/server/fakerunner.cpp), and a user and observer of an item
// that records what it is told and on which thread.
#include "core/globalinitializer.h"
#include "media/coremedia.h"
#include "media/office/officemedia.h"
#include "media/office/officeserver.h"
#include "tests/officewaitfor.h"
#include "floorregistrations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace OfficeThreadsTest {

class StartUp final : public ::testing::Environment
{
public:
    void SetUp() override { installLinkedFloors(); }
};
inline const auto* const g_startUp = ::testing::AddGlobalTestEnvironment(new StartUp);

// An office server on the stand-in runner, in a folder of its own.
struct StandInServer
{
    QTemporaryDir dir;
    std::unique_ptr<VOfficeServer> server;

    explicit StandInServer(const QByteArray& mode = QByteArray())
    {
        qputenv("OST_FAKE_RUNNER", mode);
        VOfficeServer::Settings settings = VOfficeServer::Settings::defaults();
        settings.runnerProgram = QStringLiteral(OST_FAKE_RUNNER);
        settings.logFolder = dir.filePath(QStringLiteral("log"));
        settings.connectWaitMs = 10000;  // a process may take seconds to start under load
        settings.killGraceMs = 2000;
        server = std::make_unique<VOfficeServer>(settings);
    }
    ~StandInServer()
    {
        server.reset();
        qunsetenv("OST_FAKE_RUNNER");
    }

    // A document of that name (the stand-in runner acts on the name).
    QString document(const QString& name) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("not read by the stand-in runner");
        return path;
    }

    int recorded(const QString& what) const
    {
        int count = 0;
        const QDir log(dir.filePath(QStringLiteral("log")));
        for (const QString& name : log.entryList({QStringLiteral("runner-*.txt")}, QDir::Files)) {
            QFile file(log.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                for (const QByteArray& line : file.readAll().split('\n'))
                    count += line.split('\t').value(0) == what.toUtf8();
        }
        return count;
    }
};

// A user and observer of an item that records on which thread it is told
// anything, and what.
class Witness : public VCoreMediaUser, public VOfficePageUser
{
public:
    void onInitStateChanged(VCoreMediaCreator*, int state) override { note(QStringLiteral("state %1").arg(state)); }
    void onMediaSizeChanged(VCoreMediaCreator* creator, bool first) override
    {
        note(QStringLiteral("size"));
        // The size a report calls the first: users placed at a stand-in size take it.
        if (first)
            if (auto* media = dynamic_cast<VMediaItemBase*>(creator))
                note(QStringLiteral("first size %1x%2").arg(media->info().width).arg(media->info().height));
    }
    void setCurrentPage(int page) override { note(QStringLiteral("page %1").arg(page)); }

    QStringList heard()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_heard;
    }
    int offMainThread() const { return m_offMainThread.load(); }

private:
    void note(const QString& what)
    {
        if (QThread::currentThread() != qApp->thread())
            ++m_offMainThread;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_heard.append(what);
    }

    std::mutex m_mutex;  // ThreadSanitizer sees a standard mutex
    QStringList m_heard;
    std::atomic<int> m_offMainThread{0};
};

}  // namespace OfficeThreadsTest
