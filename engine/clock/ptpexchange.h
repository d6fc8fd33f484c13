// One exchange of network-time messages as the datagrams carry it: the
// common-header layout of IEEE 1588-2008 (version 2), the checks every
// received message passes before a field is read, the offset arithmetic and
// the offset filter. Nothing here touches a socket or a clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace pellumar {

inline constexpr std::int64_t kMaxPathDelayNs = 3000000;
inline constexpr std::size_t kFilterSlots = 19;

inline constexpr std::size_t kPtpHeaderBytes = 34;
inline constexpr std::size_t kPtpMessageBytes = 44;   // header and time stamp
inline constexpr std::size_t kPtpDelayRespBytes = 54; // and the requester's port identity

enum : std::uint8_t { kPtpSync = 0, kPtpDelayReq = 1, kPtpFollowUp = 8, kPtpDelayResp = 9 };

// Median filter over the measured offsets with a drift term from the medians.
class OffsetFilter {
public:
    // False when the sample was dropped (filter full and path delay of 3 ms or more).
    bool push(std::int64_t offsetNs, std::int64_t pathDelayNs);
    void clear();
    bool full() const { return offsets_.size() == kFilterSlots; }
    bool empty() const { return offsets_.empty(); }
    std::size_t size() const { return offsets_.size(); }
    std::int64_t estimate() const { return estimate_; }

private:
    std::deque<std::int64_t> offsets_;
    std::deque<std::int64_t> medians_;
    std::int64_t estimate_ = 0; // kept when the rings are emptied
};

// One message: header, time stamp (negative times are sent as 0) and, for
// Delay_Resp, the requester's port identity (10 bytes).
std::vector<std::uint8_t> buildPtpMessage(std::uint8_t type, std::uint8_t domain, const std::array<std::uint8_t, 8>& identity,
                                          std::uint16_t port, std::uint16_t sequence, std::int64_t timeNs,
                                          const std::uint8_t* requester = nullptr);

// The time stamp of a received message of n bytes in ns, when the message
// holds the field and its value fits; false otherwise.
bool readTimestamp(const std::uint8_t* message, std::size_t n, std::int64_t* timeNs);

// A request as the master reads it from a datagram of n bytes.
struct PtpRequest {
    std::uint8_t type = 0;
    std::uint8_t domain = 0;
    std::uint16_t sequence = 0;
    const std::uint8_t* requester = nullptr; // 10 bytes of port identity inside the datagram
};
// False for anything shorter than a whole message.
bool readPtpRequest(const std::uint8_t* message, std::size_t n, PtpRequest* request);

// How a datagram the slave waits for reads.
enum class PtpReply { Ok, Mismatch };
// Ok when the datagram is a whole message of the expected type and sequence id.
PtpReply checkPtpReply(const std::uint8_t* message, std::size_t n, std::uint8_t type, std::uint16_t sequence);
// The master's identity in a reply that passed checkPtpReply.
std::array<std::uint8_t, 8> ptpSourceIdentity(const std::uint8_t* message);

// The offset and path delay of one exchange (t1 master send, t2 slave receive,
// t3 slave send, t4 master receive); false when the arithmetic overflows or
// the offset is further than maxOffsetNs from the local clock.
bool exchangeOffset(std::int64_t t1, std::int64_t t2, std::int64_t t3, std::int64_t t4, std::int64_t maxOffsetNs,
                    std::int64_t* offsetNs, std::int64_t* delayNs);

} // namespace pellumar
