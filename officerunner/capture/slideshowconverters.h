#pragma once
// The runner's converters for live slide shows (open kinds 3 and 4), built on
// VSlideCapture:
//   VPptCaptureConverter       kind 3: one capture, the runner ends on close.
//   VPptCaptureConverterWin7   kind 4: the shared capture runner; one capture
//                              per capture key, added by every further open
//                              of kind 4 (addDocument), commands and closes
//                              routed by the message's key, the last close
//                              ends the runner. A show that fails to start
//                              (the first one too) replies under its key and
//                              stays until its close, so that the runner
//                              ends only on a close the server sent.
// Both copy each shown capture's show into its frame block from one 30 ms
// tick on the main thread. When the runner ends, their finish step (on the
// worker thread) ends the shows their captures started (the office suite,
// its bridge and the X server of each, by pid) and releases every block.

#include "officerunner/capture/slidecapture.h"
#include "officerunner/runner/officeconverterbase.h"

#include <QMap>
#include <QMutex>

#include <memory>

class QTimer;

class VSlideShowConverterBase : public VOfficeConverterBase
{
    Q_OBJECT

public:
    // How often shown captures are given the chance to write a new frame.
    static constexpr int CaptureIntervalMs = 30;

    VSlideShowConverterBase(const QString& path, const QString& argument, QObject* parent);
    // Stops the tick and releases every capture still held.
    ~VSlideShowConverterBase() override;

    // 2, 3, 4 on the worker thread move the capture's show; 6 and 7 on the
    // main thread show and hide it. A key without a capture changes nothing.
    void command(int type, QString key, QVariant value) override;

    // Any thread: the capture of a key; null when there is none.
    std::shared_ptr<VSlideCapture> capture(const QString& key) const;
    QList<std::shared_ptr<VSlideCapture>> allCaptures() const;

protected:
    // The capture a message's key names.
    virtual std::shared_ptr<VSlideCapture> captureFor(const QString& key) const;
    // Main thread: holds the capture under its key; a capture held under that
    // key before is closed (its block released) and handed back.
    std::shared_ptr<VSlideCapture> putCapture(const std::shared_ptr<VSlideCapture>& capture);
    // Main thread: lets go of the capture of key, closed; null when none.
    std::shared_ptr<VSlideCapture> takeCapture(const QString& key);
    bool hasCaptures() const;

private:
    void updateTick();
    void tick();

    QTimer* m_captureTimer = nullptr;
    mutable QMutex m_capturesLock;
    QMap<QString, std::shared_ptr<VSlideCapture>> m_captures;
};

class VPptCaptureConverter : public VSlideShowConverterBase
{
    Q_OBJECT

public:
    VPptCaptureConverter(const VOfficeOpenRequest& request, QObject* parent);
    bool convert() override;

protected:
    // The one capture, whatever the key (the server sends none for kind 3).
    std::shared_ptr<VSlideCapture> captureFor(const QString& key) const override;
};

class VPptCaptureConverterWin7 : public VSlideShowConverterBase
{
    Q_OBJECT

public:
    VPptCaptureConverterWin7(const VOfficeOpenRequest& request, QObject* parent);
    // Worker thread: starts the first capture's show.
    bool convert() override;
    // Main thread: a further open of kind 4 ("key,width,height"); the show
    // starts on the worker thread after the work queued before it and
    // replies for itself, under its key. False when the office suite is
    // missing (replied at once, under the key).
    Q_INVOKABLE bool addDocument(const QString& path, const QString& argument);
    // Main thread: ends the capture of key; the runner ends when none is left.
    void close(QString key) override;
};

// Registers the two live slide-show converters under open kinds 3 and 4 (the
// runner's start-up, officerunner/runner/converterinstall.h).
void registerSlideShowConverters();
