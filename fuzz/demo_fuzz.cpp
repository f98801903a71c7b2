// The demo player with arbitrary demo bytes, and the readable demo list. The player must replay
// every byte as its key (pauses skipped), never read at or past the loaded length, and end with
// Enter once the bytes run out; the list of any bytes must encode back to the same bytes; any text
// given to the encoder is either refused with a message or gives at most 1023 bytes that survive
// the same round trip. Then the keys drive what the demo drives in the game: a new game in the
// exploration loop, with its steps, game menu, settings, Save Game and Load Game (the saves land in
// a private asset directory), until the first 64 keys run out.
#include <SDL3/SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_world.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "world/exploration.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_world::enter_world_directory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t loaded = size < demo_keys_capacity ? size : demo_keys_capacity;

    // Playback: the bytes past the loaded ones hold 'Z', which must never be played.
    std::memset(demo_keys, 'Z', sizeof demo_keys);
    if (loaded != 0) std::memcpy(demo_keys, data, loaded);
    start_demo_playback(static_cast<u16>(loaded));
    demo_mode = 1;
    quit_requested = 0;
    std::size_t expected_position = 0;
    bool seen_end_key = false;
    for (;;) {
        while (expected_position < loaded && data[expected_position] == 'H') ++expected_position;
        const s16 key = read_key();
        if (demo_position > demo_length || demo_length != loaded) std::abort();
        if (expected_position >= loaded) {
            if (key != 'P' || quit_requested != 1 || demo_position != loaded) std::abort();
            break;
        }
        if (key != static_cast<s8>(data[expected_position])) std::abort();
        if (data[expected_position] == 'P') seen_end_key = true;
        ++expected_position;
        if (demo_position != expected_position) std::abort();
        if (seen_end_key != (quit_requested != 0)) std::abort();
    }
    demo_mode = 0;

    // The readable list of the loaded bytes turns back into the same bytes.
    const std::string text = decode_demo(data, loaded);
    std::vector<u8> bytes;
    std::string error;
    if (!encode_demo(text, bytes, error)) std::abort();
    if (bytes.size() != loaded || (loaded != 0 && std::memcmp(bytes.data(), data, loaded) != 0)) {
        std::abort();
    }

    // Arbitrary text for the encoder.
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    if (encode_demo(raw, bytes, error)) {
        if (bytes.size() > demo_keys_capacity || !error.empty()) std::abort();
        std::vector<u8> again;
        if (!encode_demo(decode_demo(bytes.data(), bytes.size()), again, error) || again != bytes) {
            std::abort();
        }
    } else if (error.empty() || error.find('\n') != std::string::npos) {
        std::abort();
    }

    // The keys as the game's demo: the exploration loop of a new game.
    random_state = {4, 3, 2};
    menu_table = initial_menu_table;
    movement_rate = 1;
    loaded_tile_set = -1;
    new_game();
    // The game plays the first 64 keys: enough to reach every menu and question of the
    // exploration loop and back, while every step redraws the view, so a longer demo only makes a
    // run slower.
    fuzz_world::play_keys(data, loaded < 64 ? loaded : 64);
    exploration_loop(1);
    demo_mode = 0;
    return 0;
}
