/*
 * Converts place maps between their binary files and an editable, line-based text, in both
 * directions. Going to text, the file's size picks the layout, the contents are decoded, and each
 * filled slot becomes one statement followed by the tile grid. Going back, the text is split into
 * lines, the first word of a line picks a handler that fills one map structure, and encoding
 * happens only after the closing checks. Both directions keep tiles in blocks of 64 bytes, 8 by 8,
 * numbered row by row across the place, so the index arithmetic in the writer and the reader must
 * stay the same. The caller's output is assigned only on success; a failure returns false with a
 * message.
 */
#include "map_text.h"

#include <cctype>
#include <cstring>

#include "tool_support.h"
#include "world/map_files.h"

namespace {

// Tile size of the map room, 4 by 3 cells. The writer prints it and the reader accepts no other
// size for a room.
constexpr int room_width = 32;
constexpr int room_height = 24;

// Turns a fixed-size name field into a quoted string that `tokenize` can read back. Zero bytes at
// the end count as padding and are dropped, while a zero between other bytes is kept as \x00. A
// field of zeros gives an empty pair of quotes.
std::string quote(const u8* bytes, std::size_t size) {
    std::size_t end = size;
    while (end > 0 && bytes[end - 1] == 0) --end;
    std::string out = "\"";
    for (std::size_t i = 0; i < end; ++i) {
        const u8 c = bytes[i];
        // Without the backslash, a quote inside the name would end the string early when it is
        // read back.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            // Bytes outside printable ASCII become \x and two digits. The substr drops the
            // two-character prefix of `hex_text`, here and in the tile rows.
            out += "\\x" + hex_text(c, 2).substr(2);
        }
    }
    return out + "\"";
}

// The tiles of the rectangle and the blocks outside it, as text.
void append_tiles(std::string& out, const u8 (*blocks)[64], int block_count, int width,
                  int height) {
    // Width and height must be multiples of 8, and the blocks must cover the rectangle; the
    // callers see to both. With width 32 there are 4 blocks to a row, so tile x=9, y=10 lies in
    // block 1*4+1 = 5 at byte 2*8+1 = 17.
    const int cols = width / 8;
    out += "tiles\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int block = (y / 8) * cols + x / 8;
            if (x > 0) out += ' ';
            out += hex_text(blocks[block][(y % 8) * 8 + x % 8], 2).substr(2);
        }
        out += '\n';
    }
    // Blocks from this number on lie outside the rectangle: for 32 x 24 tiles that is 12 and up.
    // Those with a nonzero byte are written as `block` statements, so that their contents are not
    // lost on the way through text.
    const int used = cols * (height / 8);
    for (int k = used; k < block_count; ++k) {
        bool empty = true;
        for (int i = 0; i < 64; ++i) empty = empty && blocks[k][i] == 0;
        if (empty) continue;
        out += "block " + std::to_string(k) + "\n";
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                if (c > 0) out += ' ';
                out += hex_text(blocks[k][r * 8 + c], 2).substr(2);
            }
            out += '\n';
        }
    }
}

// Accepts the whole text or nothing, and checks the result against lo and hi, both inclusive.
// `value` is written only on success, `error` only on failure.
bool parse_number(const std::string& text, long lo, long hi, long& value, std::string& error) {
    if (text.empty()) {
        error = "expected a number";
        return false;
    }
    // Decimal, or hexadecimal after 0x; an optional minus sign.
    std::size_t i = 0;
    const bool negative = text[0] == '-';
    if (negative) ++i;
    int base = 10;
    // The length test comes first so that text[i + 1] exists. A lone "0" stays decimal.
    if (text.size() > i + 1 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    long v = 0;
    const std::size_t digits = i;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d = 0;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            break;
        }
        // Once v has reached 0x10000000 it is above every limit passed in here, so more digits are
        // not added. The loop still runs on, to find a bad character further along.
        if (v < 0x10000000) v = v * base + d;
    }
    // The first test catches leftovers, as in "12z"; the second catches input without digits, such
    // as "-" or "0x".
    if (i != text.size() || i == digits) {
        error = "'" + text + "' is not a number";
        return false;
    }
    if (negative) v = -v;
    if (v < lo || v > hi) {
        error = std::to_string(v) + " is outside " + std::to_string(lo) + "-" + std::to_string(hi);
        return false;
    }
    value = v;
    return true;
}

// One piece of a line. A quoted piece sets `string` and keeps its decoded content in `bytes`,
// leaving `text` empty; a plain word uses `text` alone. Callers must therefore look at `string`
// before they use `text`.
struct token {
    bool string = false;
    std::string text;
    std::vector<u8> bytes;
};

// Splits a line at blanks and appends the pieces to `tokens`. An empty pair of quotes still yields
// a token, with no bytes. After a failure `tokens` may hold the pieces read so far.
bool tokenize(const std::string& line, std::vector<token>& tokens, std::string& error) {
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // A comment starts only where a token could start: "a ;b" ends after a, but "a;b" is one
        // word.
        if (c == ';') break;
        token t;
        if (c == '"') {
            t.string = true;
            ++i;
            while (i < line.size() && line[i] != '"') {
                // A backslash as the last character of the line has nothing to escape. It is taken
                // as a plain byte, and the missing closing quote is then reported below.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    const char e = line[i + 1];
                    if (e == '"' || e == '\\') {
                        t.bytes.push_back(static_cast<u8>(e));
                        i += 2;
                    } else if (e == 'x' && i + 3 < line.size() &&
                               std::isxdigit(static_cast<unsigned char>(line[i + 2])) != 0 &&
                               std::isxdigit(static_cast<unsigned char>(line[i + 3])) != 0) {
                        long v = 0;
                        std::string ignored;
                        // Both characters were just checked to be hexadecimal digits, so this
                        // cannot fail and its result and message can be ignored.
                        parse_number("0x" + line.substr(i + 2, 2), 0, 255, v, ignored);
                        t.bytes.push_back(static_cast<u8>(v));
                        i += 4;
                    } else {
                        error = "unknown escape in a name";
                        return false;
                    }
                } else {
                    t.bytes.push_back(static_cast<u8>(line[i]));
                    ++i;
                }
            }
            // The loop stops at the closing quote or at the end of the line; a string cannot run
            // on into the next line.
            if (i >= line.size()) {
                error = "missing closing '\"'";
                return false;
            }
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                t.text += line[i++];
            }
        }
        tokens.push_back(std::move(t));
    }
    return true;
}

// A door coordinate: a position word, or @T.H for tile T of the sector and half step H.
bool parse_coordinate(const std::string& text, int sector_part, bool have_sector, bool is_x,
                      u16& value, std::string& error) {
    // Without the @ the text is the full 16-bit position and needs no sector. `map_file_to_text`
    // writes doors in this form.
    if (text.empty() || text[0] != '@') {
        long v = 0;
        if (!parse_number(text, 0, 0xFFFF, v, error)) return false;
        value = static_cast<u16>(v);
        return true;
    }
    if (!have_sector) {
        error = "a door given by tiles needs a `sector` line first";
        return false;
    }
    const std::size_t dot = text.find('.');
    long tile = 0;
    long half = 0;
    // The missing dot must be tested first, because the two substr calls rely on its position. If
    // a dot is there, the more exact message from `parse_number` is kept.
    if (dot == std::string::npos || !parse_number(text.substr(1, dot - 1), 0, 63, tile, error) ||
        !parse_number(text.substr(dot + 1), 0, 1, half, error)) {
        if (error.empty() || dot == std::string::npos) {
            error = "'" + text + "' is not @TILE.HALF (tile 0-63, half 0 or 1)";
        }
        return false;
    }
    // The position is packed as cell in bits 4-7 and half step within the cell in bits 0-3, with
    // the sector part above them: from bit 8 for x, from bit 12 for y. For sector 0x35, "@13.1"
    // gives cell 1 and step 5*2+1 = 11, so x is 0x51B (sector part 5) and y is 0x301B (sector part
    // 3).
    const int cell = static_cast<int>(tile / 8);
    const int step = static_cast<int>((tile % 8) * 2 + half);
    const int sector_bits = is_x ? (sector_part << 8) : (sector_part << 12);
    value = static_cast<u16>(sector_bits | (cell << 4) | step);
    return true;
}

}  // namespace

// The two layouts are told apart by size alone, and any other size is refused before decoding.
// `text` is assigned at the end of each successful path, so a failure leaves it as it was.
bool map_file_to_text(const std::vector<u8>& file, std::string& text, std::string& error) {
    std::string out;
    if (file.size() == map_room_file_size) {
        u8 blocks[map_room_blocks][64];
        decode_map_room(file.data(), file.size(), blocks);
        out +=
            "room\nsize " + std::to_string(room_width) + " " + std::to_string(room_height) + "\n";
        append_tiles(out, blocks, map_room_blocks, room_width, room_height);
        text = out;
        return true;
    }
    if (file.size() != map_file_size) {
        error = "a map file has " + std::to_string(map_file_size) + " bytes (or " +
                std::to_string(map_room_file_size) + " for the map room), this one " +
                std::to_string(file.size());
        return false;
    }
    map_file_contents map;
    decode_map_file(file.data(), file.size(), map);
    // `append_tiles` relies on this: a size that is not whole cells, or more than 64 of them,
    // would make its block index wrong or run past the 64 blocks.
    if (map.width % 8 != 0 || map.height % 8 != 0 || (map.width / 8) * (map.height / 8) > 64) {
        error = "the place's size " + std::to_string(map.width) + " x " +
                std::to_string(map.height) + " is not whole cells within 64 blocks";
        return false;
    }
    out += "map\n";
    out += "unused " + std::to_string(map.unused) + "\n";
    out += "origin " + std::to_string(map.first_col) + " " + std::to_string(map.first_row) + "\n";
    out += "size " + std::to_string(map.width) + " " + std::to_string(map.height) + "\n";
    // Slots holding only zeros are skipped. The slot number is written with each of the others, so
    // the gaps do not shift them.
    for (int i = 0; i < 8; ++i) {
        bool empty = true;
        for (u8 b : map.people_names[i]) empty = empty && b == 0;
        if (!empty)
            out += "person " + std::to_string(i) + " " + quote(map.people_names[i], 16) + "\n";
    }
    for (int i = 0; i < 16; ++i) {
        // A door counts as empty only if its position, building and name are all zero; one nonzero
        // byte is enough to have it written.
        bool empty = map.door_x[i] == 0 && map.door_y[i] == 0 && map.door_buildings[i] == 0;
        for (u8 b : map.place_names[i]) empty = empty && b == 0;
        if (empty) continue;
        // The building byte is shown signed, so 255 appears as -1. The reader takes -128 to 255,
        // and both spellings give the same byte.
        out += "door " + std::to_string(i) + " " + hex_text(map.door_x[i], 4) + " " +
               hex_text(map.door_y[i], 4) + " " +
               std::to_string(static_cast<s8>(map.door_buildings[i])) + " " +
               quote(map.place_names[i], 16) + "\n";
    }
    // Written even when its values are zero, and on one line, since the reader wants the eight
    // values together.
    out += "spawn";
    for (u8 d : map.spawn_doors) out += " " + std::to_string(d);
    out += "\n";
    for (int b = 0; b < 2; ++b) {
        bool empty = true;
        for (u8 v : map.unread_blocks[b]) empty = empty && v == 0;
        if (empty) continue;
        out += "unread " + std::to_string(b);
        for (u8 v : map.unread_blocks[b]) out += " " + hex_text(v, 2);
        out += "\n";
    }
    append_tiles(out, map.place_tiles, 64, map.width, map.height);
    text = out;
    return true;
}

// Reads the text into one structure and encodes it at the end. `file` is not touched until the
// checks have passed, so a failed conversion leaves the caller's bytes alone.
bool map_text_to_file(const std::string& text, std::vector<u8>& file, std::string& error) {
    // Value-initialised, because a statement may be left out and its fields then go to the encoder
    // as they start here.
    map_file_contents map{};
    bool room = false;
    bool kind_given = false;
    bool size_given = false;
    int sector = 0;
    bool have_sector = false;
    bool tiles_given = false;
    bool any_symbol = false;
    // Tile code for each possible character byte, or -1 where no symbol is defined. The index is
    // cast to u8 because a plain char may be negative.
    int symbol_code[256];
    for (int& c : symbol_code) c = -1;

    // The lines are split up front so that `tiles` and `block` can take the rows below them by
    // moving the line index on.
    std::vector<std::string> lines;
    std::size_t start = 0;
    // With <= the empty piece after a final newline is kept as a line, and empty text gives one
    // empty line. At the end, start becomes size + 1 and the loop stops.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Removes the carriage return of CRLF text and trailing blanks. In a row of symbols these
        // would otherwise count as tiles.
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    // Always returns false, so that a handler can report and leave in one statement. The index
    // counts from 0, the message from 1.
    auto fail = [&](std::size_t index, const std::string& message) {
        error = "line " + std::to_string(index + 1) + ": " + message;
        return false;
    };

    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == ';') continue;
        std::vector<token> t;
        std::string message;
        if (!tokenize(line, t, message)) return fail(n, message);
        if (t.empty()) continue;
        const std::string word = t[0].text;
        // Reads token i as a number; token 0 is the statement word. A quoted token is refused here
        // because its `text` is empty.
        auto number = [&](std::size_t i, long lo, long hi, long& v) {
            if (i >= t.size() || t[i].string) {
                message = "`" + word + "` needs more values";
                return false;
            }
            return parse_number(t[i].text, lo, hi, v, message);
        };
        // The count includes the statement word, so `count_is(3)` asks for two values.
        auto count_is = [&](std::size_t count) {
            if (t.size() == count) return true;
            message = "`" + word + "` takes " + std::to_string(count - 1) + " values";
            return false;
        };
        // The first statement fixes the kind for the rest of the text. In a room, only `size`,
        // `symbol`, `tiles` and `block` are accepted; the other words fall through to the unknown
        // statement error.
        if (!kind_given) {
            if (word != "map" && word != "room")
                return fail(n, "the text must start with `map` or `room`");
            if (t.size() != 1) return fail(n, "`" + word + "` takes no values");
            room = word == "room";
            kind_given = true;
            continue;
        }
        long a = 0;
        long b = 0;
        if (word == "unused" && !room) {
            if (!count_is(2) || !number(1, 0, 255, a)) return fail(n, message);
            map.unused = static_cast<u8>(a);
        } else if (word == "origin" && !room) {
            if (!count_is(3) || !number(1, 0, 7, a) || !number(2, 0, 7, b)) return fail(n, message);
            map.first_col = static_cast<u8>(a);
            map.first_row = static_cast<u8>(b);
        } else if (word == "size") {
            // At most 64 by 64 tiles in multiples of 8 means at most 8 by 8 cells, which just
            // fills the 64 blocks.
            if (!count_is(3) || !number(1, 8, 64, a) || !number(2, 8, 64, b))
                return fail(n, message);
            if (a % 8 != 0 || b % 8 != 0)
                return fail(n, "the size must be whole cells (multiples of 8)");
            if (room && (a != room_width || b != room_height)) {
                return fail(n, "the map room is 32 x 24 tiles");
            }
            map.width = static_cast<u8>(a);
            map.height = static_cast<u8>(b);
            size_given = true;
        } else if (word == "sector" && !room) {
            // The sector is not stored in the map. It only completes @ coordinates on the `door`
            // lines after it: the low four bits go to x, the high four to y.
            if (!count_is(2) || !number(1, 0, 255, a)) return fail(n, message);
            sector = static_cast<int>(a);
            have_sector = true;
        } else if (word == "person" && !room) {
            if (!count_is(3) || !number(1, 0, 7, a)) return fail(n, message);
            if (!t[2].string) return fail(n, "a person's name is quoted");
            if (t[2].bytes.size() > 16) return fail(n, "a name has at most 16 characters");
            // Clearing first pads a short name with zeros, and keeps the tail of a longer name out
            // if the same person is given twice. A full 16-byte name has no terminating zero.
            std::memset(map.people_names[a], 0, 16);
            std::memcpy(map.people_names[a], t[2].bytes.data(), t[2].bytes.size());
        } else if (word == "door" && !room) {
            if (!count_is(6) || !number(1, 0, 15, a)) return fail(n, message);
            u16 x = 0;
            u16 y = 0;
            // A quoted position fails before `parse_coordinate` has set a message, hence the
            // fallback text.
            if (t[2].string || t[3].string ||
                !parse_coordinate(t[2].text, sector & 15, have_sector, true, x, message) ||
                !parse_coordinate(t[3].text, sector >> 4, have_sector, false, y, message)) {
                return fail(n, message.empty() ? "bad door position" : message);
            }
            if (!number(4, -128, 255, b)) return fail(n, message);
            if (!t[5].string) return fail(n, "a place name is quoted");
            if (t[5].bytes.size() > 16) return fail(n, "a name has at most 16 characters");
            map.door_x[a] = x;
            map.door_y[a] = y;
            map.door_buildings[a] = static_cast<u8>(b);
            std::memset(map.place_names[a], 0, 16);
            std::memcpy(map.place_names[a], t[5].bytes.data(), t[5].bytes.size());
        } else if (word == "spawn" && !room) {
            if (!count_is(9)) return fail(n, message);
            for (int i = 0; i < 8; ++i) {
                // Each value is limited to 0-15, the same range as the door numbers.
                if (!number(static_cast<std::size_t>(i + 1), 0, 15, a)) return fail(n, message);
                map.spawn_doors[i] = static_cast<u8>(a);
            }
        } else if (word == "unread" && !room) {
            if (!count_is(34) || !number(1, 0, 1, a)) return fail(n, message);
            for (int i = 0; i < 32; ++i) {
                if (!number(static_cast<std::size_t>(i + 2), 0, 255, b)) return fail(n, message);
                map.unread_blocks[a][i] = static_cast<u8>(b);
            }
        } else if (word == "symbol") {
            // The character has to survive `tokenize` as a one-byte word, so a blank, a semicolon
            // or a double quote cannot be a symbol, nor can a character of several bytes.
            if (!count_is(3) || t[1].string || t[1].text.size() != 1 || !number(2, 0, 255, a)) {
                return fail(n,
                            message.empty() ? "`symbol` takes one character and a code" : message);
            }
            symbol_code[static_cast<u8>(t[1].text[0])] = static_cast<int>(a);
            any_symbol = true;
        } else if (word == "tiles") {
            // The size gives both the number of rows to take and the block index of each tile, so
            // it has to be known here.
            if (!size_given) return fail(n, "`tiles` needs a `size` line first");
            if (tiles_given) return fail(n, "`tiles` given twice");
            if (t.size() != 1) return fail(n, "`tiles` takes no values");
            tiles_given = true;
            const int cols = map.width / 8;
            if (cols * (map.height / 8) > 64) return fail(n, "the place has more than 64 cells");
            for (int y = 0; y < map.height; ++y) {
                // Moves the outer loop's own index, so the rows are not read again as statements.
                // Blank lines and comment lines are not skipped in between: each line taken must
                // be a full row.
                ++n;
                if (n >= lines.size())
                    return fail(n - 1, "the tiles end after " + std::to_string(y) + " rows");
                const std::string& row = lines[n];
                std::vector<int> codes;
                // One `symbol` line before `tiles` switches the whole grid to one character per
                // tile, with no blanks and no comments in the rows. Without it, rows are two-digit
                // codes separated by blanks.
                if (any_symbol) {
                    for (char c : row) {
                        const int code = symbol_code[static_cast<u8>(c)];
                        if (code < 0) return fail(n, std::string("no symbol '") + c + "'");
                        codes.push_back(code);
                    }
                } else {
                    std::vector<token> cells;
                    if (!tokenize(row, cells, message)) return fail(n, message);
                    for (const token& cell : cells) {
                        // Exactly two digits are required, so "7" and "0x07" are refused. The
                        // parse below then cannot fail.
                        if (cell.string || cell.text.size() != 2 ||
                            std::isxdigit(static_cast<unsigned char>(cell.text[0])) == 0 ||
                            std::isxdigit(static_cast<unsigned char>(cell.text[1])) == 0) {
                            return fail(n, "tile codes are two hexadecimal digits, not '" +
                                               cell.text + "'");
                        }
                        long v = 0;
                        parse_number("0x" + cell.text, 0, 255, v, message);
                        codes.push_back(static_cast<int>(v));
                    }
                }
                // Also keeps the codes[x] access below in range.
                if (static_cast<int>(codes.size()) != map.width) {
                    return fail(n, "a row has " + std::to_string(codes.size()) +
                                       " tiles, the place is " + std::to_string(map.width) +
                                       " wide");
                }
                for (int x = 0; x < map.width; ++x) {
                    // The inverse of the index in `append_tiles`. With width 40 there are 5 blocks
                    // to a row, so x=17, y=9 goes to block 1*5+2 = 7, byte 1*8+1 = 9.
                    map.place_tiles[(y / 8) * cols + x / 8][(y % 8) * 8 + x % 8] =
                        static_cast<u8>(codes[static_cast<std::size_t>(x)]);
                }
            }
        } else if (word == "block") {
            // A block is addressed by its raw number, whatever the size of the place. A number
            // inside the rectangle is allowed too, and then the later of `block` and `tiles` wins.
            // The rows are hexadecimal even when symbols are defined.
            const int max_block = room ? map_room_blocks - 1 : 63;
            if (!count_is(2) || !number(1, 0, max_block, a)) return fail(n, message);
            for (int r = 0; r < 8; ++r) {
                ++n;
                if (n >= lines.size()) return fail(n - 1, "a block has 8 rows");
                std::vector<token> cells;
                if (!tokenize(lines[n], cells, message)) return fail(n, message);
                if (cells.size() != 8) return fail(n, "a block row has 8 tile codes");
                for (int c = 0; c < 8; ++c) {
                    long v = 0;
                    if (cells[static_cast<std::size_t>(c)].string ||
                        !parse_number("0x" + cells[static_cast<std::size_t>(c)].text, 0, 255, v,
                                      message)) {
                        return fail(n, "tile codes are two hexadecimal digits");
                    }
                    map.place_tiles[a][r * 8 + c] = static_cast<u8>(v);
                }
            }
        } else {
            return fail(n, "unknown statement `" + word + "`" + (room ? " in a room" : ""));
        }
    }
    // Reached when the text holds only blank lines and comments.
    if (!kind_given) {
        error = "the text must start with `map` or `room`";
        return false;
    }
    // As `tiles` insists on a `size` before it, this check also guarantees that a size was given.
    if (!tiles_given) {
        error = "no `tiles`";
        return false;
    }
    if (room) {
        // The encoder receives only a pointer, so the vector must have its full length first.
        file.assign(map_room_file_size, 0);
        encode_map_room(map.place_tiles, file.data());
        return true;
    }
    // Checked last because `origin` and `size` may come in either order. A sector is 8 cells each
    // way: from column 5 a width of 24 fits (5+3 = 8), but 32 does not (5+4 = 9). A room has no
    // origin and has returned already.
    if (map.first_col + map.width / 8 > 8 || map.first_row + map.height / 8 > 8) {
        error = "the place reaches outside its sector";
        return false;
    }
    file.assign(map_file_size, 0);
    encode_map_file(map, file.data());
    return true;
}
