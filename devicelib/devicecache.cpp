/*
 * Keeps a device's settings and status in a cache and converts them to and from the wire form.
 * Outgoing settings become hex text, with the configuration split into tagged blocks; incoming
 * replies are raw frames, decoded by sub-command. Each decoder fills a separate value, and the
 * cache takes it over only once the whole reply has proved well formed. The put and read functions
 * for ports, windows and areas mirror each other field by field, so a change to one needs the same
 * change in the other. Two helpers at the end renumber window layers.
 */
#include "devicelib/devicecache.h"

#include <algorithm>

namespace corvexa {

// Each active size occurs once, so the order of the rows doesn't matter to the lookup in
// applyStandardTiming.
const std::array<OutputTiming, 11> outputTimingTable = {{
    {40000, 800, 600, 40, 128, 88, 1, 4, 23},
    {65000, 1024, 768, 24, 136, 160, 3, 6, 29},
    {74250, 1280, 720, 110, 40, 220, 5, 5, 20},
    {79500, 1280, 768, 64, 128, 192, 3, 7, 20},
    {108000, 1280, 1024, 48, 112, 248, 1, 3, 38},
    {85500, 1366, 768, 70, 143, 213, 3, 3, 24},
    {106500, 1440, 900, 80, 152, 232, 3, 6, 25},
    {148500, 1920, 1080, 88, 44, 148, 4, 5, 36},
    {193250, 1920, 1200, 136, 200, 336, 3, 6, 36},
    {162000, 2048, 1152, 26, 80, 96, 1, 3, 44},
    {348500, 2560, 1600, 192, 280, 472, 3, 6, 49},
}};

// Looks the port up by its exact active size and fills in the clock, porches and sync widths. A
// size that isn't in the table leaves the port as it was, and the enable state, position and
// colour values are not touched in either case.
void applyStandardTiming(R6OutputPort& r)
{
    for (const OutputTiming& t : outputTimingTable) {
        if (t.width == r.activeWidth && t.height == r.activeHeight) {
            r.pixelClock = t.pixelClock;
            r.activeWidth = t.width;
            r.activeHeight = t.height;
            r.hFrontPorch = t.hFront;
            r.hSync = t.hSync;
            r.hBackPorch = t.hBack;
            r.vFrontPorch = t.vFront;
            r.vSync = t.vSync;
            r.vBackPorch = t.vBack;
            return;
        }
    }
}

DeviceCache DeviceCache::defaults(int year, int month, int day, int hour, int minute, int second)
{
    DeviceCache c;
    const int now[6] = {year, month, day, hour, minute, second};
    for (int r = 0; r < R6HardwareRecordCount; ++r) {
        std::int32_t* v = c.hardware.records[r];
        // The values follow the two layouts of readHardwareRecord. Up to record 10 there are four
        // leading values, a date-time at 4 to 9 and a code at 10; after that, three leading
        // values, a date-time at 3 to 8 and single values at 9 and 10. The second date-time is at
        // 11 to 16 in both.
        if (r < 11) {
            std::fill(v, v + 4, 1);
            std::copy(now, now + 6, v + 4);
            // Records 0 to 4 get 17, 5 to 9 get 33 and 10 gets 49, the same grouping by which
            // decodeHardware assigns blocks to records.
            v[10] = r < 5 ? 17 : (r < 10 ? 33 : 49);
            std::copy(now, now + 6, v + 11);
        } else {
            std::fill(v, v + 3, 1);
            std::copy(now, now + 6, v + 3);
            v[9] = 1;
            v[10] = 1;
            std::copy(now, now + 6, v + 11);
        }
    }
    for (int card = 0; card < R6CardCount; ++card) {
        c.config.outputPortCount[std::size_t(card)] = R6PortsPerCard;
        c.config.inputPortCount[std::size_t(card)] = R6PortsPerCard;
        // Reads the records filled above, so the hardware loop has to run first. They start with 1
        // there, which makes the divisor 2: ports 0 and 1 get left 0, and a port 2 would get 1920.
        const int perRow = c.hardware.records[5 + card][0] == 1 ? 2 : 1;
        for (int port = 0; port < R6PortsPerCard; ++port) {
            R6OutputPort& o = c.config.outputs[card][port];
            o.left = (port / perRow) * 1920;
            o.right = o.left + 1920;
            // Cards are stacked downwards, so card 1 covers 1080 to 2160.
            o.top = card * 1080;
            o.bottom = o.top + 1080;
        }
    }
    return c;
}

// ---- set payloads ----

namespace {

// The length on the wire counts the four header bytes too: one byte of data is announced as 5.
// readBlock takes the 4 off again.
void putBlockHeader(std::string& out, std::uint8_t tag, std::size_t dataBytes)
{
    out += toHex(tag, 1);
    out += "AA";
    out += toHex(std::int64_t(dataBytes + 4), 2);
}

// Sends width and height in place of right and bottom; readOutputPort adds them back to left and
// top. One byte, fifteen four-byte values and six colour bytes make 67 bytes.
void putOutputPort(std::string& out, const R6OutputPort& r)
{
    out += toHex(r.enable, 1);
    for (int v : {r.pixelClock, r.activeWidth, r.activeHeight, r.hFrontPorch, r.hSync, r.hBackPorch, r.vFrontPorch,
                  r.vSync, r.vBackPorch, r.validWidth, r.validHeight, r.left, r.top, r.right - r.left,
                  r.bottom - r.top})
        out += toHex(v, 4);
    for (int v : r.brightness) out += toHex(v, 1);
    for (int v : r.contrast) out += toHex(v, 1);
}

void putInputPort(std::string& out, const R6InputPort& r)
{
    out += toHex(r.mode, 1);
    out += toHex(r.activeWidth, 4);
    out += toHex(r.activeHeight, 4);
    for (int v : {r.backupEnable, r.backupCard, r.backupPort}) out += toHex(v, 1);
    for (int v : r.brightness) out += toHex(v, 1);
    for (int v : r.contrast) out += toHex(v, 1);
}

void putWindow(std::string& out, const R6Window& w)
{
    for (int v : {w.left, w.top, w.right - w.left, w.bottom - w.top}) out += toHex(v, 4);
    out += toHex(w.sourceCard, 1);
    out += toHex(w.sourcePort, 1);
    for (int v : w.sourceArea) out += toHex(v, 4);
    out += toHex(w.layer, 1);
    out += toHex(w.tag, 1);
    out += toHex(w.flag ? 1 : 0, 1);
}

void putArea(std::string& out, const R6Area& a)
{
    out += toHex(a.enabled ? 1 : 0, 1);
    for (int v : {a.left, a.top, a.right - a.left, a.bottom - a.top}) out += toHex(v, 4);
    for (int v : a.values) out += toHex(v, 1);
}

constexpr std::size_t OutputPortBytes = 67;
constexpr std::size_t InputPortBytes = 18;
// Sixteen bytes of position and size, two for the source, sixteen for the source area and three
// for layer, tag and flag.
constexpr std::size_t WindowBytes = 37;
constexpr std::size_t AreaBytes = 22;
// Both layouts come to 15 bytes: layout B has one leading value fewer but one more after its first
// date-time.
constexpr std::size_t HardwareRecordBytes = 15;
// A status byte and three four-byte values.
constexpr std::size_t InputSignalBytes = 13;

// Writes the blocks the flags ask for in the order F0 to F4, which is the order decodeConfig tries
// them in, and reports how many it wrote. Each block's data is built before its header because the
// header carries the length; the size is halved since a byte takes two hex digits.
std::string configPayload(int flags, const DeviceConfig& c, int& blockCount)
{
    std::string out;
    blockCount = 0;
    if (flags & BlockDeviceByte) {
        putBlockHeader(out, TagF0, 1);
        out += toHex(c.deviceByte, 1);
        ++blockCount;
    }
    if (flags & BlockOutputPorts) {
        std::string data;
        // Only as many ports as the card's count are written, with no count on the wire. The
        // decoder relies on the counts in its own cache, so the two have to agree.
        for (int card = 0; card < R6CardCount; ++card)
            for (int port = 0; port < c.outputPortCount[std::size_t(card)]; ++port)
                putOutputPort(data, c.outputs[card][port]);
        putBlockHeader(out, TagF1, data.size() / 2);
        out += data;
        ++blockCount;
    }
    if (flags & BlockInputPorts) {
        std::string data;
        for (int card = 0; card < R6CardCount; ++card)
            for (int port = 0; port < c.inputPortCount[std::size_t(card)]; ++port)
                putInputPort(data, c.inputs[card][port]);
        putBlockHeader(out, TagF2, data.size() / 2);
        out += data;
        ++blockCount;
    }
    if (flags & BlockWindows) {
        std::string data;
        // An empty group still writes its count of 0, because the reader expects a count for both
        // groups. Windows beyond the cap are left out, and the count says so.
        for (const auto& group : c.windows) {
            // The count is one byte on the wire.
            const std::size_t n = std::min<std::size_t>(group.size(), MaxWindowsPerGroup);
            data += toHex(std::int64_t(n), 1);
            for (std::size_t i = 0; i < n; ++i) putWindow(data, group[i]);
        }
        putBlockHeader(out, TagF3, data.size() / 2);
        out += data;
        ++blockCount;
    }
    if (flags & BlockAreas) {
        std::string data;
        for (const auto& group : c.areas)
            for (const R6Area& a : group) putArea(data, a);
        putBlockHeader(out, TagF4, data.size() / 2);
        out += data;
        ++blockCount;
    }
    return out;
}

} // namespace

// Only sub-command 2 is made of blocks, so blockCount stays 0 for the others. A sub-command
// without a payload here gives an empty text.
std::string setPayload(std::uint8_t subCommand, int blockFlags, const DeviceCache& cache, int& blockCount)
{
    blockCount = 0;
    switch (subCommand) {
    case 2:
        return configPayload(blockFlags, cache.config, blockCount);
    case 3:
        return toHex(cache.switchEffect.mode, 1) + toHex(cache.switchEffect.length, 4);
    case 4:
        return toHex(cache.switchValue, 1) + toHex(cache.switchDuration, 4);
    case 8:
        return toHex(cache.byteSetting, 1);
    case 9:
        return toHex(cache.playState, 1);
    default:
        return {};
    }
}

// ---- reply decoding ----

namespace {

// One block of a reply: its tag and a reader over its data. Fails when the
// block header or the length it declares does not fit in the payload.
struct Block {
    std::uint8_t tag = 0;
    // As declared on the wire, header included; dataBytes is the same without the header.
    std::size_t length = 0;
    // Points into the frame, so a block is usable only while the frame exists.
    const std::uint8_t* data = nullptr;
    std::size_t dataBytes = 0;
};

bool readBlock(const std::uint8_t* frame, std::size_t pos, std::size_t end, Block& block)
{
    if (pos + 4 > end) return false;
    block.tag = frame[pos];
    block.length = readBe16(frame + pos + 2);
    // The check above guarantees that end - pos doesn't wrap below zero. A length under 4 would
    // make dataBytes wrap and could keep the caller from advancing.
    if (block.length < 4 || block.length > end - pos) return false;
    block.data = frame + pos + 4;
    block.dataBytes = block.length - 4;
    return true;
}

// The single reads aren't checked; ok() at the end covers them all. On failure the port may be
// partly filled, so callers pass a copy they can drop.
bool readOutputPort(ByteReader& in, R6OutputPort& r)
{
    std::int32_t width = 0, height = 0;
    in.u8(r.enable);
    for (std::int32_t* v : {&r.pixelClock, &r.activeWidth, &r.activeHeight, &r.hFrontPorch, &r.hSync, &r.hBackPorch,
                            &r.vFrontPorch, &r.vSync, &r.vBackPorch, &r.validWidth, &r.validHeight, &r.left, &r.top,
                            &width, &height})
        in.be32(*v);
    for (std::int32_t& v : r.brightness) in.u8(v);
    for (std::int32_t& v : r.contrast) in.u8(v);
    // Added as unsigned because the values come from the wire: a sum that is too large wraps
    // round, where signed overflow would be undefined. Left 1920 and width 1920 give right 3840.
    r.right = std::int32_t(std::uint32_t(r.left) + std::uint32_t(width));
    r.bottom = std::int32_t(std::uint32_t(r.top) + std::uint32_t(height));
    return in.ok();
}

bool readInputPort(ByteReader& in, R6InputPort& r)
{
    in.u8(r.mode);
    in.be32(r.activeWidth);
    in.be32(r.activeHeight);
    for (std::int32_t* v : {&r.backupEnable, &r.backupCard, &r.backupPort}) in.u8(*v);
    for (std::int32_t& v : r.brightness) in.u8(v);
    for (std::int32_t& v : r.contrast) in.u8(v);
    return in.ok();
}

bool readWindow(ByteReader& in, R6Window& w)
{
    std::int32_t width = 0, height = 0, tag = 0, flag = 0;
    // The order has to match putWindow, which writes the size, not the far edges.
    in.be32(w.left);
    in.be32(w.top);
    in.be32(width);
    in.be32(height);
    in.u8(w.sourceCard);
    in.u8(w.sourcePort);
    for (std::int32_t& v : w.sourceArea) in.be32(v);
    in.u8(w.layer);
    in.u8(tag);
    in.u8(flag);
    w.right = std::int32_t(std::uint32_t(w.left) + std::uint32_t(width));
    w.bottom = std::int32_t(std::uint32_t(w.top) + std::uint32_t(height));
    w.tag = std::uint8_t(tag);
    w.flag = flag != 0;
    return in.ok();
}

bool readArea(ByteReader& in, R6Area& a)
{
    std::int32_t enabled = 0, width = 0, height = 0;
    in.u8(enabled);
    in.be32(a.left);
    in.be32(a.top);
    in.be32(width);
    in.be32(height);
    for (std::int32_t& v : a.values) in.u8(v);
    a.enabled = enabled != 0;
    a.right = std::int32_t(std::uint32_t(a.left) + std::uint32_t(width));
    a.bottom = std::int32_t(std::uint32_t(a.top) + std::uint32_t(height));
    return in.ok();
}

// Decodes the configuration block at pos into next when its tag is the one
// asked for; pos advances over it. False when the block is malformed.
bool decodeConfigBlock(std::uint8_t want, const std::uint8_t* frame, std::size_t& pos, std::size_t end,
                       DeviceConfig& next, bool& changed)
{
    // Another tag is no error: pos stays put so that the caller can try the next tag. The caller
    // must ensure that pos is before end, as this byte is read unchecked.
    if (frame[pos] != want) return true;
    Block b;
    if (!readBlock(frame, pos, end, b)) return false;
    ByteReader in(b.data, b.dataBytes);
    switch (want) {
    case TagF0: {
        std::int32_t v = 0;
        if (!in.u8(v)) return false;
        // Or-ed in, so that a later unchanged block doesn't hide an earlier change.
        changed |= v != next.deviceByte;
        next.deviceByte = v;
        break;
    }
    case TagF1: {
        decltype(next.outputs) ports;
        // Starts from the present ports, since the block holds only each card's counted ones. The
        // rest then compare equal below and keep their values.
        std::copy(&next.outputs[0][0], &next.outputs[0][0] + R6CardCount * R6PortsPerCard, &ports[0][0]);
        for (int card = 0; card < R6CardCount; ++card)
            for (int port = 0; port < next.outputPortCount[std::size_t(card)]; ++port)
                if (!readOutputPort(in, ports[card][port])) return false;
        for (int card = 0; card < R6CardCount; ++card)
            for (int port = 0; port < R6PortsPerCard; ++port) {
                changed |= !(ports[card][port] == next.outputs[card][port]);
                next.outputs[card][port] = ports[card][port];
            }
        break;
    }
    case TagF2: {
        decltype(next.inputs) ports;
        std::copy(&next.inputs[0][0], &next.inputs[0][0] + R6CardCount * R6PortsPerCard, &ports[0][0]);
        for (int card = 0; card < R6CardCount; ++card)
            for (int port = 0; port < next.inputPortCount[std::size_t(card)]; ++port)
                if (!readInputPort(in, ports[card][port])) return false;
        for (int card = 0; card < R6CardCount; ++card)
            for (int port = 0; port < R6PortsPerCard; ++port) {
                changed |= !(ports[card][port] == next.inputs[card][port]);
                next.inputs[card][port] = ports[card][port];
            }
        break;
    }
    case TagF3: {
        std::vector<R6Window> groups[2];
        for (auto& group : groups) {
            std::int32_t count = 0;
            if (!in.u8(count)) return false;
            // Checked before the resize, so a count can't allocate more than the data backs: 3
            // windows need 111 bytes.
            if (std::size_t(count) * WindowBytes > in.remaining()) return false;
            group.resize(std::size_t(count));
            for (R6Window& w : group)
                if (!readWindow(in, w)) return false;
        }
        next.windows[0] = std::move(groups[0]);
        next.windows[1] = std::move(groups[1]);
        break;
    }
    case TagF4: {
        // Needs no copy of the present areas, unlike the ports, because the block carries every
        // area of both groups.
        decltype(next.areas) areas;
        for (auto& group : areas)
            for (R6Area& a : group)
                if (!readArea(in, a)) return false;
        for (int g = 0; g < 2; ++g)
            for (int i = 0; i < R6AreaCount; ++i) {
                changed |= !(areas[g][i] == next.areas[g][i]);
                next.areas[g][i] = areas[g][i];
            }
        break;
    }
    default:
        break;
    }
    // Moves by the declared length, not by what was read, so surplus bytes at the end of a block
    // are skipped.
    pos += b.length;
    return true;
}

bool decodeConfig(const std::uint8_t* frame, std::size_t length, int blockCount, DeviceConfig& next, bool& changed)
{
    // Leaves out the frame's last two bytes, which aren't payload. The subtraction relies on
    // decodeReply having refused frames shorter than FrameOverhead.
    const std::size_t end = length - 2;
    std::size_t pos = FramePayloadOffset;
    // One pass can take several blocks when they come in ascending tag order, so F0, F1, F2 are
    // done in the first and the next stops at the end. blockCount passes are enough for any order.
    // A tag that no step knows isn't skipped, and what follows it stays unread.
    for (int step = 0; step < blockCount; ++step) {
        if (pos >= end) break;
        if (!decodeConfigBlock(TagF0, frame, pos, end, next, changed)) return false;
        for (std::uint8_t tag : {TagF1, TagF2, TagF3, TagF4}) {
            if (pos >= end) return true;
            // The window groups are taken as changed whatever they hold.
            if (tag == TagF3) changed = true;
            if (!decodeConfigBlock(tag, frame, pos, end, next, changed)) return false;
        }
    }
    return true;
}

bool readHardwareRecord(ByteReader& in, std::int32_t* v, bool layoutB)
{
    // Layout B (the last unit) has three leading values and two more after
    // its first date-time; layout A four leading values and the kind code.
    const int lead = layoutB ? 3 : 4;
    for (int i = 0; i < lead; ++i) in.u8(v[i]);
    std::int32_t year = 0;
    in.u8(year);
    // The year is one byte counted from 2000, so 24 becomes 2024.
    v[lead] = year + 2000;
    in.u8(v[lead + 1]);
    in.u8(v[lead + 2]);
    in.u8(v[lead + 3]);
    // The first date-time ends with the hour on the wire; minute and second are set to 0 to fill
    // the six slots. The second date-time comes complete.
    v[lead + 4] = 0;
    v[lead + 5] = 0;
    if (layoutB) in.u8(v[9]);
    in.u8(v[10]);
    in.u8(year);
    v[11] = year + 2000;
    for (int i = 12; i < 17; ++i) in.u8(v[i]);
    return in.ok();
}

bool decodeHardware(const std::uint8_t* frame, std::size_t length, int blockCount, R6HardwareInfo& next)
{
    const std::size_t end = length - 2;
    std::size_t pos = FramePayloadOffset;
    // Makes at least four passes even if the header announces fewer blocks, so four blocks are
    // found in whatever order they come.
    const int steps = std::max(blockCount, 4);
    for (int step = 0; step < steps; ++step) {
        for (std::uint8_t tag : {TagF1, TagF2, TagF3, TagF4}) {
            if (pos >= end) return true;
            if (frame[pos] != tag) continue;
            Block b;
            if (!readBlock(frame, pos, end, b)) return false;
            ByteReader in(b.data, b.dataBytes);
            // F1 fills records 0 to 4, F2 5 to 9, F3 record 10 and F4 record 11, the only one in
            // layout B.
            const int firstRecord = tag == TagF1 ? 0 : tag == TagF2 ? 5 : tag == TagF3 ? 10 : 11;
            const int records = tag == TagF1 || tag == TagF2 ? 5 : 1;
            // Five records need 75 bytes; a shorter block fails before any of its records is read.
            if (std::size_t(records) * HardwareRecordBytes > b.dataBytes) return false;
            for (int r = firstRecord; r < firstRecord + records; ++r)
                if (!readHardwareRecord(in, next.records[r], tag == TagF4)) return false;
            pos += b.length;
        }
    }
    return true;
}

bool decodeInputInfo(ByteReader& in, R6InputInfo& next)
{
    if (in.remaining() < std::size_t(R6CardCount * R6PortsPerCard) * InputSignalBytes) return false;
    for (auto& card : next.ports)
        for (R6InputSignal& s : card) {
            in.u8(s.status);
            in.be32(s.width);
            in.be32(s.height);
            in.be32(s.refreshRate);
        }
    return in.ok();
}

bool decodeExtended(ByteReader& in, R6ExtendedStatus& next)
{
    for (auto& row : next.a)
        for (std::int32_t& v : row) in.u8(v);
    for (auto& row : next.b)
        for (std::int32_t& v : row) in.u8(v);
    // The width depends on the index: one byte for 0 to 7 and 14 to 24, two for 8 to 13, four from
    // 25 on. That makes 75 bytes.
    for (int i = 0; i < 36; ++i) {
        if (i < 8 || (i >= 14 && i < 25))
            in.u8(next.c[i]);
        else if (i < 14)
            in.be16(next.c[i]);
        else
            in.be32(next.c[i]);
    }
    return in.ok();
}

} // namespace

// Reports whether the reply could be decoded and whether it changed the cache. A frame that isn't
// a reply, or has a sub-command not handled here, leaves the cache alone.
DecodeResult decodeReply(const std::uint8_t* frame, std::size_t length, DeviceCache& cache)
{
    DecodeResult result;
    if (length < FrameOverhead) {
        result.wellFormed = false;
        return result;
    }
    const FrameHeader h = frameHeader(frame);
    if (h.command != CmdReply) return result;
    ByteReader in(frame + FramePayloadOffset, length - FrameOverhead);
    bool& changed = result.changed;
    switch (h.subCommand) {
    case 2: {
        // Starts from the cached configuration, because a reply may hold only some of the blocks
        // and the port counts needed to read them come from there.
        DeviceConfig next = cache.config;
        result.wellFormed = decodeConfig(frame, length, h.blockCount, next, changed);
        if (result.wellFormed) cache.config = std::move(next);
        break;
    }
    case 3: {
        R6SwitchEffect next;
        in.u8(next.mode);
        in.be32(next.length);
        result.wellFormed = in.ok();
        if (result.wellFormed) {
            changed = !(next == cache.switchEffect);
            cache.switchEffect = next;
        }
        break;
    }
    case 5: {
        // Records whose block is absent from the reply keep their cached values.
        R6HardwareInfo next = cache.hardware;
        result.wellFormed = decodeHardware(frame, length, h.blockCount, next);
        if (result.wellFormed) {
            changed = !(next == cache.hardware);
            cache.hardware = next;
        }
        break;
    }
    case 6: {
        R6InputInfo next;
        result.wellFormed = decodeInputInfo(in, next);
        if (result.wellFormed) {
            changed = !(next == cache.inputInfo);
            cache.inputInfo = next;
        }
        break;
    }
    case 7: {
        R6ExtendedStatus next;
        result.wellFormed = decodeExtended(in, next);
        if (result.wellFormed) {
            changed = !(next == cache.extended);
            cache.extended = next;
        }
        break;
    }
    case 8:
    case 9: {
        std::int32_t v = 0;
        result.wellFormed = in.u8(v);
        int& target = h.subCommand == 8 ? cache.byteSetting : cache.playState;
        if (result.wellFormed) {
            changed = v != target;
            target = v;
        }
        break;
    }
    default:
        break;
    }
    return result;
}

// Runs the real decoder on a throwaway cache, so the two can't disagree on what is well formed.
// Port blocks are judged by the default counts, R6PortsPerCard for each card. The date is
// arbitrary, as it doesn't affect the result.
bool replyWellFormed(const std::uint8_t* frame, std::size_t length)
{
    static const DeviceCache blank = DeviceCache::defaults(2000, 1, 1, 0, 0, 0);
    DeviceCache scratch = blank;
    return decodeReply(frame, length, scratch).wellFormed;
}

// Moves a layer and shifts those in between by one to close the gap. With layers 1, 2, 3, 4, a
// move from 1 to 3 turns them into 3, 1, 2, 4. Distinct layers stay distinct if to is a layer in
// use; the order in the vector doesn't change.
void moveWindowLayer(std::vector<R6Window>& group, int from, int to)
{
    if (from == to) return;
    for (R6Window& w : group) {
        const int y = w.layer;
        if (y == from)
            w.layer = to;
        else if (from < to && y > from && y <= to)
            w.layer = y - 1;
        else if (from > to && y >= to && y < from)
            w.layer = y + 1;
    }
}

// Removes the first window on that layer and lowers those above it, so 1, 2, 3 without 2 becomes
// 1, 2. If no window is on the layer, nothing is renumbered.
void removeWindowLayer(std::vector<R6Window>& group, int layer)
{
    auto it = std::find_if(group.begin(), group.end(), [&](const R6Window& w) { return w.layer == layer; });
    if (it == group.end()) return;
    group.erase(it);
    for (R6Window& w : group)
        if (w.layer > layer) --w.layer;
}

} // namespace corvexa
