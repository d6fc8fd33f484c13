#pragma once
// Whether the test's own nested X server came up (see main.cpp).
namespace NestedX {
extern bool running;
}
