// Compressed pictures (.CMP) and icon sets (.ICN): the run-length format, its two unpacking orders,
// the conversion of packed pixels to plane-interleaved order, the work-memory allocator, and the
// cutting of shapes and cells out of unpacked pictures.
//
// File layout: a little-endian 16-bit length L of the rest of the file, an order byte (1 = row
// order, anything else = column order), then packets until 32000 bytes have been produced:
//   k = 1-127    k literal bytes follow
//   k = 128-255  one byte v follows, repeated 256 - k times
//   k = 0        a little-endian 16-bit count n and one byte v follow, v repeated n times
#pragma once

#include <cstddef>

#include "platform/types.h"

inline constexpr int picture_bytes = 32000;    // 320 x 200 pixels, two per byte
inline constexpr int picture_row_bytes = 160;  // one pixel row of the packed picture
inline constexpr int compressed_buffer_size = 32768;
inline constexpr int shape_count = 376;
inline constexpr int animation_strip_bytes = 3840;  // ten tiles, three frames of 128 bytes

// Where a loaded picture file usually lands, and where it is usually unpacked.
extern u8 compressed_buffer[compressed_buffer_size];
extern u8 picture_buffer[picture_bytes];
// The shapes cut from the shapes sheet at start-up (shape records as draw_shape takes them); an
// entry is null when its allocation failed.
extern u8* shape_table[shape_count];
// The animated tiles' frames, in plane order, kept from "ANIMATE.ICN".
extern u8 animation_strips[animation_strip_bytes];
// Which tile set page A400 holds: 0-3, or -1 when it holds none that the map code knows.
extern s16 loaded_tile_set;

// Unpacks the packets that follow the order byte at `source` into the 32000-byte `destination`.
// `available` is the number of loaded bytes from the order byte on; nothing past them is read and
// nothing outside the 32000 output bytes is written. Returns the number of bytes produced (32000
// for a sound picture); bytes not produced keep their previous values.
u16 unpack_cmp(const u8* source, size_t available, u8* destination);

// Converts 2 x words bytes of packed pixels, four bytes (eight pixels) at a time, into plane order:
// the four bytes of a group become its pixels' bit 0, 1, 2 and 3 planes, leftmost pixel in the most
// significant bit. Source and destination may be the same buffer.
void convert_to_plane_order(const u8* source, u8* destination, u16 words);

// A block of work memory that lives for the rest of the run, or null (after the message "Alloc:
// Null pointer return!" and a key). A request of 65536 bytes or more shows "Alloc too big!", waits
// for a key and ends the process.
u8* work_alloc(u32 size);
// Draws the work-memory messages on the screen: the font and the text printer live above the
// asset layer, so the text layer installs its draw_text_at here (install_text_hooks, at
// start-up). Without it the message is not drawn, but the wait for the key stays.
extern void (*alloc_message_hook)(const char* text, s16 column, s16 row, u8 fg, u8 bg);
// The host allocator behind work_alloc; tests replace it to make allocations fail.
using work_host_allocator = void* (*)(size_t size);
extern work_host_allocator work_alloc_host;

// Allocates a shape record of height x width x 4 + 4 bytes (mod 65536), stores it in shape_table
// and copies its rows from the plane-ordered picture_buffer at byte column col, pixel row row.
void cut_shape(u16 index, u16 col, u16 row, u16 width, u16 height);

// Allocates count x 32 bytes and fills them with consecutive 8x8 cells grabbed from page A800, left
// to right, going on at column 0 of the next cell row after column 39. Null when allocation failed.
u8* capture_cells(u16 col, u16 cellrow, u16 count);

// Reads a picture file into compressed_buffer and unpacks it into the destination; a picture whose
// packets end too early is reported on standard error with the file's name.
void load_picture(const char* name, u8* destination);

// Puts the town icon set "GEARFALL.ICN" into page A400 and notes tile set 0.
void load_town_icons();
// Loads "ANIMATE.ICN", keeps its animated tile frames in animation_strips, then loads the town
// icons.
void load_animation_icons();
