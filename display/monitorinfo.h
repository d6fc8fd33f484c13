#pragma once
// The attribute records of the display model: a display port or screen
// (st_MonitorInfoStru), a screen of the video processor (st_R6MonitorInfoStru),
// and the processor's cards and ports. Only st_MonitorInfoStru is written into
// the project (as the attributes of one pack node); the processor records are
// built from the device and live in memory only.

#include "core/datapack.h"
#include "core/pointrect.h"

#include <QList>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

// One display port (an output of the graphics card) or one screen.
struct st_MonitorInfoStru
{
    st_MonitorInfoStru() = default;
    st_MonitorInfoStru(const st_MonitorInfoStru&) = default;
    st_MonitorInfoStru& operator=(const st_MonitorInfoStru&) = default;
    virtual ~st_MonitorInfoStru() = default;

    // Writes the saved keys as attributes of node, in the order "guid",
    // "virtualID", "name", "width", "height", "bNameHidden", "bClosed", "angle",
    // "position", "posInSrceenMangeDlg", "originalrect", "iBindPort", "edid".
    // A key the node holds already is overwritten in place. isLocal and locked
    // are not written.
    virtual void save(VDataPack node) const;
    // Reads the keys back. A missing key reads as 0, false, empty text, an
    // all-zero placement or a null rectangle; a missing "guid" or "virtualID"
    // gets a new guid.
    virtual void load(const VDataPack& node);

    QString guid;
    QString virtualID;
    float width = 1920;
    float height = 1080;
    float angle = 0;
    bool isLocal = false;      // made from a display detected on this computer
    bool bNameHidden = true;
    bool locked = false;       // the item's rect is locked against moving; not saved
    bool bClosed = false;
    int32_t iBindPort = -1;    // index of the shown-on display (primary = 0); -1 none
    PointRect posInSrceenMangeDlg;  // placement in the display mapping editor
    PointRect position;             // placement on the canvas (processor: output layout)
    QRect originalrect;             // the display (or processor port) the item stands for
    QString name;
    QString edid;                   // EDID as upper-case hex text
};

// The text form of a rectangle in the project: "x,y,width,height".
QString rectToText(const QRect& rect);
// Four or more comma-separated parts give (x, y, width, height) from the first
// four; fewer give the null rectangle.
QRect rectFromText(const QString& text);

// A screen of the video processor: the screen record plus the output port it
// is shown on.
struct st_R6MonitorInfoStru : public st_MonitorInfoStru
{
    st_R6MonitorInfoStru() = default;
    // The screen fields of base, processor fields 0.
    explicit st_R6MonitorInfoStru(const st_MonitorInfoStru& base) : st_MonitorInfoStru(base) {}

    // The screen keys, then "cardType", "cardID" and "portID".
    void save(VDataPack node) const override;

    int32_t cardType = 0;  // 1 = output card
    int32_t cardID = 0;    // slot 0-4
    int32_t portID = 0;    // port 0-3
};

// One port of a processor card.
struct st_R6Port
{
    st_R6Port() = default;
    st_R6Port(const st_R6Port&) = default;
    st_R6Port& operator=(const st_R6Port&) = default;
    virtual ~st_R6Port() = default;

    int32_t iCard = 0;
    int32_t iPort = 0;
    int32_t iActive = 0;  // non-zero: a signal or device is reported on the port
    int32_t iWidth = 0;
    int32_t iHeight = 0;
    QString sName;
    QString sDisplayName;
};

// The settings of an input port. The twelve ints from m_input_mode to
// m_nBContrast are one block exchanged with the device library as a whole.
struct st_R6InputPortInfo : public st_R6Port
{
    int32_t m_input_mode = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_nHotBackupEn = 0;
    int32_t m_nHotBackupCardID = 0;
    int32_t m_nHotBackupPortID = 0;
    int32_t m_nRBrightness = 0;
    int32_t m_nGBrightness = 0;
    int32_t m_nBBrightness = 0;
    int32_t m_nRContrast = 0;
    int32_t m_nGContrast = 0;
    int32_t m_nBContrast = 0;
    int32_t m_connect_mode = 0;  // 0 normal, 1 N2 connection
    int32_t portType = 1;
    int32_t m_screen = -1;
    bool m_enableEdid = false;
    int32_t m_customizeWidth = 0;
    int32_t m_customizeHeight = 0;

    // The block of twelve ints, in device order.
    int32_t* deviceBlock() { return &m_input_mode; }
    static constexpr int kDeviceBlockBytes = 12 * 4;
};

// The settings of an output port. The fields from m_nPortEnable to m_nBContrast
// (an int, 36 bytes of the device library's own, twelve ints) are one block of
// 88 bytes exchanged with the device library as a whole.
struct st_R6OutputPortInfo : public st_R6Port
{
    int32_t m_nPortEnable = 0;
    unsigned char m_libraryData[36] = {};  // handed back to the library unchanged
    int32_t m_iValidWidth = 0;
    int32_t m_iValidHeight = 0;
    int32_t m_iDisplayLeft = 0;
    int32_t m_iDisplayTop = 0;
    int32_t m_iDisplayRight = 0;   // exclusive
    int32_t m_iDisplayBottom = 0;  // exclusive
    int32_t m_nRBrightness = 0;
    int32_t m_nGBrightness = 0;
    int32_t m_nBBrightness = 0;
    int32_t m_nRContrast = 0;
    int32_t m_nGContrast = 0;
    int32_t m_nBContrast = 0;
    int32_t _outCardType = 0;
    bool m_bEnableOutput = true;
    bool bSetValidRect = false;
    bool bEnableBakup = false;
    int32_t screen = -1;

    unsigned char* deviceBlock() { return reinterpret_cast<unsigned char*>(&m_nPortEnable); }
    static constexpr int kDeviceBlockBytes = 88;
};

// One processor card with its ports in port-number order.
struct st_R6CardInfoStru
{
    int32_t iCardType = 0;  // 0 input card, 1 output card
    int32_t iCardID = 0;    // slot 0-4
    QList<std::shared_ptr<st_R6Port>> ports;
};
