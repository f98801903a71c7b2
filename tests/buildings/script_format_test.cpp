// The building script format: instruction table, scrambling, building files, the assembler and
// disassembler, the script checker and the search for a file set's constants.
#include "buildings/script_format.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Item counts of the 41 menus of the shared menu table, as the game's menu table lists them.
constexpr u8 menu_items[41] = {20, 8, 0, 11, 5, 1, 2, 3, 5, 4, 3, 3, 4, 6, 5, 4, 7,  4, 3, 3, 3,
                               6,  2, 7, 2,  5, 8, 6, 7, 2, 3, 2, 3, 6, 6, 2, 2, 20, 3, 8, 7};

// Assembles a source expected to be good and returns its bytes. A failure is only recorded, with
// the assembler's message, because a function that returns a value cannot use the ASSERT macros;
// the caller then goes on with whatever the assembler left in the vector.
std::vector<u8> assemble_ok(const std::string& text) {
    std::vector<u8> bytes;
    std::string error;
    EXPECT_TRUE(assemble_script(text, bytes, error)) << error;
    return bytes;
}

// The counterpart for bad sources: hands back the message so that the caller can compare its exact
// wording. If the source assembles after all, the failure shows the source itself.
std::string assemble_error(const std::string& text) {
    std::vector<u8> bytes;
    std::string error;
    EXPECT_FALSE(assemble_script(text, bytes, error)) << text;
    return error;
}

// Every instruction once, in the disassembler's own layout, so that the text comes back as it is.
const char* const every_opcode_text =
    "    WINDOW 6\n"
    "    CLEAR\n"
    "    BORDER 0\n"
    "    TEXT \"Hi\\r\"\n"
    "    SOUND 3\n"
    "    ADD_CASH -10\n"
    "    SUB_CASH 500\n"
    "    SET_POS 0x0C06, 0xC07E\n"
    "    RECRUIT 2\n"
    "    ANIM 17, 1\n"
    "    CURSOR 0, 5\n"
    "    ADD_FLAG 12, 1\n"
    "    SET_FLAG 10, 1\n"
    "    ACTION 14\n"
    "    PAUSE\n"
    "    WAIT_KEY\n"
    "    IF_X 0x0C03, L_005A\n"
    "    IF_RANDOM 7, L_005A\n"
    "    IF_SURGERY_KIT L_005A\n"
    "    IF_MEDKIT L_005A\n"
    "    IF_SKILL 2, 3, L_005A\n"
    "    IF_CASH 300, L_005A\n"
    "    IF_YES L_004C\n"
    "    IF_FLAG 48, L_0052\n"
    "    GOTO L_005A\n"
    "L_004C:\n"
    "    MENU 22 [L_0052, L_0058]\n"
    "L_0052:\n"
    "    SWITCH_FLAG 20 [L_0058, L_005A]\n"
    "L_0058:\n"
    "    WINDOW 7\n"
    "L_005A:\n"
    "    END\n";

// The bytes of that script, worked out by hand from the instruction table.
const std::vector<u8> every_opcode_bytes = {
    0xFE, 0x06,                          // 0 WINDOW 6
    0xFD,                                // 2 CLEAR
    0xFA, 0x00,                          // 3 BORDER 0
    0xFC, 'H',  'i',  0x0D, 0x00,        // 5 TEXT
    0xE4, 0x03,                          // 10 SOUND 3
    0xE5, 0xF6, 0xFF,                    // 12 ADD_CASH -10
    0xEE, 0xF4, 0x01,                    // 15 SUB_CASH 500
    0xE6, 0x06, 0x0C, 0x7E, 0xC0,        // 18 SET_POS
    0xE9, 0x02,                          // 23 RECRUIT 2
    0xEA, 0x11, 0x01,                    // 25 ANIM 17, 1
    0xF0, 0x00, 0x05,                    // 28 CURSOR 0, 5
    0xF1, 0x0C, 0x01,                    // 31 ADD_FLAG 12, 1
    0xF4, 0x0A, 0x01,                    // 34 SET_FLAG 10, 1
    0xF5, 0x0E,                          // 37 ACTION 14
    0xF2,                                // 39 PAUSE
    0xFB,                                // 40 WAIT_KEY
    0xE7, 0x03, 0x0C, 0x5A, 0x00,        // 41 IF_X
    0xE8, 0x07, 0x5A, 0x00,              // 46 IF_RANDOM
    0xEB, 0x5A, 0x00,                    // 50 IF_SURGERY_KIT
    0xEC, 0x5A, 0x00,                    // 53 IF_MEDKIT
    0xED, 0x02, 0x03, 0x5A, 0x00,        // 56 IF_SKILL
    0xEF, 0x2C, 0x01, 0x5A, 0x00,        // 61 IF_CASH 300
    0xF6, 0x4C, 0x00,                    // 66 IF_YES
    0xF7, 0x30, 0x52, 0x00,              // 69 IF_FLAG 48
    0xF8, 0x5A, 0x00,                    // 73 GOTO
    0xF9, 0x16, 0x52, 0x00, 0x58, 0x00,  // 76 MENU 22 and its table
    0xF3, 0x14, 0x58, 0x00, 0x5A, 0x00,  // 82 SWITCH_FLAG 20 and its table
    0xFE, 0x07,                          // 88 WINDOW 7
    0xFF,                                // 90 END
};

// The 28 instructions fill 0xE4 to 0xFF without a gap, so an entry's index is its opcode less
// 0xE4, and the last one, 27, is END at 0xFF.
TEST(ScriptFormat, InstructionTableIsOrderedAndSized) {
    for (int i = 0; i < 28; ++i) {
        const script_instruction& info = script_instructions[i];
        EXPECT_EQ(info.opcode, 0xE4 + i);
        // Compares addresses: the lookup has to return the table's own entry, not an equal copy.
        EXPECT_EQ(find_script_instruction(info.opcode), &info);
        // The stored length is checked against the operand kinds: one byte for the opcode, one for
        // each sbyte or byte, two for other kinds. IF_SKILL with two small operands and a target
        // gives 1 + 1 + 1 + 2 = 5.
        std::size_t length = 1;
        for (int k = 0; k < script_operand_count(info); ++k) {
            const script_operand kind = info.operands[k];
            length += (kind == script_operand::sbyte || kind == script_operand::byte) ? 1 : 2;
        }
        EXPECT_EQ(info.length, length) << info.name;
        // A conditional jump carries its target as the last operand, after whatever it tests, as
        // in IF_CASH 300, L_005A.
        if (info.flow == script_flow::branch) {
            EXPECT_EQ(info.operands[script_operand_count(info) - 1], script_operand::target)
                << info.name;
        }
    }
    // 0xE3 is the value just below the first opcode, where a lookup that is off by one would show.
    EXPECT_EQ(find_script_instruction(0xE3), nullptr);
    EXPECT_EQ(find_script_instruction(0x00), nullptr);
    // The loop above ties opcodes to positions but not to names, so two names are pinned to their
    // values here.
    EXPECT_STREQ(find_script_instruction(0xF3)->name, "SWITCH_FLAG");
    EXPECT_STREQ(find_script_instruction(0xFC)->name, "TEXT");
}

// The order matters: unscrambling adds first and then applies the mask, so scrambling must apply
// the mask first and then subtract. Both work modulo 256.
TEST(ScriptFormat, UnscramblingAddsThenXors) {
    const script_key key{0x10, 0x0F};
    EXPECT_EQ(unscramble_script_byte(0x05, key), 0x1A);  // (0x05 + 0x10) ^ 0x0F
    EXPECT_EQ(unscramble_script_byte(0xF5, key), 0x0A);  // 0x105 wraps to 0x05, ^ 0x0F
    // Tries all 256 byte values under each key, so that wrapping in either direction is covered.
    for (const script_key k : {script_key{0, 0}, script_key{0x3D, 0xA5}, script_key{0xFF, 0x80}}) {
        for (int b = 0; b < 256; ++b) {
            const u8 byte = static_cast<u8>(b);
            EXPECT_EQ(unscramble_script_byte(scramble_script_byte(byte, k), k), byte);
        }
    }
    u8 bytes[3] = {1, 2, 3};
    scramble_script(bytes, 3, key);
    // (1 ^ 0x0F) - 0x10 is 0x0E - 0x10 = -2 in int arithmetic; the cast wraps it to 0xFE, the byte
    // that is stored.
    EXPECT_EQ(bytes[0], static_cast<u8>((1 ^ 0x0F) - 0x10));
    unscramble_script(bytes, 3, key);
    EXPECT_EQ(bytes[2], 3);
}

TEST(ScriptFormat, BuildingFileIsLengthAndScrambledBytes) {
    const script_key key{0x3D, 0xA5};
    std::vector<u8> file;
    std::string error;
    ASSERT_TRUE(encode_building_file(every_opcode_bytes, key, file, error)) << error;
    // Two bytes of length word come before the body, low byte first and not scrambled: 91 is the
    // script's plain size, its last byte being the END at offset 90.
    ASSERT_EQ(file.size(), 2 + every_opcode_bytes.size());
    EXPECT_EQ(file[0], 91);
    EXPECT_EQ(file[1], 0);
    // WINDOW's opcode 0xFE: (0xFE ^ 0xA5) - 0x3D = 0x5B - 0x3D = 0x1E.
    EXPECT_EQ(file[2], 0x1E);
    std::vector<u8> back;
    ASSERT_TRUE(decode_building_file(file.data(), file.size(), key, back, error)) << error;
    EXPECT_EQ(back, every_opcode_bytes);

    // A length word that promises more than the file holds, and files without a length word.
    file[0] = 92;
    // Only the length word was changed, so the body still holds 91 bytes and the decoder has to
    // notice the missing one instead of reading beyond the buffer.
    EXPECT_FALSE(decode_building_file(file.data(), file.size(), key, back, error));
    EXPECT_EQ(error, "the length word says 92 bytes but the file holds 91");
    EXPECT_FALSE(decode_building_file(file.data(), 1, key, back, error));
    EXPECT_EQ(error, "the file has no length word");
    // One byte over the limit of 9000. The encoder refuses such a script instead of cutting it
    // short.
    const std::vector<u8> too_long(9001, 0xFF);
    EXPECT_FALSE(encode_building_file(too_long, key, file, error));
    EXPECT_EQ(error, "the script is 9001 bytes; the game unscrambles only the first 9000");
    // An empty script is refused as well; only the refusal is checked here, not its wording.
    EXPECT_FALSE(encode_building_file({}, key, file, error));
}

TEST(ScriptFormat, AssemblesEveryOpcode) {
    EXPECT_EQ(assemble_ok(every_opcode_text), every_opcode_bytes);
}

TEST(ScriptFormat, DisassemblesEveryOpcodeBackToTheSameText) {
    // Without item counts the extent of MENU's jump table has to be worked out from the bytes
    // alone. With them, menu_items[22] is 2, which matches the two words at offsets 78 to 81. Both
    // ways must give the same text.
    EXPECT_EQ(disassemble_script(every_opcode_bytes.data(), every_opcode_bytes.size()),
              every_opcode_text);
    script_text_options options;
    options.menu_item_counts = menu_items;
    EXPECT_EQ(disassemble_script(every_opcode_bytes.data(), every_opcode_bytes.size(), options),
              every_opcode_text);
}

TEST(ScriptFormat, ReadableSourcesAssemble) {
    // Labels with any name, lower-case mnemonics, comments, several labels on a line, adjacent
    // strings and numbers in decimal and hexadecimal.
    const std::vector<u8> bytes = assemble_ok(
        "; a greeting\n"
        "start: window 0x06   ; the right column\n"
        "  TEXT \"Hello, \" \"traveller.\"\n"
        "again: twice: IF_YES done\n"
        "  goto again\n"
        "done: END\n");
    // Worked offsets: WINDOW takes 0 and 1, and TEXT runs from 2 to 20 with its 17 characters and
    // closing zero. IF_YES therefore sits at 21 (0x15), where both "again" and "twice" point, GOTO
    // at 24 and END at 27 (0x1B), the address of "done".
    const std::vector<u8> expected = {0xFE, 0x06, 0xFC, 'H',  'e',  'l',  'l',  'o', ',', ' ',
                                      't',  'r',  'a',  'v',  'e',  'l',  'l',  'e', 'r', '.',
                                      0x00, 0xF6, 0x1B, 0x00, 0xF8, 0x15, 0x00, 0xFF};
    EXPECT_EQ(bytes, expected);
}

TEST(ScriptFormat, TextEscapesAndControlPairs) {
    const char* text = "    TEXT \"a\\\"b\\\\c\\{d{fg 12}e{bg 0}f\\xAE\"\n    END\n";
    const std::vector<u8> bytes = assemble_ok(text);
    // A control pair becomes a code byte and its argument: {fg 12} is 6, 12 and {bg 0} is 2, 0. An
    // escaped brace is the plain character '{', so the "{d" in the source does not open a control.
    const std::vector<u8> expected = {0xFC, 'a', '"', 'b', '\\', 'c',  '{', 'd', 6,
                                      12,   'e', 2,   0,   'f',  0xAE, 0,   0xFF};
    EXPECT_EQ(bytes, expected);
    // The zero colour ends the instruction for the game, which steps over "f", 0xAE and the real
    // zero as single bytes: the disassembler shows it as the one text it was written as.
    EXPECT_EQ(disassemble_script(bytes.data(), bytes.size()), text);
    // The other two controls: col is code 9 and pad is code 19. The source has no END, which the
    // assembler accepts; whether a path runs off the end is for the checker to say.
    EXPECT_EQ(assemble_ok("    TEXT \"{col 20}{pad 30}x\"\n"),
              (std::vector<u8>{0xFC, 9, 20, 19, 30, 'x', 0}));
}

TEST(ScriptFormat, StrayBytesAndUnreachedCodeSurviveTheRoundTrip) {
    // Bytes below 0xE4 in instruction position are stepped over; code after END is never reached.
    const std::vector<u8> bytes = {0x41, 0x42, 0xFE, 0x04, 0xFF, 0xFD, 0xFC, 'x', 0, 0x10};
    // The disassembler goes straight through the bytes and does not follow the flow, so CLEAR and
    // TEXT after END are still written as instructions. Neighbouring stray bytes share one BYTES
    // line.
    const std::string text = disassemble_script(bytes.data(), bytes.size());
    EXPECT_EQ(text,
              "    BYTES 0x41, 0x42\n"
              "    WINDOW 4\n"
              "    END\n"
              "    CLEAR\n"
              "    TEXT \"x\"\n"
              "    BYTES 0x10\n");
    EXPECT_EQ(assemble_ok(text), bytes);
}

TEST(ScriptFormat, JumpsIntoAnInstructionAndPastTheEndStayNumbers) {
    // GOTO 1 lands inside GOTO's own operand; IF_YES 0x0200 points past the end.
    const std::vector<u8> bytes = {0xF8, 0x01, 0x00, 0xF6, 0x00, 0x02, 0xFF};
    // A label can only stand in front of a line of the text, and neither offset 1 nor 0x0200 in
    // these seven bytes starts one. The targets have to be written as numbers or the bytes could
    // not be rebuilt.
    const std::string text = disassemble_script(bytes.data(), bytes.size());
    EXPECT_EQ(assemble_ok(text), bytes);
    EXPECT_NE(text.find("0x0200"), std::string::npos) << text;
}

TEST(ScriptFormat, AnyBytesComeBackFromTheirText) {
    // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        const std::size_t size = 1 + random() % 200;
        std::vector<u8> bytes(size);
        for (u8& b : bytes) {
            // The lowest two bits choose the kind of byte and the bits from 8 up give its value,
            // so the two choices do not share bits.
            const unsigned r = static_cast<unsigned>(random());
            // Mostly instructions and small values, so that texts, tables and targets occur.
            switch (r % 4) {
                case 0:
                    b = static_cast<u8>(0xE4 + (r >> 8) % 28);
                    break;
                case 1:
                    // A value below the script's size makes a plausible low byte for a jump target
                    // inside the script. The size is at most 200, so it fits a byte.
                    b = static_cast<u8>((r >> 8) % size);
                    break;
                case 2:
                    // Values 0 to 7 supply zeros that end texts, high bytes of small words and
                    // some of the text control codes.
                    b = static_cast<u8>((r >> 8) % 8);
                    break;
                default:
                    b = static_cast<u8>(r >> 8);
                    break;
            }
        }
        // The cast gives both list elements the type const u8*; a bare nullptr has a type of its
        // own and the list's element type could not be deduced.
        for (const u8* counts : {static_cast<const u8*>(nullptr), menu_items}) {
            script_text_options options;
            options.menu_item_counts = counts;
            const std::string text = disassemble_script(bytes.data(), bytes.size(), options);
            std::vector<u8> back;
            std::string error;
            // ASSERT stops at the first script that fails and prints its text, rather than
            // reporting thousands of rounds.
            ASSERT_TRUE(assemble_script(text, back, error)) << error << "\n" << text;
            ASSERT_EQ(back, bytes) << text;
        }
    }
}

TEST(ScriptFormat, AssemblerErrorsNameTheLine) {
    struct error_case {
        const char* source;
        const char* message;
    };
    const error_case cases[] = {
        {"    FOO 1\n", "line 1: unknown instruction 'FOO'"},
        {"    END\n    GOTO nowhere\n", "line 2: unknown label 'nowhere'"},
        {"    WINDOW 200\n", "line 1: value 200 does not fit a signed byte (-128 to 127)"},
        {"    SET_FLAG 3, 256\n", "line 1: value 256 does not fit a byte (-128 to 255)"},
        {"    ADD_CASH 70000\n", "line 1: value 70000 does not fit a word (-32768 to 65535)"},
        {"a:\n  END\na: END\n", "line 3: label 'a' already defined on line 1"},
        {"    TEXT \"abc\n", "line 1: missing closing '\"'"},
        {"    TEXT \"a\\x00\"\n", "line 1: a zero byte would end the text"},
        {"    TEXT \"a\\q\"\n", "line 1: unknown escape \\q"},
        {"    TEXT \"{fg}\"\n", "line 1: {fg} needs a number"},
        {"    TEXT \"{blink 3}\"\n", "line 1: unknown control {blink 3} (bg, fg, col or pad N)"},
        {"    TEXT \"{bg 0}\\xE5\"\n",
         "line 1: after a zero argument the game steps over the rest of the text as "
         "instructions, so it cannot hold the byte 0xE5"},
        {"    SET_FLAG 1\n", "line 1: SET_FLAG takes 2 operands"},
        {"    WINDOW x\n", "line 1: operand 1 of WINDOW is a number, not 'x'"},
        {"    MENU 3\n", "line 1: MENU needs its jump table in [ ]"},
        {"    MENU 3 [a, b\n", "line 1: missing ']'"},
        {"    MENU 3 [a,]\na: END\n", "line 1: trailing ',' in the jump table"},
        {"    END 5\n", "line 1: unexpected text after END"},
        {"END: END\n", "line 1: label 'END' is an instruction name"},
        {"    BYTES\n", "line 1: BYTES needs at least one value and no trailing ','"},
        {"    GOTO 70000\n", "line 1: value 70000 does not fit a target (0 to 65535)"},
        {"    CLEAR $\n", "line 1: unexpected '$'"},
        {"    TEXT \"caf\xC3\xA9\"\n", "line 1: use \\xHH for the byte 0xC3 in a text"},
    };
    for (const error_case& c : cases) EXPECT_EQ(assemble_error(c.source), c.message);

    std::string big;
    // 901 lines of ten bytes make 9010. The message gives the full total and no line number, since
    // the size belongs to the script as a whole.
    for (int i = 0; i < 901; ++i) big += "    BYTES 1, 2, 3, 4, 5, 6, 7, 8, 9, 10\n";
    EXPECT_EQ(assemble_error(big),
              "the script is 9010 bytes; the game unscrambles only the first 9000");
}

TEST(ScriptFormat, CheckerFollowsEveryPath) {
    script_text_options options;
    // The checker needs the item counts to know how long a MENU's table is. MENU 22 [a] followed
    // by END is five bytes, but two items need 2 + 4 = 6, so the menu counts as cut off.
    options.menu_item_counts = menu_items;
    struct check_case {
        const char* source;
        const char* problem;  // nullptr: the script is sound
    };
    // Flag and menu numbers are tested against their ranges, and each path is followed: in the
    // IF_YES case the fall-through reaches END, but the jump leads to CLEAR at offset 4 and from
    // there to 5, past the end.
    const check_case cases[] = {
        {"    END\n", nullptr},
        {every_opcode_text, nullptr},
        {"    SET_FLAG 80, 1\n    END\n", "offset 0: SET_FLAG flag 80 is outside 0-79"},
        {"    IF_FLAG -1, a\na: END\n", "offset 0: IF_FLAG flag -1 is outside 0-79"},
        {"    WINDOW 9\n    END\n", "offset 0: WINDOW 9 is outside 0-8"},
        {"    BORDER 5\n    END\n", "offset 0: BORDER 5 is outside 0-4"},
        {"    MENU 41 [a]\na: END\n", "offset 0: MENU 41 is outside 0-40"},
        {"    IF_SKILL 7, 1, a\na: END\n", "offset 0: IF_SKILL 7 is outside -3 to 6"},
        {"    CLEAR\n", "a path runs past the end of the script (offset 1)"},
        {"    IF_YES a\n    END\na: CLEAR\n", "a path runs past the end of the script (offset 5)"},
        {"    GOTO 100\n    END\n", "offset 0: GOTO jumps to 100, outside the script"},
        {"    MENU 22 [a]\na: END\n", "offset 0: MENU is cut off by the end"},
        {"    TEXT \"abc", nullptr},  // assembly fails; see below
    };
    for (const check_case& c : cases) {
        std::vector<u8> bytes;
        std::string error;
        // A source that does not assemble is passed over without a failure, so a new row tests the
        // checker only if it assembles.
        if (!assemble_script(c.source, bytes, error)) continue;
        std::string problem;
        const bool sound = check_script(bytes.data(), bytes.size(), options, problem);
        if (c.problem == nullptr) {
            EXPECT_TRUE(sound) << c.source << problem;
        } else {
            EXPECT_FALSE(sound) << c.source;
            EXPECT_EQ(problem, c.problem);
        }
    }
    // Built from raw bytes because the assembler always closes a text with a zero, so no source
    // can produce this script.
    const u8 text_without_end[] = {0xFC, 'a', 'b'};
    std::string problem;
    EXPECT_FALSE(check_script(text_without_end, 3, options, problem));
    EXPECT_EQ(problem, "offset 0: TEXT is cut off by the end");
    // Stray bytes in instruction position are stepped over.
    const u8 stray[] = {0x20, 0x41, 0xFF};
    EXPECT_TRUE(check_script(stray, 3, options, problem)) << problem;
}

TEST(ScriptFormat, FindsTheConstantsOfAFileSet) {
    const script_key key{0x3D, 0xA5};
    const char* const sources[] = {
        every_opcode_text,
        "    WINDOW 6\n    CLEAR\n    TEXT \"Welcome to the smithy. Do you want to buy?\"\n"
        "    IF_YES buy\n    END\nbuy: ACTION 3\n    END\n",
        "    TEXT \"The doors are shut.\"\n    WAIT_KEY\n    END\n",
    };
    // The bodies hold scrambled scripts without their length words, and all share one key, which
    // is what lets the search combine their evidence.
    std::vector<std::vector<u8>> bodies;
    for (const char* source : sources) {
        std::vector<u8> script = assemble_ok(source);
        scramble_script(script.data(), script.size(), key);
        bodies.push_back(script);
    }
    script_key found;
    std::string error;
    ASSERT_TRUE(find_script_key(bodies, found, error)) << error;
    // Adding 0x80 to a byte equals flipping its top bit, so 0xBD with mask 0x25 unscrambles
    // exactly like 0x3D with 0xA5: 0x1E gives 0xFE under both. The search has to settle on one of
    // such twins, and the one with the smaller add is expected here.
    EXPECT_EQ(found.add, key.add);
    EXPECT_EQ(found.mask, key.mask);
    // Under the right key the score equals the script's length, here 23: 21 bytes of TEXT,
    // WAIT_KEY and END.
    EXPECT_EQ(score_script_key(bodies[2].data(), bodies[2].size(), key), bodies[2].size());

    // A lone END fits every key that turns its byte into 0xFF.
    std::vector<u8> lone = {0xFF};
    scramble_script(lone.data(), 1, key);
    // The scrambled byte is 0x1D. Whatever is added to it, some mask turns the sum into 0xFF, for
    // instance add 0 with mask 0xE2, so the search must report the tie instead of picking a pair.
    EXPECT_FALSE(find_script_key({lone}, found, error));
    EXPECT_EQ(error, "more than one pair of constants fits these files equally well");
    // With no files there is nothing to fit, and this gets a different message from a tie.
    EXPECT_FALSE(find_script_key({}, found, error));
    EXPECT_EQ(error, "no pair of constants turns these files into scripts");
}

}  // namespace
