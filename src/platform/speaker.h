// PC speaker and timer model, and the audio output that plays them.
#pragma once

#include "platform/types.h"

// Resets the ring and speaker state (read position, fill count, sample time, filter, sections).
void reset_speaker_state();
// Runs the simulated timer interrupts (channel 0) that are due.
void run_timer_callbacks();
// Removes the simulated timer interrupt handler.
void remove_timer_callback();
