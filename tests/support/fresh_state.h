// Every test starts from the state a freshly started program is in: the game's record and run-time
// values, the windows and menus, the random generator, the speaker, the music, the keyboard's demo,
// the clock and the platform. The test programs' main remembers the globals' start values before
// the first test and puts them back before every test, so no test sees what the one before it left
// (the tests also run shuffled).
#pragma once

// Takes a copy of every global's program-start value; called once, before any test runs.
void remember_program_start_state();
// Closes the platform if a test left it open, returns to the real clock and the start directory,
// and puts every global back to its program-start value.
void reset_program_state();
