#include <benchmark/benchmark.h>

#include <vector>

#include "assets/cmp.h"
#include "assets/cmp_encode.h"
#include "platform/ega.h"

namespace {
// A title-like picture: flat sky, stripes, and a noisy band, so all packet kinds occur.
std::vector<u8> sample_picture() {
    std::vector<u8> colours(320 * 200);
    u32 seed = 1;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            seed = seed * 1664525u + 1013904223u;
            u8 c = 1;
            if (y >= 60 && y < 120) c = static_cast<u8>((x / 5 + y / 7) % 16);
            if (y >= 120) c = static_cast<u8>((seed >> 24) & ((x / 40) % 2 == 0 ? 0x0F : 0x03));
            colours[static_cast<size_t>(y * 320 + x)] = c;
        }
    }
    return pack_pixels(colours.data());
}

void unpack_benchmark(benchmark::State& state, u8 order) {
    const std::vector<u8> picture = sample_picture();
    const std::vector<u8> file = encode_cmp_file(picture.data(), order);
    std::vector<u8> out(picture_bytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(unpack_cmp(file.data() + 2, file.size() - 2, out.data()));
        benchmark::ClobberMemory();
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * picture_bytes);
}
}  // namespace

// Unpacking a full-screen picture stored in row order.
static void BM_UnpackCmpRows(benchmark::State& state) {
    unpack_benchmark(state, cmp_order_rows);
}
BENCHMARK(BM_UnpackCmpRows);

// The same picture stored down the byte columns.
static void BM_UnpackCmpColumns(benchmark::State& state) {
    unpack_benchmark(state, cmp_order_columns);
}
BENCHMARK(BM_UnpackCmpColumns);

// Converting a whole unpacked picture to plane order in place, as the shapes sheet is.
static void BM_ConvertToPlaneOrder(benchmark::State& state) {
    std::vector<u8> picture = sample_picture();
    for (auto _ : state) {
        convert_to_plane_order(picture.data(), picture.data(), picture_bytes / 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * picture_bytes);
}
BENCHMARK(BM_ConvertToPlaneOrder);

// Writing a whole picture into the picture page.
static void BM_PutPackedPicture(benchmark::State& state) {
    const std::vector<u8> picture = sample_picture();
    for (auto _ : state) {
        put_packed_picture(picture.data(), seg_a800);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * picture_bytes);
}
BENCHMARK(BM_PutPackedPicture);

// Encoding a picture file (for the asset tools; not on any game path).
static void BM_EncodeCmp(benchmark::State& state) {
    const std::vector<u8> picture = sample_picture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(encode_cmp_file(picture.data(), cmp_order_rows));
    }
}
BENCHMARK(BM_EncodeCmp)->Unit(benchmark::kMillisecond);
