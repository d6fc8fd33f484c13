#pragma once
// The reasons sent with the tablet link's disconnect message and carried by
// bus message 1013.

enum class WebSocketDisconnectCode : int {
    // The operator disconnected the tablet, or the project is closing.
    Disconnected = 1,
    // The program is shutting down.
    ProgramClosing = 2,
    // Another tablet took over.
    Replaced = 3,
};
