#pragma once
// The TCP side of a sender: a listening port and the receivers connected to
// it. Every receiver gets its own MPEG-TS muxer, started at a key frame, and
// its own backlog of bytes its socket has not taken yet. Sockets never block:
// a receiver whose backlog grows past its bound has fallen behind and is
// closed, so one slow receiver never holds up the sender or the others.
//
// A thread of the server accepts receivers, drops what they send and writes
// backlogs as their sockets drain; it sleeps in poll() otherwise.

#include "netvideo/tsmuxer.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace netvideo {

class StreamServer
{
public:
    // Receivers served at once; more are closed as they connect.
    static constexpr int kMaxReceivers = 16;
    // A receiver is closed when this many bytes wait for it.
    static constexpr std::size_t kMaxBacklogBytes = 64u << 20;

    ~StreamServer();
    StreamServer(const StreamServer&) = delete;
    StreamServer& operator=(const StreamServer&) = delete;

    // Listens on the first free port of firstPort .. firstPort + tries - 1
    // (IPv4, every interface); null with the reason in error when all are taken.
    static std::unique_ptr<StreamServer> listen(int firstPort, int tries, std::string& error);

    int port() const { return m_port; }

    // The stream receivers are muxed from, set once before the first send;
    // maxBacklogPackets packets waiting for a receiver close it.
    void setStream(const AVCodecContext* stream, std::size_t maxBacklogPackets);
    // True once after a receiver joined: the next picture should be a key frame.
    bool takeKeyFrameRequest();
    // Muxes the packet for every receiver and writes what their sockets take now.
    void send(const AVPacket* packet);

    // Receivers connected now.
    int receivers() const;

private:
    struct Receiver
    {
        std::uint64_t id = 0;
        int fd = -1;
        std::unique_ptr<TsMuxer> muxer;  // made at the receiver's first key frame
        std::vector<std::uint8_t> muxed; // what the muxer wrote for the packet at hand
        std::deque<std::vector<std::uint8_t>> backlog;
        std::size_t sentOfFront = 0;
        std::size_t backlogBytes = 0;
    };

    StreamServer() = default;
    void run();
    void acceptAll();
    // Writes what the socket takes; false when the receiver is gone.
    bool flush(Receiver& r);
    // Closes the receiver's socket and forgets it; the next receiver.
    std::list<Receiver>::iterator drop(std::list<Receiver>::iterator it);
    void wake();
    void finalFlush();

    int m_listenFd = -1;
    int m_wakeFd = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};

    mutable std::mutex m_mutex;
    std::list<Receiver> m_receivers;
    std::uint64_t m_nextId = 1;
    const AVCodecContext* m_stream = nullptr;
    std::size_t m_maxBacklogPackets = 0;
    bool m_keyFrameRequested = false;
};

}  // namespace netvideo
