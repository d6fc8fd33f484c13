#pragma once
// The runner's side of one frame block (officerunner/protocol/officeframeblock.h):
// the shared-memory segment named by the capture key that the presentation
// item reads. The size is checked before anything is allocated, and again
// after attaching: a segment of that key that is already there is written
// only when it holds the whole block, never past its end.

#include <QImage>
#include <QSharedMemory>
#include <QString>

#include <functional>

class VFrameBlock
{
public:
    explicit VFrameBlock(const QString& key);
    ~VFrameBlock();
    VFrameBlock(const VFrameBlock&) = delete;
    VFrameBlock& operator=(const VFrameBlock&) = delete;

    // Creates the segment for frames of width x height, or joins the one of
    // that key. A joined segment that is too small and used by nobody else is
    // replaced; one that another process holds is refused. False with the
    // reason when there is no usable block.
    bool open(int width, int height, QString* reason);
    bool isOpen() const { return m_width > 0; }

    // Writes one frame (exactly width x height, any format; converted to
    // 32-bit pixels when needed), the slide number and the taken flag 0,
    // under the segment's lock.
    bool write(const QImage& frame, qint32 slide);
    // Under the segment's lock: fill writes the frame's pixels (width x
    // height x 4 bytes at the block's start, given to it), then the slide
    // number and the taken flag 0 follow. Nothing of the slide number and
    // flag is written when fill fails; false then.
    bool writeWith(const std::function<bool(char* pixels)>& fill, qint32 slide);
    // The segment's System V id, for a writer that fills it itself (the X
    // server through MIT-SHM); -1 when it is not open or cannot be told.
    int systemId() const;

    // Detaches; the segment goes away with its last user.
    void release();

private:
    QSharedMemory m_memory;
    int m_width = 0;
    int m_height = 0;
};
