// DOS-style file handles over the host's files, the two asset loaders and the insert-disk prompt.
// The game opens, reads, writes, seeks and closes files through numbered handles 0-63, as it did
// under DOS; failures are the 16-bit result -1 (0xFFFF), or 0xFFFFFFFF for a seek.
#pragma once

#include <string>

#include "platform/types.h"

inline constexpr int file_handle_count = 64;

// The DOS access words the game passes to dos_open.
inline constexpr u16 open_read_only = 0x8000;     // read only, binary
inline constexpr u16 open_write_create = 0x8101;  // write, create if missing, no truncation

inline constexpr u16 dos_failure = 0xFFFF;
inline constexpr u32 dos_seek_failure = 0xFFFFFFFF;

// The game disk on which the next file is expected: 1 (the "Game Disk") or 2 ("Disk 2"). It only
// changes the wording of the insert-disk prompt.
extern u8 current_disk;

// Lowest free handle, or 0xFFFF (no name, all 64 slots in use, bad mode, host open failed). A name
// that does not exist exactly is matched without regard to case in its directory, since files
// copied from DOS disks often arrive in lower case; a file created by mode 0x8101 gets the name as
// given.
u16 dos_open(const char* name, u16 mode);
// Bytes read (fewer at the end of the file, 0 there), or 0xFFFF.
u16 dos_read(u16 handle, void* buffer, u16 count);
// Bytes written, or 0xFFFF.
u16 dos_write(u16 handle, const void* buffer, u16 count);
// The offset is the signed 32-bit value hi x 65536 + lo; origin 0 = start, 1 = current position,
// 2 = end. Returns the new position from the start, or 0xFFFFFFFF.
u32 dos_seek(u16 handle, u16 offset_lo, u16 offset_hi, u16 origin);
// 0, or 0xFFFF (bad handle, empty slot, host close failed; the slot is emptied in the last case).
u16 dos_close(u16 handle);
// DOS's commit-file call: writes out what the stream still buffers and forces the file's bytes
// onto the disk, so they outlast a power cut. 0, or 0xFFFF (bad handle, empty slot, the flush or
// the host's sync failed).
u16 dos_commit(u16 handle);
// Forces the directory that holds the file at this path onto the disk, so a rename into it
// outlasts a power cut. True as well when its file system cannot sync a directory at all (the
// host says EINVAL, ENOTSUP or EROFS). False, with one line on standard error naming the
// directory, when it cannot be opened or its sync fails otherwise.
bool commit_directory_of(const std::string& path);
// The host's sync of an open file or directory (fsync); 0 on success. Tests replace it to make
// the disk refuse.
extern int (*host_sync)(int descriptor);
// True when the handle's slot holds an open stream (for tests and tools).
bool dos_handle_open(u16 handle);

void select_disk(u8 disk);
// Shows "Put the Gearfall ... in the drive and press a key." in window 4, waits for a key and
// returns its code.
s16 prompt_insert_disk(u8 disk);
// The prompt is printed in a text window, which lives above the platform: the text layer installs
// the function that shows it, waits for the key, clears it and returns the key
// (install_text_hooks, at start-up). Without it the prompt only waits for a key.
extern s16 (*insert_disk_prompt_hook)(u8 disk);

// Opens the file (prompting for current_disk until it opens), reads up to count bytes into the
// destination, closes. A shorter file simply reads less; returns the bytes read.
u16 read_asset_file(const char* name, void* destination, u16 count);

// Opens the file (prompting until it opens), reads a little-endian 16-bit length L and then L bytes
// to the start of the destination, closes; returns 1. A file whose length word cannot be read ends
// the process at once with its message. At most `capacity` bytes are stored: a longer length word
// reads only what fits and reports the damaged file on standard error. When `loaded` is given it
// receives the number of bytes actually stored.
u16 read_asset_sized(const char* name, void* destination, u16 capacity, u16* loaded = nullptr);

// Where save games live: empty (the start) for the asset directory, which is the working
// directory; otherwise a directory ending with a separator, set by the host from the configuration
// (or a directory of the player's own when the asset directory cannot be written).
extern std::string save_directory;
// The host path of a save file or its temporary file: the save directory followed by the name.
std::string save_file_path(const char* name);
// Opens a save game for reading: from the save directory, and when it is not there, from the asset
// directory, where saves made before a save directory was chosen lie. 0xFFFF when neither opens.
u16 open_save_for_reading(const char* name);
