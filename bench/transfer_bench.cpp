// Copying a 1 GiB medium from the master to the backup through the media
// transfer (command channel with the link secret, start request, ticketed
// data connection, saving task, fsync and rename), against a plain copy of
// the same file over one loopback TCP connection into a file that is synced
// at the end. Both ends of both run in this process over loopback sockets;
// the counter "ratio" is the transfer's throughput over the plain copy's
// (goal: at least 0.8).

#include "networkbenchmain.h"

#include "core/configer.h"
#include "core/invoker.h"
#include "media/coremedia.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "network/transfermanager.h"
#include "network/transferreceiver.h"
#include "network/transfersender.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

// kSize has to stay a multiple of kChunk (256 pieces now), because writeSource writes whole pieces
// only.
constexpr qint64 kSize = qint64(1) << 30;
constexpr qint64 kChunk = 4 * 1024 * 1024;

// Writes one patterned piece again and again, changing its first byte each time. The shift by 22
// divides by the 4 MiB piece size, so that byte runs through 256 (stored as 0), 255, 254 and so on
// down to 1. Each of the 256 pieces is therefore different, and a lost or swapped piece shows up
// in sameBytes.
bool writeSource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray piece(int(kChunk), Qt::Uninitialized);
    for (int i = 0; i < piece.size(); ++i)
        piece[i] = char(i * 131 + (i >> 9));
    for (qint64 left = kSize; left > 0; left -= kChunk) {
        piece[0] = char(left >> 22);
        if (file.write(piece) != piece.size())
            return false;
    }
    return true;
}

// Whether the two files hold the same bytes (read 4 MiB at a time).
bool sameBytes(const QString& a, const QString& b)
{
    QFile first(a), second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    QByteArray x(int(kChunk), Qt::Uninitialized), y(int(kChunk), Qt::Uninitialized);
    for (;;) {
        const qint64 n = first.read(x.data(), x.size());
        const qint64 m = second.read(y.data(), y.size());
        // The sizes were equal at the start, so differing read lengths count as a mismatch. Past
        // this test n equals m, and a zero means both files have ended.
        if (n != m || n < 0)
            return false;
        if (n == 0)
            return true;
        if (std::memcmp(x.constData(), y.constData(), size_t(n)) != 0)
            return false;
    }
}

// The plain copy: one connection, 4 MiB writes, the receiving thread writes
// to a file and syncs it. Seconds, or a negative value on failure.
double plainCopy(const QString& source, const QString& target)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port was left at 0, so the system picks a free one; getsockname writes it back into
    // address, which the sending side then connects to.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return -1;
    }
    // The time runs from before the connection is made until the receiving thread has synced and
    // closed its file.
    QElapsedTimer clock;
    clock.start();
    qint64 received = 0;
    std::thread receiver([&] {
        const int connection = ::accept(listener, nullptr, nullptr);
        QFile out(target);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        QByteArray buffer(int(kChunk), Qt::Uninitialized);
        for (;;) {
            // The read returns 0 once the sender has closed its socket, which is how the receiver
            // learns that the file is complete. That close therefore has to come before the join.
            const ssize_t n = ::read(connection, buffer.data(), size_t(buffer.size()));
            if (n <= 0)
                break;
            out.write(buffer.constData(), n);
            received += n;
        }
        // Empties QFile's own buffer into the descriptor first, since fsync covers only what the
        // system has already been given.
        out.flush();
        ::fsync(out.handle());
        out.close();
        ::close(connection);
    });
    const int sender = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        QFile in(source);
        in.open(QIODevice::ReadOnly);
        QByteArray buffer(int(kChunk), Qt::Uninitialized);
        for (;;) {
            const qint64 n = in.read(buffer.data(), buffer.size());
            if (n <= 0)
                break;
            // A socket may take fewer bytes than offered, so the rest of the piece is offered
            // again from where the last write stopped.
            for (qint64 at = 0; at < n;) {
                const ssize_t w = ::write(sender, buffer.constData() + at, size_t(n - at));
                if (w <= 0)
                    break;
                at += w;
            }
        }
    }
    ::close(sender);
    // The join also makes it sound to read received here, which the other thread has been writing.
    receiver.join();
    ::close(listener);
    const double seconds = clock.nsecsElapsed() / 1e9;
    // Counts only the bytes that came through the socket; the caller compares the file's contents
    // afterwards, outside the time.
    return received == kSize ? seconds : -1;
}

// Sets up both ends once, then in each round times the transfer and the plain copy one after the
// other, in this order and onto the same target path, so that both write to the same file system.
// Every copy is compared with the source after its clock has been read.
void BM_TransferOneGiBAgainstPlainTcpCopy(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString received = VConfiger::instance()->getString(QStringLiteral("OstrevaneRemotePath"));
    // The folder must exist before the next line, because QTemporaryDir does not create missing
    // parents.
    QDir().mkpath(received);
    QTemporaryDir mediaDir(received + "/bench-XXXXXX");
    const QString media = mediaDir.path();
    const QString source = dir.filePath("source.mp4");
    const QString target = media + "/target.mp4";
    if (!writeSource(source)) {
        state.SkipWithError("the source file could not be written");
        return;
    }
    VConfiger::instance()->setValue(QStringLiteral("LanLinkSecret"), QStringLiteral("bench secret"));
    VMediaManager::instance()->createDefaultGroups();
    VMediaItemBase* item =
        VMediaManager::instance()->addFile(QStringLiteral("bench-medium"), VMediaManager::instance()->getMediaGroup(1),
                                           target, kSize, false);
    VTransferManager* transfer = VTransferManager::instance();
    // No fixed ports are asked for; the command port is read back from the receiver when the
    // channel is connected below.
    transfer->setReceiverPorts(0, 0);
    bool ready = false;
    // The flag is tested straight after the call, so the callback has to have run by the time
    // startServer returns.
    transfer->startServer(QHostAddress(QHostAddress::Any), 0, [&ready] { ready = true; }, nullptr);
    if (!item || !ready) {
        state.SkipWithError("the receiving end did not start");
        return;
    }
    transfer->receiver()->setPeerCheck([](const QHostAddress& a) { return a.isLoopback(); });
    transfer->connectCommandChannel(QHostAddress(QHostAddress::LocalHost), transfer->receiver()->commandPort(),
                                    [&ready] { ready = true; }, [&ready](int) { ready = false; });
    if (!ready) {
        state.SkipWithError("the command channel did not connect");
        return;
    }

    double ours = 0, plain = 0;
    for (auto _ : state) {
        // The plain copy of the round before left its file at this path. Removing it and marking
        // the medium as missing lets each round start from the same state.
        QFile::remove(target);
        item->setSourceState(SourceMissing);
        QElapsedTimer clock;
        clock.start();
        st_TransferPackageStru query;
        query.command = OSTREVANE_QUERY_MEDIAFILES;
        // The query's round trip counts towards the transfer's time. No reply, or a reply with
        // status 2, ends the benchmark.
        const auto reply = transfer->sendPackageAndWait(query);
        if (!reply || reply->status == 2) {
            state.SkipWithError("no answer to the query");
            return;
        }
        transfer->clear();
        transfer->append(st_TransferFileStru{QStringLiteral("bench-medium"), source, target, kSize});
        transfer->start();
        // The wait's outcome is not looked at; if it runs out before the file is complete, the
        // byte comparison below fails.
        InvokerHelper::waitUntil(600000, [&] { return transfer->queueSize() == 0; });
        ours += clock.nsecsElapsed() / 1e9;
        // Byte for byte, outside the time measured.
        if (!sameBytes(source, target)) {
            state.SkipWithError("the file did not arrive byte for byte");
            return;
        }
        // Makes the plain copy create its file anew, as the transfer had to.
        QFile::remove(target);
        const double seconds = plainCopy(source, target);
        if (seconds < 0 || !sameBytes(source, target)) {
            state.SkipWithError("the plain copy failed");
            return;
        }
        plain += seconds;
    }
    // Three rounds make 3072 MiB. Since both sides move the same bytes, the ratio of throughputs
    // is the inverse ratio of times: 6 s for the transfer against 4.8 s for the plain copy gives
    // 0.8.
    const double mib = double(kSize) / (1024 * 1024) * double(state.iterations());
    state.counters["transfer_MiBps"] = mib / ours;
    state.counters["plain_MiBps"] = mib / plain;
    state.counters["ratio"] = plain / ours;
    transfer->closeSender();
    transfer->stopServer();
}

}  // namespace

// Wall time is used because much of the work happens in other threads and in waiting for sockets
// and the disk. The time reported per iteration covers both copies and the comparisons, so the
// result is to be read from the counters.
BENCHMARK(BM_TransferOneGiBAgainstPlainTcpCopy)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    // Two logging rules, one a line: the first silences debug output in all categories, the second
    // every level of the ostrevane.lan categories.
    return runNetworkBenchmarks(argc, argv, QStringLiteral("*.debug=false\nostrevane.lan.*=false"));
}
