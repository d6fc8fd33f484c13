#pragma once
// The program's version text and the stamp shared by the entry function and
// the functions that build the application object and the main window.

// Shown in the status bar and written into every crash-dump file name.
inline constexpr const char kProgramVersion[] = "2.2.0.12412";
// Product and edition as one word, the first part of a crash-dump file name.
inline constexpr const char kDumpProductWord[] = "OstrevaneM7";
// Compatibility stamp between the entry function and CreateOstApp / CreateOstrevane.
inline constexpr int kOstLibraryVersion = 0x00020200;
