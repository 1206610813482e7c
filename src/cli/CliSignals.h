// Ctrl+C (SIGINT) and SIGTERM during a long command: the handler only asks the run to stop,
// and the run ends at its next look at the request with nothing half-written. A second Ctrl+C
// ends the program at once, as if no handler were installed.
#pragma once

namespace lmd::cli {

// Installs the handlers; a signal the program was started with ignored stays ignored (a
// command started in the background by a shell, or under nohup).
void InstallCancelHandlers();

// The first of the two signals that arrived, 0 while none has.
int CancelSignal();
// The exit status of a command a signal stopped: 128 + the signal's number, as the shell
// shows a program the signal ended (130 for Ctrl+C).
int CancelledExitStatus();
// A descriptor that becomes readable when a signal arrives, for a program that sleeps in
// poll(); -1 before InstallCancelHandlers. Reading it empties it.
int CancelWakeFd();

} // namespace lmd::cli
