#pragma once
// What the stream tests share: pictures, a thread that keeps a sender fed,
// and the independent peers (ffprobe, ffmpeg, a bare TCP socket) that read
// what a sender serves.

#include "netvideo/netvideo.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace streamtest {

using namespace std::chrono_literals;

// A BGRX picture of its own size.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;

    netvideo::VideoFrame frame(int rateN = 30000, int rateD = 1001) const
    {
        netvideo::VideoFrame f;
        f.xres = width;
        f.yres = height;
        f.frameRateN = rateN;
        f.frameRateD = rateD;
        f.data = bytes.data();
        return f;
    }
    std::uint8_t* pixel(int x, int y) { return bytes.data() + (std::size_t(y) * width + x) * 4; }
};

// Top half one flat colour, bottom half another, a band of a third colour
// on the left: a flip or a mirror cannot pass. Colours are (b, g, r).
inline Picture halves(int width, int height)
{
    Picture p{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = p.pixel(x, y);
            const bool band = x < width / 8;
            const bool top = y < height / 2;
            px[0] = band ? 30 : top ? 20 : 200;
            px[1] = band ? 220 : top ? 40 : 60;
            px[2] = band ? 30 : top ? 200 : 20;
            px[3] = 0xff;
        }
    return p;
}

// Every pixel different from its neighbours and no two rows alike.
inline Picture pattern(int width, int height)
{
    Picture p{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = p.pixel(x, y);
            px[0] = std::uint8_t(x * 7 + y);
            px[1] = std::uint8_t(y * 3 + (x >> 4));
            px[2] = std::uint8_t(x ^ y);
            px[3] = 0;
        }
    return p;
}

// Fresh noise for each call: pictures that do not compress.
inline void fillNoise(Picture& p, std::uint32_t& state)
{
    for (std::size_t i = 0; i + 4 <= p.bytes.size(); i += 4) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        p.bytes[i] = std::uint8_t(state);
        p.bytes[i + 1] = std::uint8_t(state >> 8);
        p.bytes[i + 2] = std::uint8_t(state >> 16);
        p.bytes[i + 3] = 0;
    }
}

// Keeps handing pictures to a sender from a thread of its own until it goes.
// next() may change the picture before each frame; it runs on the thread.
class Feeder
{
public:
    Feeder(netvideo::Sender* sender, Picture picture, int rateN = 30000, int rateD = 1001,
           std::function<void(Picture&)> next = {})
        : m_sender(sender), m_picture(std::move(picture)), m_rateN(rateN), m_rateD(rateD), m_next(std::move(next))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~Feeder() { stop(); }

    // Ends the feeding; the sender is not touched afterwards.
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Stops by itself after this many frames.
    void setLimit(std::uint64_t frames) { m_limit = frames; }
    std::uint64_t sent() const { return m_sent; }
    bool waitForSent(std::uint64_t count, std::chrono::milliseconds timeout = 60s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_sent >= count; });
    }

private:
    void run()
    {
        while (!m_stop && m_sent < m_limit) {
            if (m_next)
                m_next(m_picture);
            netvideo::runtime().sendVideo(m_sender, m_picture.frame(m_rateN, m_rateD));
            {
                std::lock_guard lock(m_mutex);
                ++m_sent;
            }
            m_changed.notify_all();
        }
    }

    netvideo::Sender* m_sender;
    Picture m_picture;
    int m_rateN;
    int m_rateD;
    std::function<void(Picture&)> m_next;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_limit{~std::uint64_t(0)};
    std::atomic<std::uint64_t> m_sent{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
};

// An ffprobe or ffmpeg run; its output is kept.
class Peer
{
public:
    Peer(const QString& program, const QStringList& args)
    {
        m_process.setProgram(program);
        m_process.setArguments(args);
        m_process.start();
    }
    ~Peer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    // Waits for the end (generous deadline); true when it ended with status 0.
    bool finish(int timeoutMs = 90000)
    {
        if (!m_process.waitForFinished(timeoutMs)) {
            m_process.kill();
            m_process.waitForFinished(30000);
            return false;
        }
        m_out = m_process.readAllStandardOutput();
        m_err = m_process.readAllStandardError();
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    const QByteArray& out() const { return m_out; }
    QString err() const { return QString::fromLocal8Bit(m_err); }

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

inline QString url(int port)
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(port);
}

// ffprobe's "key=value" lines; a key seen several times keeps every value.
inline std::vector<std::string> values(const QByteArray& out, const std::string& key)
{
    std::vector<std::string> found;
    for (const QByteArray& line : out.split('\n')) {
        const std::string l = line.trimmed().toStdString();
        if (l.rfind(key + "=", 0) == 0)
            found.push_back(l.substr(key.size() + 1));
    }
    return found;
}

// ffmpeg's first decoded pictures of a stream as raw BGRX.
inline QStringList decodeArgs(const QString& input, int frames)
{
    return {"-nostdin", "-v", "error", "-analyzeduration", "1000000", "-i", input, "-frames:v", QString::number(frames),
            "-f", "rawvideo", "-pix_fmt", "bgr0", "-"};
}

// A TCP connection of the test's own to the sender, 127.0.0.1:port; receiveBuffer > 0 makes
// its receive buffer that small (before connecting).
int connectTo(int port, int receiveBuffer = 0);
// Reads what arrives on fd until the end of the stream, appended to data;
// true when the end came within timeout, false when nothing came for quiet.
bool readToEnd(int fd, std::string& data, std::chrono::milliseconds timeout, std::chrono::milliseconds quiet);
// Waits up to timeout for bytes on fd and appends what is there; false at
// the end of the stream or when nothing came.
bool readSome(int fd, std::string& data, std::chrono::milliseconds timeout);

// The first value of a key in ffprobe's "key=value" lines (a stream is
// shown under its program too); empty when there is none.
inline std::string value(const QByteArray& out, const std::string& key)
{
    const std::vector<std::string> all = values(out, key);
    return all.empty() ? std::string() : all.front();
}

}  // namespace streamtest
