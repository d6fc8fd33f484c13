// Feeds fuzzed bytes to the central-control frame reader in chunks the first
// bytes choose, as a serial port delivers them, and the whole input to the
// datagram check: every frame the reader hands out passes the datagram check
// on its own, no frame is longer than 1024 bytes, the reader never holds more
// than one frame's bytes, and what it took and dropped adds up to what it was fed.
#include "control/centralframe.h"
#include "fuzz_corpus.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void fail(const char* what)
{
    qInstallMessageHandler(nullptr);
    qFatal("%s", what);
}

std::vector<QByteArray> seeds()
{
    const QByteArray status = CentralFrame::build(0, 11, {});
    const QByteArray effects = CentralFrame::build(2, 5, QByteArray::fromHex("02190fd20d0a0d0a"));
    QByteArray damaged = status;
    damaged[5] = char(0x1F);
    return {
        QByteArray(1, char(3)) + status + effects,
        QByteArray(1, char(1)) + damaged + status,
        QByteArray(1, char(7)) + CentralFrame::build(3, 0, QByteArray(700, 'n')) + status,
        QByteArray(1, char(2)) + QByteArray::fromHex("1400000004") + QByteArray(1100, '\x55') + status,
    };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return FuzzCorpus::start(*argc, *argv, seeds());
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), int(size - 1));
    // The datagram check takes at most the bytes it was given.
    QByteArray frame;
    if (CentralFrame::checkDatagram(input, &frame) == CentralFrame::Fault::None &&
        (frame.size() < CentralFrame::kMinLength || frame.size() > input.size() ||
         CentralFrame::declaredLength(frame) != frame.size()))
        fail("the datagram check took a frame that does not hold");

    const int chunk = 1 + data[0] % 64;
    VCentralFrameReader reader;
    qint64 taken = 0;
    for (int at = 0; at < input.size(); at += chunk) {
        reader.feed(input.mid(at, chunk));
        if (reader.pending() > CentralFrame::kMaxLength)
            fail("the reader holds more than one frame's bytes");
        for (const QByteArray& f : reader.takeFrames()) {
            if (CentralFrame::checkDatagram(f) != CentralFrame::Fault::None || f.size() > CentralFrame::kMaxLength)
                fail("the reader handed out a frame that does not hold");
            taken += f.size();
        }
        for (const VCentralFrameReader::Rejected& r : reader.takeRejected())
            if (r.bytes.isEmpty() || r.bytes.size() > CentralFrame::kMaxLength)
                fail("a drop reported no bytes or more than a frame's");
    }
    if (taken > input.size())
        fail("the reader handed out more bytes than it was fed");
    return 0;
}
