#include "platform/dos_files.h"

#include <SDL3/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/keyboard.h"

u8 current_disk = 1;
std::string save_directory;

namespace {
SDL_IOStream* file_handles[file_handle_count] = {};

struct case_match {
    const char* wanted;
    std::string found;
};

SDL_EnumerationResult SDLCALL collect_case_match(void* userdata, const char*, const char* fname) {
    auto* match = static_cast<case_match*>(userdata);
    // Of several names that differ only in case, the first in byte order wins, so the choice does
    // not depend on the order in which the host lists its directory.
    if (SDL_strcasecmp(fname, match->wanted) == 0 &&
        (match->found.empty() || match->found.compare(fname) > 0)) {
        match->found = fname;
    }
    return SDL_ENUM_CONTINUE;
}

// The host name of a DOS file name: the name itself when it exists, otherwise an entry of the same
// directory that matches it without regard to case, otherwise the name itself again.
std::string resolve_host_name(const char* name) {
    SDL_PathInfo info;
    if (SDL_GetPathInfo(name, &info)) return name;
    const std::string full(name);
    const size_t slash = full.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : full.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? full : full.substr(slash + 1);
    if (leaf.empty()) return full;
    case_match match{leaf.c_str(), {}};
    if (!SDL_EnumerateDirectory(directory.c_str(), collect_case_match, &match) ||
        match.found.empty()) {
        return full;
    }
    return slash == std::string::npos ? match.found : directory + match.found;
}

SDL_IOStream* stream_of(u16 handle) {
    if (handle >= file_handle_count) return nullptr;
    return file_handles[handle];
}

// Opens the file for reading, asking for the current disk after every failure.
u16 open_asset(const char* name) {
    for (;;) {
        const u16 handle = dos_open(name, open_read_only);
        if (handle != dos_failure) return handle;
        prompt_insert_disk(current_disk);
    }
}
}  // namespace

u16 dos_open(const char* name, u16 mode) {
    if (name == nullptr) return dos_failure;
    u16 slot = 0;
    while (slot < file_handle_count && file_handles[slot] != nullptr) ++slot;
    if (slot == file_handle_count) return dos_failure;
    SDL_IOStream* stream = nullptr;
    if (mode == open_read_only) {
        stream = SDL_IOFromFile(resolve_host_name(name).c_str(), "rb");
    } else if (mode == open_write_create) {
        stream = SDL_IOFromFile(resolve_host_name(name).c_str(), "r+b");
        if (stream == nullptr) stream = SDL_IOFromFile(name, "w+b");
    } else {
        return dos_failure;
    }
    if (stream == nullptr) return dos_failure;
    file_handles[slot] = stream;
    return slot;
}

u16 dos_read(u16 handle, void* buffer, u16 count) {
    SDL_IOStream* stream = stream_of(handle);
    if (stream == nullptr || buffer == nullptr) return dos_failure;
    const size_t got = SDL_ReadIO(stream, buffer, count);
    if (SDL_GetIOStatus(stream) == SDL_IO_STATUS_ERROR) return dos_failure;
    return static_cast<u16>(got);
}

u16 dos_write(u16 handle, const void* buffer, u16 count) {
    SDL_IOStream* stream = stream_of(handle);
    if (stream == nullptr || buffer == nullptr) return dos_failure;
    const size_t put = SDL_WriteIO(stream, buffer, count);
    if (SDL_GetIOStatus(stream) == SDL_IO_STATUS_ERROR) return dos_failure;
    return static_cast<u16>(put);
}

u32 dos_seek(u16 handle, u16 offset_lo, u16 offset_hi, u16 origin) {
    SDL_IOStream* stream = stream_of(handle);
    if (stream == nullptr || origin > 2) return dos_seek_failure;
    // A high word of 0xFFFF makes the offset negative.
    const auto offset = static_cast<s32>((static_cast<u32>(offset_hi) << 16) | offset_lo);
    static constexpr SDL_IOWhence whence[3] = {SDL_IO_SEEK_SET, SDL_IO_SEEK_CUR, SDL_IO_SEEK_END};
    const Sint64 position = SDL_SeekIO(stream, offset, whence[origin]);
    if (position < 0 || position > 0x7FFFFFFF) return dos_seek_failure;
    return static_cast<u32>(position);
}

u16 dos_close(u16 handle) {
    SDL_IOStream* stream = stream_of(handle);
    if (stream == nullptr) return dos_failure;
    file_handles[handle] = nullptr;
    return SDL_CloseIO(stream) ? 0 : dos_failure;
}

int (*host_sync)(int descriptor) = fsync;

u16 dos_commit(u16 handle) {
    SDL_IOStream* stream = stream_of(handle);
    if (stream == nullptr || !SDL_FlushIO(stream)) return dos_failure;
    const SDL_PropertiesID properties = SDL_GetIOProperties(stream);
    auto descriptor = static_cast<int>(
        SDL_GetNumberProperty(properties, SDL_PROP_IOSTREAM_FILE_DESCRIPTOR_NUMBER, -1));
    if (descriptor < 0) {
        auto* file = static_cast<std::FILE*>(
            SDL_GetPointerProperty(properties, SDL_PROP_IOSTREAM_STDIO_FILE_POINTER, nullptr));
        if (file != nullptr) descriptor = fileno(file);
    }
    // A stream with no host file behind it cannot be made to last.
    if (descriptor < 0) return dos_failure;
    return host_sync(descriptor) == 0 ? 0 : dos_failure;
}

namespace {
// The host's answers of a file system that cannot sync a directory at all (some network and
// virtual mounts): nothing more of it can be forced onto the disk, which is no failure.
bool sync_not_supported(int error) {
    if (error == EINVAL || error == ENOTSUP || error == EROFS) return true;
#if EOPNOTSUPP != ENOTSUP
    if (error == EOPNOTSUPP) return true;
#endif
    return false;
}
}  // namespace

bool commit_directory_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        std::fprintf(stderr, "Unable to open the directory %s to force it onto the disk: %s\n",
                     directory.c_str(), std::strerror(errno));
        return false;
    }
    const int result = host_sync(descriptor);
    const int error = errno;
    close(descriptor);
    if (result == 0 || sync_not_supported(error)) return true;
    std::fprintf(stderr, "Unable to force the directory %s onto the disk: %s\n", directory.c_str(),
                 std::strerror(error));
    return false;
}

bool dos_handle_open(u16 handle) {
    return stream_of(handle) != nullptr;
}

void select_disk(u8 disk) {
    current_disk = disk;
}

s16 (*insert_disk_prompt_hook)(u8 disk) = nullptr;

s16 prompt_insert_disk(u8 disk) {
    current_disk = disk;
    if (insert_disk_prompt_hook != nullptr) return insert_disk_prompt_hook(current_disk);
    // No text windows yet (a tool, say): the prompt is only the wait for a key.
    flush_keyboard();
    return read_key();
}

u16 read_asset_file(const char* name, void* destination, u16 count) {
    const u16 handle = open_asset(name);
    const u16 got = dos_read(handle, destination, count);
    dos_close(handle);
    return got == dos_failure ? 0 : got;
}

u16 read_asset_sized(const char* name, void* destination, u16 capacity, u16* loaded) {
    const u16 handle = open_asset(name);
    u8 length_word[2];
    if (dos_read(handle, length_word, 2) != 2) {
        std::fputs("Unsupported native asset length-prefix stack state (1F3D:0665 BP-2)\n", stderr);
        std::_Exit(EXIT_FAILURE);
    }
    const u16 length = static_cast<u16>(length_word[0] | (length_word[1] << 8));
    u16 wanted = length;
    if (length > capacity) {
        // Mended [length-word-bounds]: a damaged file: keep what fits and say which file it was.
        std::fprintf(stderr, "%s: length word %u is larger than the %u bytes its buffer holds\n",
                     name, static_cast<unsigned>(length), static_cast<unsigned>(capacity));
        wanted = capacity;
    }
    const u16 got = dos_read(handle, destination, wanted);
    dos_close(handle);
    if (loaded != nullptr) *loaded = got == dos_failure ? 0 : got;
    return 1;
}

std::string save_file_path(const char* name) {
    return save_directory + name;
}

u16 open_save_for_reading(const char* name) {
    const u16 handle = dos_open(save_file_path(name).c_str(), open_read_only);
    if (handle != dos_failure || save_directory.empty()) return handle;
    return dos_open(name, open_read_only);
}
