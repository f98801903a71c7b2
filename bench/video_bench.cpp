#include <benchmark/benchmark.h>

#include <vector>

#include "platform/ega.h"
#include "platform/video.h"

// Converting the visible page through the palette into 320x200 pixels, as every presentation does.
static void BM_ConvertVisiblePage(benchmark::State& state) {
    for (int j = 0; j < plane_count; ++j) {
        for (int i = 0; i < page_bytes; ++i) video_planes[j][i] = static_cast<u8>(i * (j + 3));
    }
    for (u8 i = 0; i < 16; ++i) palette_registers[i] = palette_value_for_colour(i);
    std::vector<u32> pixels(320 * 200);
    for (auto _ : state) {
        convert_visible_page(pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConvertVisiblePage);
