// PC speaker and timer model, and the audio output that plays them.
//
// The DOS game switched the speaker on and off, reprogrammed timer channel 2 for tones and timed
// everything with calibrated busy-wait loops. Here the speaker is a pair of gate bits over a model
// of channel 2 (1193182 Hz input clock, 16-bit divisor), the busy-wait loops are durations taken
// from the sound cycles setting, and the result is 48000 Hz mono audio: inside a sound section the
// delays generate samples into a ring ahead of time; outside sections the audio thread renders the
// live speaker state (the title music). Timer channel 0 calls the game's timer interrupt handler at
// its programmed rate whenever the main thread services the platform.
//
// Threads: the speaker, phase, ring and section fields are shared with SDL's audio thread under
// audio_mutex; the filter state belongs to the audio thread; the timer fields to the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types.h"

inline constexpr u32 pit_clock_hz = 1193182;        // timer input clock
inline constexpr u32 audio_rate_hz = 48000;         // output sample rate
inline constexpr u32 audio_ring_samples = 384000;   // 8 seconds of sound generated ahead
inline constexpr u64 max_generate_ns = 8000000000;  // longest stretch generated in one go
inline constexpr s16 speaker_amplitude = 4096;
inline constexpr u32 silent_divisor_below = 50;   // tones above about 23.9 kHz are not heard
inline constexpr u32 audio_callback_chunk = 512;  // samples fetched and filtered per pass

// Speaker gate bits.
inline constexpr u8 gate_timer = 0x01;  // the timer drives the speaker
inline constexpr u8 gate_data = 0x02;   // speaker data

// --- Shared with the audio thread (guarded by audio_mutex) -------------------------------------
extern u8 speaker_gates;
extern u32 pit_divisor;  // 1-65536
extern u64 pit_phase;    // in 1/(1193182 x 48000) s, always below pit_divisor x 48000
extern s16 audio_ring[audio_ring_samples];
extern u64 ring_read_pos;
extern u64 ring_count;
extern u64 ring_frac;  // (ns x 48000) not yet turned into a whole sample, below 1000000000
extern s32 sound_depth;
// Main thread only: start of the outermost sound section and the sound generated in it.
extern u64 section_start_ns;
extern u64 section_elapsed_ns;

// The output filter: slew-rate limit, two one-pole low-pass stages, a leaky DC blocker.
struct audio_filter {
    s32 slew_level = 0;
    s32 lowpass1 = 0;
    s32 lowpass2 = 0;
    std::int64_t dc_offset = 0;  // 16.16 fixed point
};
// The device output's filter (audio thread only, reset at shutdown after the stream is gone).
extern audio_filter output_filter;

// Passes of the audio callback so far (for tests and measurements).
extern std::atomic<u64> audio_callback_passes;

// --- The device at rest ----------------------------------------------------------------------
// A still screen costs next to nothing only when the audio device stops asking for samples. The
// device is paused while the speaker holds a steady level (switched off, held on, or a tone above
// hearing), nothing waits in the ring, no section is open and the output filter has settled on
// that level at a fixed point that gives 0 or -1 (so the device would only play a steady 0, or
// 1/32768 below it, which nobody hears; paused, it plays 0); the next change
// that can make a sound resumes it. While it is paused the timer channel keeps counting: on
// resume the phase moves on by the samples the device would have taken, so the sound that follows
// is the same sample for sample as if the device had played on, and so is the filter's output.
//   audio_paused         the device is paused (guarded by audio_mutex)
//   paused_since_ns      the clock when it was paused (real device: the phase catches up from it)
//   audio_pause_count    pauses so far (tests and measurements)
//   output_filter_rest   set by the audio thread after each pass: the speaker level on which the
//                        filter has settled (its state stays and it gives 0 or -1), or -1
extern bool audio_paused;
extern u64 paused_since_ns;
extern std::atomic<u64> audio_pause_count;
extern std::atomic<s32> output_filter_rest;
// True when the filter, fed the speaker level `level` again and again, keeps its state and gives 0
// or -1.
bool filter_at_rest(const audio_filter& filter, s16 level);
// Pauses the device when everything is quiet as described above; true when it is paused now.
// Called by the waits for keys and ticks before they sleep. With the modelled device (virtual
// clock, offline rendering) the filter is not part of the condition: it models the raw speaker.
bool pause_audio_when_quiet();
// Resumes a paused device (catching the timer phase up); nothing when it plays. Every speaker
// change that can make a sound and every new section calls it.
void resume_audio();

// --- Speaker and timer channel 2 -----------------------------------------------------------------
void speaker_off();
// Programs the tone divisor (0 means 65536), switches the timer onto the speaker and reduces the
// phase into the new period.
void speaker_tone(u16 divisor);
// The same without touching the gates.
void set_pit_divisor(u16 divisor);
// Both gate bits set when flag is non-zero, both cleared otherwise.
void speaker_enable(u16 flag);
// Flips the speaker data bit; returns the value less 0x6DB8, rotated right by 3 (16-bit).
u16 speaker_toggle(u16 value);
void reset_speaker_phase();
// The level the speaker has right now (0, 4096 or -4096), without advancing the phase.
s16 speaker_level();

// --- The calibrated delays and sound sections ----------------------------------------------------
// One pass of the short or long busy-wait loop.
void loop_delay(bool short_delay);
// (value AND mask) OR base passes of the tone loop (0 meaning 65536); only inside a section.
void tone_delay(u16 value, u16 mask, u16 base);
// Inside a section: generates ns worth of samples into the ring, waiting while it is full.
// Outside a section: nothing at all, the game's busy-waits take no time when no sound is made.
void advance_sound_time(u64 ns);
// Opens a sound section (nestable). Does nothing without an audio device.
void begin_sound();
// Closes a section; the outermost one waits until its sound has been heard and never returns
// before the sound's nominal duration has passed since begin_sound.
void end_sound();
// How long the outermost end_sound sleeps before it looks again when a real device plays the
// sound: waiting_samples are the section's samples that the audio callback has not yet taken from
// the ring, nominal_left_ns the time until the section's nominal end. With the ring played out it
// is the time to the nominal end; otherwise the nominal end, or when that has passed at most
// section_end_poll_ns, so that the end is seen within 2 ms of the device taking the last samples
// however it pulls them. (With the modelled device the wait is the time the ring takes to play.)
inline constexpr u64 section_end_poll_ns = 2000000;
u64 section_end_wait_ns(u64 waiting_samples, u64 nominal_left_ns);
// Writes ns worth of speaker samples into the ring. False when ns exceeds 8 s or the ring lacks
// room (nothing is written then).
bool generate_samples(u64 ns);

// --- Timer channel 0 -----------------------------------------------------------------------------
using timer_handler = void (*)();
extern timer_handler timer_callback;
extern u16 timer_divisor;  // 0 means 65536
extern u64 timer_last_ns;
extern u64 timer_accum;  // clock ticks x 1000000000 not yet turned into interrupts

void install_timer_callback(timer_handler handler, u16 divisor);
void remove_timer_callback();
// Calls the handler once for every timer period that has passed since the last service.
void run_timer_callbacks();
// Nanoseconds until the handler is next due (0 when it is due now); u64 max without a handler.
u64 timer_ns_until_due();

// --- Audio output --------------------------------------------------------------------------------
// Takes count samples as the device plays them: from the ring while it holds any, silence while a
// section is being generated, otherwise the live speaker (advancing its phase). Takes the mutex.
void fetch_audio_samples(s16* samples, u32 count);
// Runs samples through the filter chain in place (integer arithmetic, no mutex).
void filter_audio_samples(audio_filter& filter, s16* samples, u32 count);
// Resets the ring and speaker state (read position, fill count, sample time, filter, sections).
void reset_speaker_state();

// Sleeps through the clock seam. With the real clock SDL's audio thread plays the ring meanwhile.
// With the virtual clock, or without an audio device, the device is modelled here: the samples it
// would have played in that time (48 per millisecond) are fetched as the audio callback fetches
// them, so sound sections take no real time in tests and offline rendering.
void audio_sleep_ns(u64 ns);

// Recording and replay of play sessions run the game on a virtual clock and model the device on
// every move of that clock (run_modelled_device, called by the clock's advance hook), so that the
// sound sections take the same time in the recording and in its replay. audio_model_off: the usual
// device. audio_model_silent: modelled, nothing heard (a replay at full speed). audio_model_heard:
// modelled, and what the model takes is queued for the real device, whose callback then stays idle.
inline constexpr u8 audio_model_off = 0;
inline constexpr u8 audio_model_silent = 1;
inline constexpr u8 audio_model_heard = 2;
extern std::atomic<u8> audio_model_output;
// The modelled device playing for ns nanoseconds: the samples it takes from the ring or the live
// speaker (48 per millisecond, the fraction carried).
void run_modelled_device(u64 ns);
// Given every sample the modelled device plays (raw speaker levels, silence while it is paused),
// in order; null otherwise. The video renderer takes the sound from here.
extern void (*modelled_device_sink)(const s16* samples, u32 count);

// Offline rendering (the sound tool and tests), only while no audio device is open: runs body on
// the virtual clock with the device modelled, then tail_ns more of the live speaker, and returns
// what the device played (raw speaker levels) and the filtered 48 kHz output. The speaker starts
// switched off with divisor 65536, phase 0 and a fresh filter. False when an audio device is open.
struct rendered_sound {
    std::vector<s16> raw;
    std::vector<s16> output;
};
bool render_offline(const std::function<void()>& body, u64 tail_ns, rendered_sound& result);
