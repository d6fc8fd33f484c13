#pragma once
// How long the tablet tests wait for a reply, a push or a state (ms).

namespace tablettest {
inline constexpr int kWaitMs = 30000;
}
