/*
 * Serves a live preview as H.264 in MPEG-TS over TCP. VLiveOutputStream turns RGB pictures into
 * YUV420P, encodes them once and gives the packets to its FFOutputTcpStream objects; each of these
 * has its own listening port, accept thread and MPEG-TS writer, and serves one receiver at a time.
 * Init must succeed before a stream can be opened. The streams share one count of connected
 * receivers, and SendFrame keeps an encoder only while that count is above zero. The manager's
 * mutex_ guards the stream map and the encoder, while each stream's writeMutex_ guards its
 * connection; streams are destroyed outside mutex_ because that joins their accept threads.
 */
#include "engine/output/liveoutputstream.h"

#include "engine/base/log.h"
#include "engine/base/renderwake.h"
#include "engine/base/routines.h"
#include "engine/base/threadname.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace pellumar {

// Checks characters and length only; whether the host exists is found out by listenOn. Since '/',
// '?', '%', quotes and blanks are refused, the text cannot change the structure of the URL that
// OpenStreamFor builds from it.
bool isPlainHost(const std::string& host)
{
    if (host.empty() || host.size() > 255)
        return false;
    // The unsigned type matters: isalnum is undefined for the negative values a plain char can
    // hold.
    for (const unsigned char c : host)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_' && c != ':' && c != '[' && c != ']')
            return false;
    return true;
}

// ---------------------------------------------------------------- one stream

namespace {

// The address text as family and bytes; false when it is no literal address.
bool parseAddress(const std::string& text, int* family, std::uint8_t* bytes)
{
    // inet_pton takes no brackets, so an IPv6 address written as in a URL loses them first. The
    // size test leaves a bare pair of brackets alone, which then fails to parse.
    std::string plain = text;
    if (plain.size() > 2 && plain.front() == '[' && plain.back() == ']')
        plain = plain.substr(1, plain.size() - 2);
    in_addr v4{};
    in6_addr v6{};
    // The bytes are kept in network order, as fromReceiver compares them. IPv4 fills only the
    // first 4, but the caller has to provide room for 16.
    if (::inet_pton(AF_INET, plain.c_str(), &v4) == 1) {
        *family = AF_INET;
        std::memcpy(bytes, &v4, 4);
        return true;
    }
    if (::inet_pton(AF_INET6, plain.c_str(), &v6) == 1) {
        *family = AF_INET6;
        std::memcpy(bytes, &v6, 16);
        return true;
    }
    return false;
}

// The address without its port; empty for a family other than IPv4 and IPv6.
std::string describePeer(const sockaddr_storage& peer)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, text, sizeof text);
    else if (peer.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, text, sizeof text);
    return text;
}

// A listening TCP socket on the host's address (a literal, or a name
// resolved to its first address) and any free port; -1 when none could be made.
int listenOn(const std::string& host, int* port)
{
    std::string plain = host;
    if (plain.size() > 2 && plain.front() == '[' && plain.back() == ']')
        plain = plain.substr(1, plain.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    // Service "0" asks for port 0, which lets the system pick a free port at bind.
    if (::getaddrinfo(plain.c_str(), "0", &hints, &found) != 0 || !found)
        return -1;
    int fd = -1;
    // Takes the first resolved address on which all the steps succeed. A failed one resets fd to
    // -1, which keeps the loop going; a listening socket ends it.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        // getsockname is needed to learn which port the system picked. The socket listens before
        // its number is returned, so a receiver can connect as soon as it knows the URL.
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 8) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
            ::close(fd);
            fd = -1;
            continue;
        }
        *port = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                                 : reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
    }
    ::freeaddrinfo(found);
    return fd;
}

}  // namespace

// Takes over the listener, which the destructor closes, and copies the codec parameters. The
// receivers counter is shared, not owned, and has to outlive the stream.
FFOutputTcpStream::FFOutputTcpStream(std::string url, int listener, const std::string& receiver,
                                     const AVCodecParameters* parameters, AVRational timeBase,
                                     std::atomic<int>* receivers)
    : url_(std::move(url))
    , listener_(listener)
    , timeBase_(timeBase)
    , receivers_(receivers)
{
    if (url_.size() > 4095)
        url_.resize(4095);
    if (!receiver.empty()) {
        // Family 0 equals neither family that fromReceiver can produce, so with an unreadable
        // address each peer is refused rather than each admitted.
        anyReceiver_ = false;
        // A receiver named by no address is served nowhere.
        if (!parseAddress(receiver, &receiverFamily_, receiverAddress_))
            receiverFamily_ = 0;
    }
    parameters_ = avcodec_parameters_alloc();
    if (parameters_ && parameters && avcodec_parameters_copy(parameters_, parameters) < 0)
        avcodec_parameters_free(&parameters_);
}

FFOutputTcpStream::~FFOutputTcpStream()
{
    // The accept thread polls the listener, so it has to be joined before the descriptor is
    // closed; the number could otherwise be reused under it.
    Close();
    if (listener_ >= 0)
        ::close(listener_);
    avcodec_parameters_free(&parameters_);
}

// Accepts literal IPv4 or IPv6 addresses, the latter also in brackets. Names are not resolved.
bool FFOutputTcpStream::isReceiverAddress(const std::string& text)
{
    int family = 0;
    std::uint8_t bytes[16];
    return parseAddress(text, &family, bytes);
}

// FFmpeg asks this during its own I/O; 1 makes it give up.
int FFOutputTcpStream::interrupted(void* self) { return static_cast<FFOutputTcpStream*>(self)->closing_.load() ? 1 : 0; }

void FFOutputTcpStream::Start()
{
    // Cleared before the thread starts, because Run leaves its loop as soon as it sees the flag. A
    // second call while the thread is there starts no other.
    closing_.store(false);
    if (!acceptor_.joinable())
        acceptor_ = std::thread([this] { Run(); });
}

// Compares addresses only; the peer's port plays no part.
bool FFOutputTcpStream::fromReceiver(const sockaddr_storage& peer) const
{
    if (anyReceiver_)
        return true;
    const std::uint8_t* bytes = nullptr;
    int family = peer.ss_family;
    if (family == AF_INET) {
        bytes = reinterpret_cast<const std::uint8_t*>(&reinterpret_cast<const sockaddr_in&>(peer).sin_addr);
    } else if (family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
        bytes = reinterpret_cast<const std::uint8_t*>(&v6);
        // An IPv4 peer reached through an IPv6 socket.
        if (IN6_IS_ADDR_V4MAPPED(&v6)) {
            family = AF_INET;
            // A mapped address holds its IPv4 part in bytes 12 to 15 of 16. Stepping there lets it
            // match a receiver given as plain IPv4, with 4 bytes compared instead of 16.
            bytes += 12;
        }
    } else {
        return false;
    }
    if (family != receiverFamily_)
        return false;
    return std::memcmp(bytes, receiverAddress_, family == AF_INET ? 4 : 16) == 0;
}

void FFOutputTcpStream::Run()
{
    setCurrentThreadName("PreviewStream");
    // The port stays open for the stream's whole life: a receiver that goes
    // away is followed by the next; anyone else is closed at once.
    while (!closing_.load() && listener_ >= 0) {
        // Waits at most 100 ms at a time, so that Close, which joins this thread, is noticed soon
        // even when nobody connects.
        pollfd ready{listener_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 100);
        if (polled <= 0)
            continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int connection = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (connection < 0) {
            // Without a descriptor to spare the connection stays queued: the
            // loop waits a moment instead of spinning on it.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (!fromReceiver(peer)) {
            // Closed at once, and told in the log at most once a second, with
            // how many came meanwhile.
            const int refused = refused_.fetch_add(1) + 1;
            const auto now = std::chrono::steady_clock::now();
            // The number logged is what came since the last message. If refusal 1 was logged, 2 to
            // 5 fall within the same second and 6 comes later, the message for 6 reports 6 - 1 =
            // 5.
            if (now - lastRefusalLog_ >= std::chrono::seconds(1)) {
                writeLog("Preview stream %s: %d connection(s) refused (not the receiver's address), the last from %s",
                         url_.c_str(), refused - refusedLogged_, describePeer(peer).c_str());
                refusedLogged_ = refused;
                lastRefusalLog_ = now;
            }
            ::close(connection);
            continue;
        }
        attach(connection);
    }
}

// The write callback of the AVIOContext; it runs inside WritePacket, with writeMutex_ held. It
// returns only when the whole buffer is sent or with an error, so partial sends are continued
// here. Testing closing_ in each round keeps Close from having to wait out a receiver that has
// stopped reading.
int FFOutputTcpStream::writeToConnection(void* self, std::uint8_t* buffer, int size)
{
    auto* stream = static_cast<FFOutputTcpStream*>(self);
    int sent = 0;
    int waited = 0;
    while (sent < size) {
        if (stream->closing_.load())
            return AVERROR_EXIT;
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a signal that would end
        // the process. MSG_DONTWAIT leaves the waiting to poll below, where it can be limited.
        const ssize_t n = ::send(stream->connection_, buffer + sent, std::size_t(size - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += int(n);
            // The limit is on waiting without progress: a slow receiver that keeps taking bytes is
            // not cut off.
            waited = 0;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return AVERROR(errno);
        // The receiver reads nothing for a while: it is taken as gone.
        if (waited >= kReadWriteTimeoutMs)
            return AVERROR(ETIMEDOUT);
        pollfd out{stream->connection_, POLLOUT, 0};
        ::poll(&out, 1, 100);
        waited += 100;
    }
    return sent;
}

// Runs on the accept thread and owns the descriptor from here on: it is stored or closed. A new
// receiver replaces the present one. The lock makes it wait until a packet being written is done.
void FFOutputTcpStream::attach(int connection)
{
    std::lock_guard lock(writeMutex_);
    closeConnection();
    if (!parameters_) {
        ::close(connection);
        return;
    }
    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
    AVFormatContext* context = nullptr;
    if (buffer)
        avformat_alloc_output_context2(&context, nullptr, "mpegts", nullptr);
    AVIOContext* io = context ? avio_alloc_context(buffer, kBufferSize, 1, this, nullptr,
                                                   &FFOutputTcpStream::writeToConnection, nullptr)
                              : nullptr;
    AVStream* stream = io ? avformat_new_stream(context, nullptr) : nullptr;
    if (!stream || avcodec_parameters_copy(stream->codecpar, parameters_) < 0) {
        // Once the AVIOContext exists, the buffer is freed through it, since FFmpeg may have
        // replaced the one passed in. Before that, the buffer is still a plain allocation.
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        } else {
            av_free(buffer);
        }
        avformat_free_context(context);
        ::close(connection);
        return;
    }
    context->pb = io;
    // Marks pb as supplied from outside, so FFmpeg leaves closing it to closeConnection.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->interrupt_callback.callback = &FFOutputTcpStream::interrupted;
    context->interrupt_callback.opaque = this;
    stream->time_base = AVRational{1, 90000};
    // The members are set only when everything has been built, so a non-null context_ stands for a
    // complete connection. The header waits for the first packet, by which time connection_ is in
    // place for the write callback.
    connection_ = connection;
    io_ = io;
    context_ = context;
    stream_ = stream;
    headerWritten_ = false;
    // Matched by the decrement in closeConnection. This count is what makes the next SendFrame
    // open the encoder.
    if (receivers_)
        receivers_->fetch_add(1);
    // A render loop resting with nothing moving starts sending pictures.
    wakeRenderLoops();
}

bool FFOutputTcpStream::connected()
{
    std::lock_guard lock(writeMutex_);
    return context_ != nullptr;
}

int FFOutputTcpStream::WritePacket(const AVPacket* packet)
{
    // Does not wait for the lock: while a receiver is being attached or closed, this stream misses
    // the packet and the sender goes on. That is no failure, so it returns 0.
    std::unique_lock lock(writeMutex_, std::try_to_lock);
    if (!lock.owns_lock() || !context_ || !stream_)
        return 0;
    // The same packet goes on to the other streams, so times and stream index are changed on a
    // copy.
    AVPacket* copy = av_packet_clone(packet);
    if (!copy)
        return 0;
    const AVRational from = timeBase_;
    // From a time base of 1/25 to MPEG-TS's 1/90000, a pts of 2 becomes 7200.
    copy->pts = av_rescale_q(copy->pts, from, stream_->time_base);
    copy->dts = av_rescale_q(copy->dts, from, stream_->time_base);
    copy->duration = av_rescale_q(copy->duration, from, stream_->time_base);
    copy->stream_index = 0;
    int result = 0;
    // attach clears the flag, so each receiver gets a header of its own before its first packet.
    if (!headerWritten_) {
        result = avformat_write_header(context_, nullptr);
        headerWritten_ = result >= 0;
    }
    if (result >= 0) {
        result = av_interleaved_write_frame(context_, copy);
        if (result >= 0) {
            // Sends the packet now instead of when the buffer fills, and brings up write errors
            // that the call above did not return.
            avio_flush(context_->pb);
            result = context_->pb && context_->pb->error < 0 ? context_->pb->error : 0;
        }
    }
    av_packet_free(&copy);
    if (result >= 0) {
        written_.fetch_add(1);
        return 0;
    }
    // The receiver went away: the port waits for the next one.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof text);
    writeLog("Preview stream %s: the receiver went away (%s)", url_.c_str(), text);
    closeConnection();
    return result;
}

// The caller holds writeMutex_. Without a context there is nothing to undo, and returning early
// keeps the receiver count from being lowered twice for one connection.
void FFOutputTcpStream::closeConnection()
{
    if (!context_)
        return;
    // A live stream needs no trailer, and a receiver that stopped reading
    // must not hold up the one taking its place.
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    context_->pb = nullptr;
    avformat_free_context(context_);
    context_ = nullptr;
    stream_ = nullptr;
    headerWritten_ = false;
    if (connection_ >= 0)
        ::close(connection_);
    connection_ = -1;
    if (receivers_)
        receivers_->fetch_sub(1);
}

void FFOutputTcpStream::Close()
{
    closing_.store(true);
    // Joined before the lock is taken: the thread may be in attach, waiting for the same lock. The
    // listener stays open until the destructor.
    if (acceptor_.joinable())
        acceptor_.join();
    std::lock_guard lock(writeMutex_);
    closeConnection();
}

// ---------------------------------------------------------------- the manager

VLiveOutputStream::~VLiveOutputStream()
{
    std::map<std::string, std::unique_ptr<FFOutputTcpStream>> streams;
    {
        std::lock_guard lock(mutex_);
        streams.swap(streams_);
    }
    // Closed outside the lock: a connection thread may be about to count its receiver.
    streams.clear();
    std::lock_guard lock(mutex_);
    // The encoder delivers to this object, so it goes while the object is still whole; a packet it
    // might still hand over finds no streams.
    encoder_.reset();
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_frame_free(&frame_);
    avcodec_parameters_free(&parameters_);
}

// Called with mutex_ held. With open false the encoder is only configured, which is enough for
// Init to read its parameters. A null return leaves a negative value in result.
std::unique_ptr<FFMediaH264Encoder> VLiveOutputStream::makeEncoder(bool open, int* result)
{
    *result = -1;
    auto encoder = std::make_unique<FFMediaH264Encoder>();
    if (!encoder->context())
        return nullptr;
    encoder->SetBitRate(kBitRate);
    encoder->SetFrameRate(kFrameRate);
    encoder->SetSize(width_, height_);
    // Limits the distance between key frames to kFrameRate frames, so a receiver joining a running
    // encoder soon gets a picture it can decode from.
    encoder->context()->gop_size = kFrameRate;
    encoder->AddReceiver(this);
    if (open && (*result = encoder->Open()) < 0)
        return nullptr;
    *result = 0;
    return encoder;
}

int VLiveOutputStream::Init(int width, int height, int)
{
    std::lock_guard lock(mutex_);
    // YUV420P stores colour at half width and height, so both sizes must be even: 640 x 480 has
    // colour planes of 320 x 240.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || (width & 1) || (height & 1))
        return -1;
    width_ = width;
    height_ = height;
    frame_ = av_frame_alloc();
    if (!frame_)
        return -1;
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width;
    frame_->height = height;
    if (av_frame_get_buffer(frame_, 64) < 0)
        return -1;
    // What the streams carry is known from the encoder's settings; it is
    // opened only when a receiver wants pictures.
    int result = 0;
    const auto encoder = makeEncoder(false, &result);
    if (!encoder)
        return -1;
    parameters_ = avcodec_parameters_alloc();
    if (!parameters_ || avcodec_parameters_from_context(parameters_, encoder->context()) < 0)
        return -1;
    timeBase_ = encoder->timeBase();
    return 0;
}

bool VLiveOutputStream::encoding()
{
    std::lock_guard lock(mutex_);
    return encoder_ != nullptr;
}

// Takes tightly packed RGB of exactly the size given to Init, with the stamp in milliseconds.
// Having nobody to send to is a success (0); a wrong size or a failed step gives -1.
int VLiveOutputStream::SendFrame(const std::uint8_t* rgb, int width, int height, int stamp)
{
    std::lock_guard lock(mutex_);
    if (streams_.empty()) {
        encoder_.reset();
        return 0;
    }
    if (!rgb || !frame_ || !parameters_ || width != width_ || height != height_)
        return -1;
    if (receivers_.load() == 0) {
        // Nobody receives: nothing is encoded, and an encoder left from the
        // last receiver closes.
        encoder_.reset();
        return 0;
    }
    if (!encoder_) {
        int opened = 0;
        encoder_ = makeEncoder(true, &opened);
        if (!encoder_) {
            writeLog("Preview stream: the encoder did not open (%d)", opened);
            return -1;
        }
    }
    // The context is made once and reused while the arguments stay the same. Source and target
    // have equal sizes, so only the pixel format changes.
    scaler_ = sws_getCachedContext(scaler_, width, height, AV_PIX_FMT_RGB24, width_, height_, AV_PIX_FMT_YUV420P,
                                   SWS_POINT, nullptr, nullptr, nullptr);
    // The encoder may still refer to the previous picture's buffer; in that case the frame gets a
    // new one instead of being overwritten.
    if (!scaler_ || av_frame_make_writable(frame_) < 0)
        return -1;
    const std::uint8_t* planes[1] = {rgb};
    const int strides[1] = {width * 3};
    if (sws_scale(scaler_, planes, strides, 0, height, frame_->data, frame_->linesize) != height_)
        return -1;
    // Milliseconds become frame numbers. Were kFrameRate 25, stamps 1000 and 1010 would both give
    // 25, and the encoder skips the second because its pts does not increase.
    frame_->pts = av_rescale_q(stamp, AVRational{1, 1000}, AVRational{1, kFrameRate});
    const int sent = encoder_->framesSent();
    const int result = encoder_->SendFrame(frame_);
    // SendFrame also returns 0 for a skipped frame, so the encoder's own counter tells whether
    // this one was taken.
    framesEncoded_.fetch_add(encoder_->framesSent() - sent);
    // The last receiver went away while its packets were written.
    if (receivers_.load() == 0)
        encoder_.reset();
    return result < 0 ? -1 : 0;
}

// Must not lock mutex_: packets delivered from within SendFrame arrive with it already held. A
// stream that fails drops its own receiver, and its result is ignored so that the others still get
// the packet.
void VLiveOutputStream::OnPacket(AVPacket* packet, FFMediaEncoder*)
{
    // Every stream gets the same packets, in the order the streams were keyed.
    for (auto& [url, stream] : streams_)
        stream->WritePacket(packet);
}

int VLiveOutputStream::OpenStream(const char* host, std::string* url)
{
    return OpenStreamFor(host, nullptr, url);
}

// Needs a successful Init, which provides the parameters. A null receiver admits peers from
// anywhere; a given one must be a literal address.
int VLiveOutputStream::OpenStreamFor(const char* host, const char* receiver, std::string* url)
{
    std::lock_guard lock(mutex_);
    if (!host || !url || !parameters_)
        return -1;
    if (!isPlainHost(host)) {
        writeLog("Preview stream: \"%s\" is not a host name or address", host);
        return -1;
    }
    const std::string served = receiver ? receiver : "";
    if (receiver && !FFOutputTcpStream::isReceiverAddress(served)) {
        writeLog("Preview stream: the receiver \"%s\" is no address", receiver);
        return -1;
    }
    // The port listens before its address is handed out.
    int port = 0;
    const int listener = listenOn(host, &port);
    if (listener < 0) {
        writeLog("Preview stream: nothing can listen at \"%s\"", host);
        return -1;
    }
    char text[4096];
    // The text is also the key in the map. The system does not give out a port that is still
    // listened on at the same address, so open streams get different keys. A host of at most 255
    // characters fits easily.
    std::snprintf(text, sizeof text, "tcp://%s:%d?listen=1", host, port);
    auto stream = std::make_unique<FFOutputTcpStream>(text, listener, served, parameters_, timeBase_, &receivers_);
    // A receiver may connect before the stream is in the map; SendFrame needs mutex_, held here,
    // and so does not run in between.
    stream->Start();
    streams_[text] = std::move(stream);
    *url = text;
    return 0;
}

int VLiveOutputStream::CloseStream(const std::string& url)
{
    // Taken out of the map under the lock but destroyed after it, so SendFrame can serve the other
    // streams while the accept thread is joined. An unknown URL counts as closed already.
    std::unique_ptr<FFOutputTcpStream> closing;
    {
        std::lock_guard lock(mutex_);
        auto it = streams_.find(url);
        if (it == streams_.end())
            return 0;
        closing = std::move(it->second);
        streams_.erase(it);
    }
    // Closing interrupts a wait for a receiver; packets no longer reach the stream.
    closing.reset();
    std::lock_guard lock(mutex_);
    // Closes the encoder together with its last receiver instead of leaving that to the next
    // SendFrame, which may not come.
    if (receivers_.load() == 0)
        encoder_.reset();
    return 0;
}

// Counts open ports, whether or not a receiver is connected to them.
int VLiveOutputStream::GetStreamCount()
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(streams_.size());
}

} // namespace pellumar
