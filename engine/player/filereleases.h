// File players whose final release runs on their own worker thread. The
// engine's shutdown waits for them, so that no worker is still closing its
// source while the process ends.
#pragma once

namespace pellumar {

// A file player handed its final release to its worker.
void fileReleaseStarted();
// That worker has destroyed its player and ends.
void fileReleaseEnded();
// Waits until no final release is in progress, at most timeoutMs; false on time-out.
bool waitForFileReleases(int timeoutMs);

} // namespace pellumar
