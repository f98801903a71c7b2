// Building scripts as bytes: the instruction set, the scrambling of the building files, and a
// readable text form (assembler and disassembler) for the people who write and read scripts.
//
// A building file is a 16-bit little-endian length N followed by N scrambled bytes. After loading,
// the game unscrambles the first 9,000 bytes of the script buffer: each byte b becomes
// ((b + add) mod 256) XOR mask. The two constants belong to the files, not to the game: whoever
// makes a set of building files picks them, and `find_script_key` recovers them from the files.
//
// Text form, one statement per line, ';' starts a comment:
//     name:                       a label (may be followed by a statement on the same line)
//     WINDOW 6                    mnemonics as in `script_instructions`, operands separated by ','
//     IF_FLAG 12, done            a jump target is a label or a number
//     MENU 23 [buy, sell, leave]  the jump table of MENU and SWITCH_FLAG follows in brackets
//     TEXT "Hello.\r{fg 12}Ouch"  texts, see below; adjacent strings are joined
//     BYTES 0x41, 7               raw bytes (bytes below 0xE4 in instruction position do nothing)
// In texts: \r is the carriage return (13), \" \\ \{ the characters themselves, \xHH any byte;
// {bg N}, {fg N}, {col N} and {pad N} are the printer's control pairs 2 N, 6 N, 9 N and 19 N.
// A byte with bit 7 set ends the printing early; write it as \xHH.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/types.h"

// The building files by building number.
inline constexpr int building_count = 26;
inline constexpr const char* building_files[building_count] = {
    "TRAINING.BLD", "CITADEL.BLD",  "BEACONS.BLD",  "WEAPON.BLD",   "ARMOR.BLD",   "REPAIR.BLD",
    "BARRACKS.BLD", "LOUNGE.BLD",   "GARAGE.BLD",   "HOSPITAL.BLD", "ARENA.BLD",   "PARTY.BLD",
    "CLOTHES.BLD",  "JAIL.BLD",     "MAYOR.BLD",    "WEAPON2.BLD",  "THEATER.BLD", "FROB.BLD",
    "VIEWDISK.BLD", "BARRACK2.BLD", "ENTRANCE.BLD", "HUT.BLD",      "ENDGOLM.BLD", "INSTRUCT.BLD",
    "FINDIT.BLD",   "WINSCENE.BLD",
};

// The game's script buffer, and how much of it is unscrambled after loading.
inline constexpr std::size_t script_buffer_size = 10000;
inline constexpr std::size_t script_unscrambled_size = 9000;
// Counts the limits a script must respect.
inline constexpr int script_flag_count = 80;
inline constexpr int script_window_count = 9;
inline constexpr int script_border_styles = 5;
inline constexpr int script_menu_count = 41;

// What an operand is; the size follows from it (bytes 1, words and targets 2).
enum class script_operand : u8 {
    none,
    sbyte,     // signed byte, printed in decimal
    byte,      // unsigned byte
    word,      // 16-bit amount, printed signed
    position,  // 16-bit map position, printed in hexadecimal
    target,    // 16-bit offset of an instruction from the start of the script
};

// How an instruction continues.
enum class script_flow : u8 {
    next,    // always to the following instruction
    branch,  // to its target (the last two bytes) or to the following instruction
    jump,    // always to its target (GOTO)
    table,   // through the jump table that follows its operand (MENU, SWITCH_FLAG)
    text,    // text bytes up to a zero byte, then the following instruction
    end,     // the script ends
};

struct script_instruction {
    u8 opcode;
    const char* name;
    script_operand operands[3];
    u8 length;  // bytes without the text or the table (TEXT counts only its opcode)
    script_flow flow;
};

inline constexpr u8 first_script_opcode = 0xE4;

// The instruction set, by opcode.
inline constexpr script_instruction script_instructions[] = {
    // clang-format off
    {0xE4, "SOUND",          {script_operand::sbyte},                                            2, script_flow::next},
    {0xE5, "ADD_CASH",       {script_operand::word},                                             3, script_flow::next},
    {0xE6, "SET_POS",        {script_operand::position, script_operand::position},               5, script_flow::next},
    {0xE7, "IF_X",           {script_operand::position, script_operand::target},                 5, script_flow::branch},
    {0xE8, "IF_RANDOM",      {script_operand::byte, script_operand::target},                     4, script_flow::branch},
    {0xE9, "RECRUIT",        {script_operand::sbyte},                                            2, script_flow::next},
    {0xEA, "ANIM",           {script_operand::sbyte, script_operand::sbyte},                     3, script_flow::next},
    {0xEB, "IF_SURGERY_KIT", {script_operand::target},                                           3, script_flow::branch},
    {0xEC, "IF_MEDKIT",      {script_operand::target},                                           3, script_flow::branch},
    {0xED, "IF_SKILL",       {script_operand::sbyte, script_operand::sbyte, script_operand::target}, 5, script_flow::branch},
    {0xEE, "SUB_CASH",       {script_operand::word},                                             3, script_flow::next},
    {0xEF, "IF_CASH",        {script_operand::word, script_operand::target},                     5, script_flow::branch},
    {0xF0, "CURSOR",         {script_operand::sbyte, script_operand::sbyte},                     3, script_flow::next},
    {0xF1, "ADD_FLAG",       {script_operand::sbyte, script_operand::byte},                      3, script_flow::next},
    {0xF2, "PAUSE",          {},                                                                 1, script_flow::next},
    {0xF3, "SWITCH_FLAG",    {script_operand::sbyte},                                            2, script_flow::table},
    {0xF4, "SET_FLAG",       {script_operand::sbyte, script_operand::byte},                      3, script_flow::next},
    {0xF5, "ACTION",         {script_operand::sbyte},                                            2, script_flow::next},
    {0xF6, "IF_YES",         {script_operand::target},                                           3, script_flow::branch},
    {0xF7, "IF_FLAG",        {script_operand::sbyte, script_operand::target},                    4, script_flow::branch},
    {0xF8, "GOTO",           {script_operand::target},                                           3, script_flow::jump},
    {0xF9, "MENU",           {script_operand::sbyte},                                            2, script_flow::table},
    {0xFA, "BORDER",         {script_operand::sbyte},                                            2, script_flow::next},
    {0xFB, "WAIT_KEY",       {},                                                                 1, script_flow::next},
    {0xFC, "TEXT",           {},                                                                 1, script_flow::text},
    {0xFD, "CLEAR",          {},                                                                 1, script_flow::next},
    {0xFE, "WINDOW",         {script_operand::sbyte},                                            2, script_flow::next},
    {0xFF, "END",            {},                                                                 1, script_flow::end},
    // clang-format on
};
static_assert(sizeof script_instructions / sizeof script_instructions[0] == 28);

// The instruction of an opcode, or nullptr for a byte below 0xE4 (which the game steps over).
inline const script_instruction* find_script_instruction(u8 opcode) {
    return opcode < first_script_opcode ? nullptr
                                        : &script_instructions[opcode - first_script_opcode];
}

// Number of operands of an instruction (0-3).
int script_operand_count(const script_instruction& instruction);

// The two constants of a set of building files.
struct script_key {
    u8 add = 0;
    u8 mask = 0;
};

inline u8 unscramble_script_byte(u8 b, script_key key) {
    return static_cast<u8>(static_cast<u8>(b + key.add) ^ key.mask);
}
inline u8 scramble_script_byte(u8 b, script_key key) {
    return static_cast<u8>(static_cast<u8>(b ^ key.mask) - key.add);
}
// In place over count bytes.
void unscramble_script(u8* bytes, std::size_t count, script_key key);
void scramble_script(u8* bytes, std::size_t count, script_key key);

// A whole building file from script bytes: the length word, then the scrambled script. False
// (with a message) when the script is empty or longer than the game unscrambles.
bool encode_building_file(const std::vector<u8>& script, script_key key, std::vector<u8>& file,
                          std::string& error);
// The script bytes of a building file. False (with a message) when the file is shorter than its
// length word says or the script does not fit the game's limits.
bool decode_building_file(const u8* file, std::size_t size, script_key key, std::vector<u8>& script,
                          std::string& error);

// Text to script bytes. False with "line N: ..." in error on bad input.
bool assemble_script(const std::string& source, std::vector<u8>& script, std::string& error);

// The item counts of the 41 menus, when known, make MENU jump tables exact; without them the
// disassembler judges where a table ends. Whatever it decides, assembling its text gives the
// same bytes back.
struct script_text_options {
    const u8* menu_item_counts = nullptr;  // 41 entries, or nullptr
};
std::string disassemble_script(const u8* script, std::size_t size,
                               const script_text_options& options = {});

// Follows every path of a script from offset 0 and checks the limits the game relies on: every
// instruction complete, targets inside the script, flag indices 0-79, windows 0-8, border styles
// 0-4, menus 0-40 (with complete tables when the menu item counts are given), no path that runs
// past the end. False with a message naming the offset on the first problem.
bool check_script(const u8* script, std::size_t size, const script_text_options& options,
                  std::string& problem);

// How well a key turns scrambled script bytes into a plausible script: the number of bytes of
// well-formed instructions (printable texts, no stray bytes) reached from offset 0.
std::size_t score_script_key(const u8* scrambled, std::size_t size, script_key key);
// Tries every key (those with add below 128: the others repeat them) over the scrambled bodies of
// one or more building files (without their length words) and picks the best. False with a message
// when no key or more than one key fits.
bool find_script_key(const std::vector<std::vector<u8>>& scrambled_scripts, script_key& key,
                     std::string& error);
