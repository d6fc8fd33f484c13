#pragma once
// The input of one video production: what the video-production page fills
// from its controls before every start and the production dialog reads.

#include <QString>
#include <QtGlobal>

struct VEngineObject;
class VRenderRectBase;

struct VideoProduceParams
{
    // The file to write: the storage folder, the name, ".mp4" or ".jpg".
    QString outputPath;
    // Output frame size, "width*height" in pixels.
    QString size;
    // Length of the video, in milliseconds.
    qint64 duration = 0;
    // The engine's encode type: 1 offline (unpaced, from time 0), 0 real time.
    qint32 encodeType = 0;
    qint32 videoKbps = 0;
    double frameRate = 0;
    qint32 audioKbps = 0;
    qint32 sampleRate = 0;
    // 1: one picture (.jpg); 0: a video (.mp4).
    qint32 picture = 0;
    // The engine media of the file item whose sound is recorded; null for none.
    VEngineObject* audioSource = nullptr;
    // The record-region rect of the program editor: its destination
    // quadrilateral is the recorded region of the canvas.
    VRenderRectBase* regionRect = nullptr;

    // The two parts of size; false unless it is two positive decimal numbers.
    bool frameSize(int& width, int& height) const;
};
