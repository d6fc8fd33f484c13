// The device library's public face: the records that cross the command
// interface, the command interface R6Func, the host's callback interface
// IUpdateAction and the exported CreateR6Func.
#pragma once

#include <cstdint>
#include <vector>

#if defined(CORVEXA_BUILD)
#define CORVEXA_API __attribute__((visibility("default")))
#else
#define CORVEXA_API
#endif

// Processor topology: 5 input and 5 output cards of 4 ports each.
constexpr int R6CardCount = 5;
constexpr int R6PortsPerCard = 4;
constexpr int R6AreaCount = 30;
constexpr int R6HardwareRecordCount = 12;
constexpr int R6HardwareValueCount = 17;

// One output port of an output card.
struct R6OutputPort {
    std::int32_t enable = 1;
    std::int32_t pixelClock = 0;  // kHz
    std::int32_t activeWidth = 1920;
    std::int32_t activeHeight = 1080;
    std::int32_t hFrontPorch = 0, hSync = 0, hBackPorch = 0;
    std::int32_t vFrontPorch = 0, vSync = 0, vBackPorch = 0;
    std::int32_t validWidth = 1920;
    std::int32_t validHeight = 1080;
    std::int32_t left = 0, top = 0, right = 1920, bottom = 1080;  // place on the processor canvas
    std::int32_t brightness[3] = {128, 128, 128};                 // red, green, blue
    std::int32_t contrast[3] = {128, 128, 128};
    bool operator==(const R6OutputPort&) const = default;
};

// One input port of an input card.
struct R6InputPort {
    std::int32_t mode = 0;
    std::int32_t activeWidth = 1920;
    std::int32_t activeHeight = 1080;
    std::int32_t backupEnable = 0, backupCard = 0, backupPort = 0;
    std::int32_t brightness[3] = {128, 128, 128};
    std::int32_t contrast[3] = {128, 128, 128};
    bool operator==(const R6InputPort&) const = default;
};

// One window of a window group: where a source port is shown on the canvas.
struct R6Window {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t sourceCard = 0;
    std::int32_t sourcePort = 0;
    std::int32_t layer = 0;  // 0 is the lowest
    std::int32_t sourceArea[4] = {0, 0, 0, 0};
    bool flag = false;
    std::uint8_t tag = 255;
    bool operator==(const R6Window&) const = default;
};

// One area record of an area group.
struct R6Area {
    bool enabled = false;
    std::int32_t left = 0, top = 0, right = 1920, bottom = 1080;
    std::int32_t values[5] = {0, 0, 0, 0, 0};
    bool operator==(const R6Area&) const = default;
};

// Records 0-4: input cards, 5-9: output cards, 10 and 11: further units.
// A first value of 255 means no card is fitted.
struct R6HardwareInfo {
    std::int32_t records[R6HardwareRecordCount][R6HardwareValueCount] = {};
    bool operator==(const R6HardwareInfo&) const = default;
};

struct R6InputSignal {
    std::int32_t status = 1;  // the port's active flag
    std::int32_t width = 1920;
    std::int32_t height = 1080;
    std::int32_t refreshRate = 60;
    bool operator==(const R6InputSignal&) const = default;
};

struct R6InputInfo {
    R6InputSignal ports[R6CardCount][R6PortsPerCard];
    bool operator==(const R6InputInfo&) const = default;
};

struct R6ExtendedStatus {
    std::int32_t a[5][8] = {};
    std::int32_t b[5][8] = {};
    std::int32_t c[36] = {};
    bool operator==(const R6ExtendedStatus&) const = default;
};

struct R6SwitchEffect {
    std::int32_t mode = 0;
    std::int32_t length = 36;  // frames at 60 per second
    bool operator==(const R6SwitchEffect&) const = default;
};

// Callbacks of the library. All but UpdateUploadState run on the library's
// poll thread, in the order of the events they report, without the library's
// lock held: R6Func may be called from inside, from any thread.
class IUpdateAction {
public:
    virtual void UpdateConnectState(bool connected) = 0;
    virtual void UpdateDeviceData(bool ok) = 0;
    virtual void UpdateHardwareInfo() = 0;
    virtual void UpdateDeviceConfig() = 0;
    virtual void UpdateInputInfo() = 0;
    virtual void UpdateSwitchEffect() = 0;
    virtual void UpdateSwitchDone(bool done) = 0;
    virtual void UpdateExtendedStatus() = 0;
    virtual void UpdatePlayState(int playState) = 0;
    virtual void UpdateByteSetting(int value) = 0;
    virtual void UpdateUploadState(bool accepted) = 0;
    virtual void UpdateUploadProgress(int progress, int partCount) = 0;

protected:
    ~IUpdateAction() = default;
};

// The command interface. Card numbers 0-4, port numbers 0-3, window groups
// 0 (output) and 1 (pre-edit); callers keep them in range.
class R6Func {
public:
    virtual void OpenSerial(int portNumber, int baudIndex) = 0;
    virtual void OpenNetwork(const int deviceAddress[4], const int localAddress[4], int devicePort) = 0;
    virtual void Disconnect() = 0;
    virtual void SetCallback(IUpdateAction* callback) = 0;
    virtual void RequestAll() = 0;
    virtual int GetState() = 0;
    virtual void QueryStatus5() = 0;
    virtual void GetDeviceInfo(R6HardwareInfo& info) = 0;
    virtual void QueryStatus2() = 0;
    virtual void SetValue2(int blockFlags) = 0;
    virtual void GetDeviceByte(int& value) = 0;
    virtual void SetDeviceByte(int value) = 0;
    virtual void GetOutputPort(R6OutputPort& record, int card, int port) = 0;
    virtual void SetOutputPort(int card, int port, const R6OutputPort& record) = 0;
    virtual void SetOutputPortRaw(int card, int port, const R6OutputPort& record) = 0;
    virtual void GetInputPort(R6InputPort& record, int card, int port) = 0;
    virtual void SetInputPort(int card, int port, const R6InputPort& record) = 0;
    virtual int GetWindowCount(int group) = 0;
    virtual void GetWindows(std::vector<R6Window>& group0, std::vector<R6Window>& group1) = 0;
    virtual bool AddWindow(int group, const R6Window& window) = 0;
    virtual bool ReplaceWindow(int group, const R6Window& window) = 0;
    virtual void MoveWindowLayer(int group, int fromLayer, int toLayer) = 0;
    virtual void RemoveWindow(int group, int layer) = 0;
    virtual void ClearWindows(int group) = 0;
    virtual void GetArea(R6Area& record, int group, int index) = 0;
    virtual void SetArea(int group, int index, const R6Area& record) = 0;
    virtual void QueryStatus3() = 0;
    virtual void GetSwitchEffect(R6SwitchEffect& effect) = 0;
    virtual void SetState3(const R6SwitchEffect& effect) = 0;
    virtual void SetPair(int value, int duration) = 0;
    virtual void SetState4() = 0;
    virtual void SetState2() = 0;
    virtual void QueryStatus7() = 0;
    virtual void GetExtendedStatus(R6ExtendedStatus& status) = 0;
    virtual void QueryHeartbeat() = 0;
    virtual void GetInputInfo(R6InputInfo& info) = 0;
    virtual void QueryStatus9() = 0;
    virtual void SetState9() = 0;
    virtual void SetState9b() = 0;
    virtual void QueryStatus8() = 0;
    virtual void SetValue8(int value) = 0;
    virtual void SendFile(int pathLength, const char* pathBytes) = 0;
    // Received frames rejected as malformed since the object was built.
    virtual int GetBadFrameCount() = 0;
    // Stops the library's threads and closes the link.
    virtual ~R6Func() = default;
};

// The only export: builds a new, independent command object (null when it
// cannot be allocated).
extern "C" CORVEXA_API R6Func* CreateR6Func();
