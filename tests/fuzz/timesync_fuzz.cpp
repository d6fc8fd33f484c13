// Reads network-time datagrams from fuzzed bytes, as the master reads a
// request and as the slave reads the three replies of one exchange. Input
// layout: up to three datagrams, each a big-endian 16-bit length and its
// bytes, then the slave's receive and send times (8 bytes each, missing
// bytes read as 0). Nothing may crash or overflow, an answer must read back
// as what was put in, and no accepted exchange may move the clock further
// than the allowed step.
#include "engine/clock/ptpexchange.h"
#include "fuzz_corpus.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace pellumar;

namespace {

constexpr std::int64_t kMaxOffsetNs = 3600LL * 1000000000LL; // the workers' default step bound

struct Input {
    const std::uint8_t* data;
    std::size_t left;

    std::vector<std::uint8_t> datagram()
    {
        std::size_t n = 0;
        if (left >= 2) {
            n = std::size_t(data[0]) << 8 | data[1];
            data += 2;
            left -= 2;
        } else {
            left = 0;
        }
        n = std::min(n, left);
        std::vector<std::uint8_t> out(data, data + n); // exactly n bytes: reads past them are caught
        data += n;
        left -= n;
        return out;
    }

    std::int64_t time()
    {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v = v << 8 | (left ? *data : 0);
            if (left) {
                ++data;
                --left;
            }
        }
        return std::int64_t(v);
    }
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The master answers a request; the answer reads back as what it was built from.
void answer(const std::vector<std::uint8_t>& request, std::int64_t now)
{
    PtpRequest r;
    if (!readPtpRequest(request.data(), request.size(), &r))
        return;
    check(r.requester >= request.data() && r.requester + 10 <= request.data() + request.size());
    const std::array<std::uint8_t, 8> identity{1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint8_t type = r.type == kPtpDelayReq ? kPtpDelayResp : kPtpFollowUp;
    const auto m = buildPtpMessage(type, r.domain, identity, 319, r.sequence, now, r.requester);
    check(checkPtpReply(m.data(), m.size(), type, r.sequence) == PtpReply::Ok);
    check(ptpSourceIdentity(m.data()) == identity);
    std::int64_t back = -1;
    check(readTimestamp(m.data(), m.size(), &back));
    check(back == (now < 0 ? 0 : now));
    if (type == kPtpDelayResp)
        check(std::memcmp(m.data() + 44, r.requester, 10) == 0);
}

// The slave reads Sync, Follow_Up (t1) and Delay_Resp (t4) and measures one offset.
void exchange(const std::vector<std::uint8_t> (&replies)[3], std::int64_t t2, std::int64_t t3, OffsetFilter& filter)
{
    const auto& sync = replies[0];
    const std::uint16_t s = sync.size() >= 32 ? std::uint16_t(sync[30] << 8 | sync[31]) : 0;
    if (checkPtpReply(sync.data(), sync.size(), kPtpSync, s) != PtpReply::Ok)
        return;
    std::int64_t t1 = 0, t4 = 0;
    if (checkPtpReply(replies[1].data(), replies[1].size(), kPtpFollowUp, s) != PtpReply::Ok ||
        !readTimestamp(replies[1].data(), replies[1].size(), &t1))
        return;
    if (checkPtpReply(replies[2].data(), replies[2].size(), kPtpDelayResp, std::uint16_t(s + 1)) != PtpReply::Ok ||
        !readTimestamp(replies[2].data(), replies[2].size(), &t4))
        return;
    check(t1 >= 0 && t4 >= 0);
    std::int64_t offset = 0, delay = 0;
    if (!exchangeOffset(t1, t2, t3, t4, kMaxOffsetNs, &offset, &delay))
        return;
    check(offset >= -kMaxOffsetNs && offset <= kMaxOffsetNs);
    filter.push(offset, delay);
    // A median plus half the spread of medians: never beyond two steps.
    check(filter.estimate() >= -2 * kMaxOffsetNs && filter.estimate() <= 2 * kMaxOffsetNs);
}

void frame(QByteArray& out, const std::vector<std::uint8_t>& m)
{
    out.append(char(m.size() >> 8)).append(char(m.size()));
    out.append(reinterpret_cast<const char*>(m.data()), int(m.size()));
}

void frameTime(QByteArray& out, std::int64_t t)
{
    for (int i = 7; i >= 0; --i)
        out.append(char(std::uint64_t(t) >> (8 * i)));
}

std::vector<QByteArray> seeds()
{
    const std::array<std::uint8_t, 8> master{9, 8, 7, 6, 5, 4, 3, 2};
    const std::uint8_t requester[10] = {1, 1, 1, 1, 1, 1, 1, 1, 0x01, 0x3f};
    const std::int64_t t1 = 1700000000LL * 1000000000LL;
    QByteArray whole;
    frame(whole, buildPtpMessage(kPtpSync, 0, master, 319, 41, t1));
    frame(whole, buildPtpMessage(kPtpFollowUp, 0, master, 319, 41, t1));
    frame(whole, buildPtpMessage(kPtpDelayResp, 0, master, 319, 42, t1 + 900000, requester));
    frameTime(whole, t1 + 400000);
    frameTime(whole, t1 + 500000);

    QByteArray request;
    frame(request, buildPtpMessage(kPtpDelayReq, 3, master, 320, 7, t1, requester));

    QByteArray shortReply;
    auto cut = buildPtpMessage(kPtpFollowUp, 0, master, 319, 41, t1);
    cut.resize(40);
    frame(shortReply, buildPtpMessage(kPtpSync, 0, master, 319, 41, t1));
    frame(shortReply, cut);
    return {whole, request, shortReply};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return FuzzCorpus::start(*argc, *argv, seeds());
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in{data, size};
    std::vector<std::uint8_t> replies[3];
    for (auto& r : replies)
        r = in.datagram();
    const std::int64_t t2 = in.time();
    const std::int64_t t3 = in.time();

    for (const auto& r : replies) {
        std::int64_t t = 0;
        if (readTimestamp(r.data(), r.size(), &t))
            check(t >= 0);
        answer(r, t2);
    }
    // Enough exchanges to fill the filter, the slave's receive time moving on by 1 µs each.
    OffsetFilter filter;
    for (std::size_t i = 0; i <= kFilterSlots; ++i)
        exchange(replies, std::int64_t(std::uint64_t(t2) + i * 1000), t3, filter);
    return 0;
}
