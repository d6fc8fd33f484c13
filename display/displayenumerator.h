#pragma once
// The computer's displays as the display manager sees them: where each lies on
// the virtual desktop, which one is primary, and each display's identity read
// from its EDID block. The displays come from the platform's display source
// (XRandR, or the toolkit's screen list without it); the EDID from the display
// server when it publishes one, else from the kernel's connector files. An
// EDID that is short, damaged or carries another model's identifier leaves the
// display without name and EDID.
//
// All operations run on the main thread. The two lists with EDID keep
// process-wide copies that are reused while the number of displays stays the
// same; they are not locked.

#include "core/pointrect.h"
#include "platform/displaysource.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One detected display.
struct SystemDisplayInfo
{
    QString deviceName;   // the output's name as the display server reports it, e.g. "HDMI-1"
    QString name;         // three characters from the EDID; empty when no EDID was found
    QString edid;         // EDID bytes 0-127 as 256 upper-case hex digits; empty when none was found
    // Rectangles as the desktop gives them: right and bottom lie just outside.
    IntRect monitorRect;  // the display's area on the virtual desktop
    IntRect workRect;     // the display's work area (without panels)
    bool primary = false; // set only by the lists that include the primary display

    friend bool operator==(const SystemDisplayInfo&, const SystemDisplayInfo&) = default;
};

class VDisplayEnumerator
{
public:
    // drmRoot: the kernel's connector folder the EDID is read from when the
    // display server publishes none.
    explicit VDisplayEnumerator(QString drmRoot = QString::fromLatin1(OstPlatform::kDefaultDrmRoot));

    // The number of displays on the whole virtual desktop.
    int countSystemDisplays();
    // Every display, primary first, without name or EDID; never cached.
    QList<SystemDisplayInfo> listSystemDisplays();
    // Every display, primary first, with name and EDID; cached while the count holds.
    QList<SystemDisplayInfo> listSystemDisplaysWithEdid();
    // Every display except the primary, with name and EDID; cached separately.
    QList<SystemDisplayInfo> listSecondaryDisplaysWithEdid();

    // The identity parts of an EDID block.

    // The seven-character identifier: three manufacturer letters from bytes 8-9
    // and the product code as four upper-case hex digits (byte 11, then byte 10).
    // Empty when the block is shorter than 12 bytes.
    static QString edidIdentifier(const QByteArray& edid);
    // Whether the block is a sound EDID base block: at least 128 bytes, the fixed
    // header, bytes 0-127 summing to 0 modulo 256, and every display descriptor
    // (one without pixel clock) with its reserved third byte zero.
    static bool isValidEdid(const QByteArray& edid);
    // The display's name from bytes 113-115; a zero (or any other non-printing) byte ends it.
    // Empty for a block that is not valid.
    static QString edidName(const QByteArray& edid);
    // Bytes 0-127 as 256 upper-case hex digits; empty for a block that is not valid.
    static QString edidText(const QByteArray& edid);

    // Forgets both cached lists (tests that swap the display source use it).
    static void resetCaches();

private:
    QList<SystemDisplayInfo> build(bool withEdid, bool withPrimary) const;

    QString m_drmRoot;
};
