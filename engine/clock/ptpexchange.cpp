/*
 * Writes and reads the messages byte by byte and turns the four stamps of an exchange into an
 * offset, which OffsetFilter smooths. Received data comes as pointer and length, and the length is
 * tested before fields are read, except in ptpSourceIdentity, which relies on an earlier
 * checkPtpReply.
 */
#include "engine/clock/ptpexchange.h"

#include <algorithm>
#include <cstring>

namespace pellumar {

namespace {

constexpr std::int64_t kNsPerSecond = 1000000000;
constexpr std::uint64_t kCounterFrequency = 1000000000; // our local counter ticks in ns

// Network order is produced with shifts, so the host's byte order does not matter: 0x0102 goes out
// as 01 02.
void put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

void put32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

std::uint16_t get16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }
std::uint32_t get32(const std::uint8_t* p) { return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3]; }

std::uint8_t controlOf(std::uint8_t type)
{
    switch (type) {
    case kPtpSync: return 0;
    case kPtpDelayReq: return 1;
    case kPtpFollowUp: return 2;
    default: return 3;
    }
}

} // namespace

std::vector<std::uint8_t> buildPtpMessage(std::uint8_t type, std::uint8_t domain, const std::array<std::uint8_t, 8>& identity,
                                          std::uint16_t port, std::uint16_t sequence, std::int64_t timeNs,
                                          const std::uint8_t* requester)
{
    const std::size_t length = type == kPtpDelayResp ? kPtpDelayRespBytes : kPtpMessageBytes;
    std::vector<std::uint8_t> m(length, 0);
    m[0] = type & 0x0F;
    m[1] = 2;
    put16(&m[2], std::uint16_t(length));
    m[4] = domain;
    m[6] = type == kPtpSync ? 0x02 : 0;
    for (int i = 0; i < 8; ++i)
        m[8 + i] = std::uint8_t(kCounterFrequency >> (8 * i)); // little-endian, as the field is sent
    std::memcpy(&m[20], identity.data(), 8);
    put16(&m[28], port);
    put16(&m[30], sequence);
    m[32] = controlOf(type);
    m[33] = 0x7F;
    // A negative time would wrap to large values in the unsigned fields.
    if (timeNs < 0)
        timeNs = 0;
    // Seconds take 48 bits, split into 16 and 32: 1500000000 ns is sent as 0, 1 and 500000000.
    const std::int64_t seconds = timeNs / kNsPerSecond;
    put16(&m[34], std::uint16_t(seconds >> 32));
    put32(&m[36], std::uint32_t(seconds));
    put32(&m[40], std::uint32_t(timeNs % kNsPerSecond));
    if (requester && type == kPtpDelayResp)
        std::memcpy(&m[44], requester, 10);
    return m;
}

bool readTimestamp(const std::uint8_t* m, std::size_t n, std::int64_t* timeNs)
{
    if (!m || n < kPtpMessageBytes)
        return false;
    const std::int64_t seconds = std::int64_t(get16(m + 34)) << 32 | get32(m + 36);
    const std::uint32_t nanoseconds = get32(m + 40);
    if (nanoseconds >= kNsPerSecond)
        return false;
    std::int64_t ns = 0;
    // 48 bits of seconds can exceed what 64-bit nanoseconds hold, so the arithmetic is checked,
    // and *timeNs stays untouched on failure.
    if (__builtin_mul_overflow(seconds, kNsPerSecond, &ns) || __builtin_add_overflow(ns, std::int64_t(nanoseconds), &ns))
        return false;
    *timeNs = ns;
    return true;
}

bool readPtpRequest(const std::uint8_t* m, std::size_t n, PtpRequest* request)
{
    if (!m || n < kPtpMessageBytes)
        return false;
    request->type = m[0] & 0x0F;
    request->domain = m[4];
    request->sequence = get16(m + 30);
    // Points into the datagram without a copy, so the buffer must outlive the request. The 10
    // bytes from offset 20 lie within the tested length.
    request->requester = m + 20;
    return true;
}

PtpReply checkPtpReply(const std::uint8_t* m, std::size_t n, std::uint8_t type, std::uint16_t sequence)
{
    const std::size_t needed = type == kPtpDelayResp ? kPtpDelayRespBytes : kPtpMessageBytes;
    if (!m || n < needed || (m[0] & 0x0F) != type || get16(m + 30) != sequence)
        return PtpReply::Mismatch;
    return PtpReply::Ok;
}

std::array<std::uint8_t, 8> ptpSourceIdentity(const std::uint8_t* m)
{
    std::array<std::uint8_t, 8> identity{};
    std::memcpy(identity.data(), m + 20, identity.size());
    return identity;
}

bool exchangeOffset(std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4, std::int64_t maxOffsetNs,
                    std::int64_t* offsetNs, std::int64_t* delayNs)
{
    // With the slave 100 ahead and 10 of travel each way, t1 to t4 are 1000, 1110, 1200 and 1110:
    // a is 110, b is -90, the offset 100 and the delay 10. Unequal travel times shift the offset
    // by half their difference.
    std::int64_t a = 0, b = 0, diff = 0, sum = 0;
    if (__builtin_sub_overflow(t2, t1, &a) || __builtin_sub_overflow(t4, t3, &b) ||
        __builtin_sub_overflow(a, b, &diff) || __builtin_add_overflow(a, b, &sum))
        return false;
    const std::int64_t offset = diff / 2;
    if (offset > maxOffsetNs || offset < -maxOffsetNs)
        return false;
    *offsetNs = offset;
    *delayNs = sum / 2;
    return true;
}

bool OffsetFilter::push(std::int64_t offsetNs, std::int64_t pathDelayNs)
{
    // Slow samples are turned away only once the filter is full, so a slow network can still fill
    // it.
    if (full() && pathDelayNs >= kMaxPathDelayNs)
        return false;
    if (full())
        offsets_.pop_front();
    offsets_.push_back(offsetNs);
    std::vector<std::int64_t> sorted(offsets_.begin(), offsets_.end());
    std::sort(sorted.begin(), sorted.end());
    const std::int64_t median = sorted[sorted.size() / 2];
    if (medians_.size() == kFilterSlots)
        medians_.pop_front();
    medians_.push_back(median);
    // With medians rising from 100 to 140 the drift is 20 and the estimate 160; a lone sample has
    // no drift.
    const std::int64_t drift = (medians_.back() - medians_.front()) / 2;
    estimate_ = median + drift;
    return true;
}

void OffsetFilter::clear()
{
    offsets_.clear();
    medians_.clear();
}

} // namespace pellumar
