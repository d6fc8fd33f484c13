#pragma once
// The crash handler. A fatal signal (segmentation fault, bus error, illegal
// instruction, arithmetic fault, abort) writes a dump file into the dump
// folder, named "OstrevaneM7_<version>_<yyyyMMddhhmmss>.dmp" after the local
// time of the crash, and the process ends with the signal's own default
// action.
//
// Dump levels (the "DumpLevel" setting): 1 writes the normal dump (fault
// record, registers, the faulting thread's stack, the memory map); 2 writes
// the same dump, prints "Ostrevane Crashed!" and lets the system write a full
// core file as well; any other level installs no dump handler.
//
// The signal handler does only async-signal-safe work: everything it needs
// (folder, name parts, local-time offset) is prepared when the handlers are
// installed; it formats the name by hand and writes with open/write/close.
// It runs at most once per process: a second fault while it runs, or in
// another thread, meets the default action and ends the process.

#include <QString>

#include <ctime>

// Installs the handlers for the level; replaces handlers installed earlier.
// Also installs the terminate handler (any level): the process ends with exit code 1.
void installCrashHandlers(int level);
// Restores the signal actions that were in place before installCrashHandlers.
void removeCrashHandlers();

// The dump file name for a broken-down local time, without folder:
// "OstrevaneM7_2.2.0.12412_20240305140709.dmp".
QString crashDumpFileName(const std::tm& localTime);

// Fixed bytes at the start of every dump file.
inline constexpr char kCrashDumpMagic[8] = {'O', 'S', 'T', 'D', 'U', 'M', 'P', '1'};
