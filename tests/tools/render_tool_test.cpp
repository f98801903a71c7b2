// ironvale-render: a short recorded session rendered losslessly and decoded back with FFmpeg's
// libraries shows the frames the game presented, at their times, with its sound; bad input is
// refused with status 2 and leaves no file behind.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "flow/startup.h"
#include "host/session.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/recovery.h"
#include "platform/screenshot.h"
#include "platform/video.h"
#include "png_io.h"
#include "support/harness.h"
#include "support/replay.h"

namespace fs = std::filesystem;

namespace {
const std::string tool = std::string(IRV_BINARY_DIR) + "/ironvale-render";
constexpr u64 tick_ns = 1000000000ull / 70;
constexpr u64 origin_ns = 1000000000ull;

// The logo and the title music ended, a new game, three steps south; the session ends at tick
// 700. The title music plays from the logo's end (tick 3) to the key at tick 40.
constexpr const char* session_text =
    "sound_cycles 240\n"
    "3 0 key 120 27 0\n"
    "40 0 key 107 14 0\n"
    "80 0 key 121 28 0\n"
    "500 0 key 1073741905 81 0\n"
    "504 0 key 1073741905 81 0\n"
    "508 0 key 1073741905 81 0\n"
    "700 0 end\n";
constexpr u32 end_tick = 700;
// Ticks at which the game's screenshot is compared with the video: the first-time question, and
// the town before the party moves.
constexpr u32 shot_ticks[] = {70, 450};

struct decoded {
    double duration_s = 0;
    std::vector<double> frame_s;           // presentation times
    std::vector<std::vector<u32>> frames;  // RGBA, width x height
    int width = 0, height = 0;
    std::vector<float> sound;  // mono, 48 kHz
    std::string video_codec, audio_codec;
};

// Decodes the whole file with libavformat/libavcodec.
bool decode_file(const std::string& path, decoded& out, std::string& error) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        error = "cannot open";
        return false;
    }
    struct closer {
        AVFormatContext*& f;
        ~closer() { avformat_close_input(&f); }
    } close_format{format};
    if (avformat_find_stream_info(format, nullptr) < 0) {
        error = "no stream info";
        return false;
    }
    out.duration_s = static_cast<double>(format->duration) / AV_TIME_BASE;
    AVCodecContext* codecs[8] = {};
    for (unsigned i = 0; i < format->nb_streams && i < 8; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (codec == nullptr) continue;
        codecs[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(codecs[i], par);
        if (avcodec_open2(codecs[i], codec, nullptr) < 0) {
            error = "cannot open decoder";
            return false;
        }
        (par->codec_type == AVMEDIA_TYPE_VIDEO ? out.video_codec : out.audio_codec) =
            avcodec_get_name(par->codec_id);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&](unsigned index) {
        AVCodecContext* c = codecs[index];
        const AVRational tb = format->streams[index]->time_base;
        while (avcodec_receive_frame(c, frame) == 0) {
            if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
                EXPECT_EQ(frame->format, AV_PIX_FMT_GBRP);
                out.width = frame->width;
                out.height = frame->height;
                std::vector<u32> rgba(static_cast<size_t>(frame->width * frame->height));
                for (int y = 0; y < frame->height; ++y) {
                    for (int x = 0; x < frame->width; ++x) {
                        const u32 g = frame->data[0][y * frame->linesize[0] + x];
                        const u32 b = frame->data[1][y * frame->linesize[1] + x];
                        const u32 r = frame->data[2][y * frame->linesize[2] + x];
                        rgba[static_cast<size_t>(y * frame->width + x)] =
                            r | (g << 8) | (b << 16) | 0xFF000000u;
                    }
                }
                out.frames.push_back(std::move(rgba));
                out.frame_s.push_back(static_cast<double>(frame->best_effort_timestamp) *
                                      av_q2d(tb));
            } else {
                // Opus decodes to floats; planar or packed, mono either way.
                const auto* samples = reinterpret_cast<const float*>(frame->data[0]);
                if (frame->format == AV_SAMPLE_FMT_FLT || frame->format == AV_SAMPLE_FMT_FLTP) {
                    out.sound.insert(out.sound.end(), samples, samples + frame->nb_samples);
                }
            }
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        const auto index = static_cast<unsigned>(packet->stream_index);
        if (index < 8 && codecs[index] != nullptr &&
            avcodec_send_packet(codecs[index], packet) >= 0) {
            drain(index);
        }
        av_packet_unref(packet);
    }
    for (unsigned i = 0; i < 8; ++i) {
        if (codecs[i] == nullptr) continue;
        avcodec_send_packet(codecs[i], nullptr);
        drain(i);
        avcodec_free_context(&codecs[i]);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return true;
}

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the game presented, seen from inside the same replay: the frame numbers (1/70 s) of the
// presentations of a changed screen, and the first picture.
std::set<u64> presented_frames;
std::vector<u32> first_picture;
void note_presentation() {
    const u64 frame = (clock_now_ns() - origin_ns) / tick_ns;
    presented_frames.insert(frame);
    // The last presentation within the first 1/70 s is the first frame.
    if (frame == *presented_frames.begin()) {
        const screen_capture capture = capture_screen();
        first_picture.assign(capture.rgba.begin(), capture.rgba.end());
    }
}
// F12 at the chosen ticks, as the player presses it.
size_t next_shot = 0;
void press_screenshot_key(u64 now_ns) {
    if (next_shot < std::size(shot_ticks) &&
        now_ns - origin_ns >= shot_ticks[next_shot] * tick_ns) {
        ++next_shot;
        SDL_Event event{};
        event.type = SDL_EVENT_KEY_DOWN;
        event.key.scancode = SDL_SCANCODE_F12;
        event.key.key = SDLK_F12;
        event.key.down = true;
        SDL_PushEvent(&event);
    }
}

class RenderToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(tool)) << "ironvale-render is built beside the program";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("irv_render_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "shots");
        std::ofstream(dir / "short.rec") << session_text;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string quoted(const fs::path& p) const { return "'" + p.string() + "'"; }
    fs::path dir;
};
}  // namespace

TEST_F(RenderToolTest, AShortSessionDecodesToTheGamesFramesTimesAndSound) {
    const fs::path out = dir / "short.webm";
    ASSERT_EQ(
        run(tool + " " + quoted(dir / "short.rec") + " " + quoted(out) +
            " --scale 1 --lossless --assets " + IRV_BINARY_DIR + " > " + quoted(dir / "said.txt")),
        0);
    std::ifstream said_file(dir / "said.txt");
    std::string said((std::istreambuf_iterator<char>(said_file)), {});
    EXPECT_NE(said.find(": 10.00 s of game in "), std::string::npos) << said;

    // The same session replayed here, watching what the game presents and taking its screenshots.
    {
        sample_world_copy world(IRV_BINARY_DIR, "render_tool");
        ASSERT_TRUE(world.complete());
        harness_session harness;
        reset_game_state();
        screenshot_folder = (dir / "shots").string();
        session_recording recording;
        std::string error;
        ASSERT_TRUE(parse_session_recording(session_text, recording, error)) << error;
        presented_frames.clear();
        next_shot = 0;
        frame_presented_hook = note_presentation;
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(begin_session(nullptr, &recording, false, press_screenshot_key));
        run_with_recovery(game_main);
        end_session();
        ::testing::internal::GetCapturedStdout();
        frame_presented_hook = nullptr;
        screenshot_folder.clear();
    }
    ASSERT_EQ(next_shot, std::size(shot_ticks));

    decoded video;
    std::string error;
    ASSERT_TRUE(decode_file(out.string(), video, error)) << error;
    EXPECT_EQ(video.video_codec, "vp9");
    EXPECT_EQ(video.audio_codec, "opus");
    EXPECT_EQ(video.width, 320);
    EXPECT_EQ(video.height, 200);
    // 700 ticks of 1/70 s: 10 s, within one frame.
    EXPECT_NEAR(video.duration_s, end_tick / 70.0, 1.0 / 70);
    // One frame for each 1/70 s in which a changed screen was presented, and the last held once
    // more at the end.
    ASSERT_FALSE(presented_frames.empty());
    const size_t expected_frames =
        presented_frames.size() + (*presented_frames.rbegin() < end_tick ? 1 : 0);
    EXPECT_EQ(video.frames.size(), expected_frames);
    ASSERT_FALSE(video.frames.empty());
    EXPECT_NEAR(video.frame_s[0], static_cast<double>(*presented_frames.begin()) / 70, 0.002);
    EXPECT_TRUE(video.frames[0] == first_picture) << "the first frame is the first picture";
    for (size_t i = 1; i < video.frame_s.size(); ++i) {
        EXPECT_GT(video.frame_s[i], video.frame_s[i - 1]) << "frames in order, at " << i;
    }
    // Every presented frame at its 1/70 s.
    size_t nth = 0;
    for (const u64 frame : presented_frames) {
        ASSERT_LT(nth, video.frame_s.size());
        EXPECT_NEAR(video.frame_s[nth], static_cast<double>(frame) / 70, 0.001) << nth;
        ++nth;
    }

    // At each chosen tick the frame on show is the game's screenshot.
    for (size_t k = 0; k < std::size(shot_ticks); ++k) {
        const double at = shot_ticks[k] / 70.0;
        size_t shown = 0;
        for (size_t i = 0; i < video.frames.size(); ++i) {
            if (video.frame_s[i] <= at + 0.0005) shown = i;
        }
        char name[64];
        std::snprintf(name, sizeof name, "ironvale-%04zu.png", k + 1);
        rgba_image shot;
        ASSERT_TRUE(read_png((dir / "shots" / name).string(), shot, error)) << error;
        ASSERT_EQ(shot.width, 320);
        EXPECT_TRUE(video.frames[shown] == shot.pixels) << "tick " << shot_ticks[k];
    }

    // The title music sounds between the logo's end and tick 40; the sound runs the whole session.
    EXPECT_NEAR(static_cast<double>(video.sound.size()) / 48000, end_tick / 70.0, 0.05);
    double energy = 0;
    const size_t from = 48000 * 10 / 70;
    const size_t to = 48000 * 35 / 70;
    ASSERT_GT(video.sound.size(), to);
    for (size_t i = from; i < to; ++i) energy += video.sound[i] * video.sound[i];
    EXPECT_GT(std::sqrt(energy / static_cast<double>(to - from)), 0.01) << "the title music";
}

TEST_F(RenderToolTest, BadInputIsRefusedWithStatusTwoAndNoFileLeft) {
    std::ofstream(dir / "damaged.rec") << "sound_cycles 240\n3 0 key 120 27 0\n2 0 key 1 2 0\n";
    const fs::path out = dir / "out.webm";
    const std::string assets = std::string(" --assets ") + IRV_BINARY_DIR;
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {quoted(dir / "damaged.rec") + " " + quoted(out) + assets,
         "recording line 3: goes back in time"},
        {quoted(dir / "missing.rec") + " " + quoted(out) + assets, "cannot read"},
        {quoted(dir / "short.rec") + " " + quoted(dir / "no" / "such" / "out.webm") + assets,
         "cannot write"},
        {quoted(dir / "short.rec") + " " + quoted(out) + " --assets " + quoted(dir),
         "holds no game files"},
        {quoted(dir / "short.rec") + " " + quoted(out) + " --scale 9" + assets, "--scale"},
        {quoted(dir / "short.rec") + " " + quoted(out) + " --keyframes 0" + assets, "--keyframes"},
    };
    for (const auto& c : cases) {
        const fs::path err = dir / "err.txt";
        EXPECT_EQ(run(tool + " " + c.arguments + " 2> " + quoted(err)), 2) << c.arguments;
        std::ifstream in(err);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_FALSE(fs::exists(out)) << c.arguments;
    }
}
