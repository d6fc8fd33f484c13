// Operating-system names of the engine's threads. The system keeps at most 15
// characters; longer engine names are shortened through the one table in
// threadname.cpp, and names missing from the table are cut at 15 characters.
#pragma once

#include <string>
#include <string_view>

namespace pellumar {

inline constexpr std::size_t kMaxThreadNameLength = 15;

// The name the operating system gets for an engine thread name.
std::string osThreadName(std::string_view name);

// Names the calling thread (an empty name leaves the thread's name as it is).
void setCurrentThreadName(std::string_view name);

// The calling thread's operating-system name.
std::string currentThreadName();

// The calling thread's operating-system thread id.
unsigned currentThreadId();

} // namespace pellumar
