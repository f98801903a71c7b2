// Building scripts from untrusted bytes: the checker, the disassembler and the key judge must stay
// in bounds, and whatever the disassembler writes must assemble back to the same bytes. With the
// first byte odd, the rest is fed to the assembler as text instead.
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "buildings/script_format.h"

namespace {
constexpr u8 menu_items[41] = {20, 8, 0, 11, 5, 1, 2, 3, 5, 4, 3, 3, 4, 6, 5, 4, 7,  4, 3, 3, 3,
                               6,  2, 7, 2,  5, 8, 6, 7, 2, 3, 2, 3, 6, 6, 2, 2, 20, 3, 8, 7};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return 0;
    const bool as_text = (data[0] & 1) != 0;
    const u8* bytes = data + 1;
    const std::size_t count = size - 1;
    std::string error;
    if (as_text) {
        std::vector<u8> script;
        if (assemble_script(std::string(reinterpret_cast<const char*>(bytes), count), script,
                            error)) {
            std::string problem;
            check_script(script.data(), script.size(), script_text_options{}, problem);
        }
        return 0;
    }
    for (const u8* counts : {static_cast<const u8*>(nullptr), menu_items}) {
        script_text_options options;
        options.menu_item_counts = counts;
        std::string problem;
        check_script(bytes, count, options, problem);
        const std::string text = disassemble_script(bytes, count, options);
        std::vector<u8> again;
        if (!assemble_script(text, again, error)) {
            // Scripts longer than the game unscrambles are refused by the assembler.
            if (count <= script_unscrambled_size) std::abort();
            continue;
        }
        if (again != std::vector<u8>(bytes, bytes + count)) std::abort();
    }
    score_script_key(bytes, count, script_key{0x4D, 0xB6});
    std::vector<u8> file;
    if (encode_building_file(std::vector<u8>(bytes, bytes + count), script_key{1, 2}, file,
                             error)) {
        std::vector<u8> back;
        if (!decode_building_file(file.data(), file.size(), script_key{1, 2}, back, error))
            std::abort();
    }
    return 0;
}
