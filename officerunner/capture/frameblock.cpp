/*
 * Puts frames into a shared-memory segment that another process reads. The open step checks the
 * size, creates or joins the segment and only then sets the width and height; a width above 0 is
 * what the writers and systemId take as open. Both writers work under the segment's lock, pixels
 * first, then the slide number and the taken flag. Releasing zeroes the size, so a new open is
 * needed before the next write.
 */
#include "officerunner/capture/frameblock.h"

#include "officerunner/converters/conversionreport.h"
#include "officerunner/protocol/officeframeblock.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

namespace {

using OfficeConversion::text;

// The joined segment holds the whole block.
bool holds(const QSharedMemory& memory, qsizetype bytes)
{
    return memory.data() && memory.size() >= bytes;
}

}  // namespace

VFrameBlock::VFrameBlock(const QString& key) : m_memory(key) {}

VFrameBlock::~VFrameBlock()
{
    release();
}

bool VFrameBlock::open(int width, int height, QString* reason)
{
    // Dropping the old segment first means a failed open leaves the block closed, with width and
    // height 0.
    release();
    if (!OfficeFrameBlock::validSize(width, height)) {
        *reason = text("截图尺寸无效:%1x%2").arg(width).arg(height);
        return false;
    }
    if (m_memory.key().isEmpty()) {
        *reason = text("截图的key为空");
        return false;
    }
    const qsizetype bytes = OfficeFrameBlock::blockBytes(width, height);
    bool ready = m_memory.create(int(bytes), QSharedMemory::ReadWrite);
    if (!ready && m_memory.error() == QSharedMemory::AlreadyExists && m_memory.attach(QSharedMemory::ReadWrite)) {
        ready = holds(m_memory, bytes);
        if (!ready) {
            // A segment left by an earlier run goes with its last user (this
            // one, when nobody else holds it); then a block of the right size
            // can be made.
            m_memory.detach();
            ready = m_memory.create(int(bytes), QSharedMemory::ReadWrite);
            if (!ready && m_memory.error() == QSharedMemory::AlreadyExists &&
                m_memory.attach(QSharedMemory::ReadWrite)) {
                // Measured again because another process may have made this segment between the
                // detach and the create.
                ready = holds(m_memory, bytes);
                if (!ready) {
                    *reason = text("共享内存大小不符:%1").arg(m_memory.size());
                    m_memory.detach();
                    return false;
                }
            }
        }
    }
    // Also catches a create that failed for another reason and an attach that failed, where
    // nothing is mapped.
    if (!ready || !holds(m_memory, bytes)) {
        *reason = text("无法创建共享内存:%1").arg(m_memory.errorString());
        if (m_memory.isAttached())
            m_memory.detach();
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

bool VFrameBlock::write(const QImage& frame, qint32 slide)
{
    if (!isOpen() || frame.size() != QSize(m_width, m_height))
        return false;
    const QImage pixels = frame.format() == QImage::Format_RGB32 || frame.format() == QImage::Format_ARGB32
                              ? frame
                              : frame.convertToFormat(QImage::Format_RGB32);
    if (!m_memory.lock())
        return false;
    char* block = static_cast<char*>(m_memory.data());
    const qsizetype row = qsizetype(m_width) * 4;
    for (int y = 0; y < m_height; ++y)
        std::memcpy(block + row * y, pixels.constScanLine(y), size_t(row));
    OfficeFrameBlock::writeSlide(block, m_width, m_height, slide);
    block[OfficeFrameBlock::takenOffset(m_width, m_height)] = 0;
    m_memory.unlock();
    return true;
}

bool VFrameBlock::writeWith(const std::function<bool(char*)>& fill, qint32 slide)
{
    if (!isOpen() || !fill || !m_memory.lock())
        return false;
    char* block = static_cast<char*>(m_memory.data());
    // fill runs with the lock held and gets no size, so it must not lock the segment itself and
    // must keep to width x height x 4 bytes. What it wrote before failing stays in the block.
    const bool filled = fill(block);
    if (filled) {
        OfficeFrameBlock::writeSlide(block, m_width, m_height, slide);
        block[OfficeFrameBlock::takenOffset(m_width, m_height)] = 0;
    }
    m_memory.unlock();
    return filled;
}

int VFrameBlock::systemId() const
{
    if (!isOpen())
        return -1;
    // The toolkit keys its System V segments by ftok of the native key's
    // file with the project id 'Q'.
    const key_t key = ::ftok(QFile::encodeName(m_memory.nativeKey()).constData(), 'Q');
    if (key == key_t(-1))
        return -1;
    // Size 0 without IPC_CREAT only looks the segment up and never makes one.
    const int id = ::shmget(key, 0, 0600);
    if (id < 0)
        return -1;
    // The segment found must be the one attached: as large as the block.
    shmid_ds facts{};
    if (::shmctl(id, IPC_STAT, &facts) != 0 ||
        qsizetype(facts.shm_segsz) < OfficeFrameBlock::blockBytes(m_width, m_height))
        return -1;
    return id;
}

void VFrameBlock::release()
{
    // The test lets this run on a block that was never opened or is already released, as open and
    // the destructor do.
    if (m_memory.isAttached())
        m_memory.detach();
    m_width = 0;
    m_height = 0;
}
