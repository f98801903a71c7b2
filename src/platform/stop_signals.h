// Stopping the program from outside. SIGINT and SIGTERM become the same close request as closing
// the window: the game leaves through the recovery point at its next key read, tick wait, sound
// wait or paced presentation, and the program ends with status 0. A save in progress finishes
// first, since the game looks for close requests only where it waits.
//
// The two signals are blocked in every thread and taken by one thread of ours with sigwait, which
// pushes the close request as an SDL event; that also wakes a key wait at once. Nothing runs
// inside a signal handler. A signal that comes before the platform has started (or after it has
// stopped) is remembered and pushed when the platform opens.
#pragma once

// Blocks the signals and starts the thread that takes them. Call first thing in main, before any
// other thread exists (threads inherit the blocked set). Without it the signals keep their default
// action (tests).
void install_stop_signals();
// True once a stop signal has come.
bool stop_signal_received();
// The platform tells when SDL's event queue exists (between platform_start and platform_shutdown).
void stop_signals_platform_open(bool open);
