// ironvale-render: replays a recorded session (IRV_RECORD) headless on the virtual clock, or the
// attract cycle with the asset directory's demo, and writes what the player saw and heard as a
// WebM file: every frame the game presented at 70 frames a second, held until the next one,
// enlarged N times with sharp pixels (VP9), and the speaker's 48 kHz sound (Opus).
//
//   ironvale-render SESSION OUT.webm [--scale N] [--assets DIR] [--lossless]
//   ironvale-render --demo OUT.webm [--scale N] [--assets DIR] [--lossless]
//
// Only frames that differ from the one before are encoded, each with its presentation time, so a
// still screen costs nothing. --lossless encodes the pictures exactly (RGB, lossless VP9), for
// tests and further editing.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <SDL3/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "flow/startup.h"
#include "host/session.h"
#include "platform/clock.h"
#include "platform/dos_files.h"
#include "platform/ega.h"
#include "platform/keyboard.h"
#include "platform/recovery.h"
#include "platform/speaker.h"
#include "platform/stop_signals.h"
#include "platform/timing.h"
#include "platform/video.h"

namespace fs = std::filesystem;

namespace {
const char* const usage =
    "Usage: ironvale-render SESSION OUT.webm [--scale N] [--assets DIR] [--lossless]\n"
    "                       [--keyframes N]\n"
    "       ironvale-render --demo OUT.webm [same options]\n";

// Where the session's own time starts on the virtual clock (see host/session.cpp).
constexpr u64 session_origin_ns = 1000000000ull;
// The attract cycle is rendered until this long after its demo has ended (the title again).
constexpr u64 demo_tail_ns = 4000000000ull;
constexpr int opus_frame = 960;  // 20 ms at 48 kHz

int fail(const std::string& message) {
    std::fprintf(stderr, "ironvale-render: %s\n", message.c_str());
    return 2;
}

std::string av_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// One picture waiting to be encoded: the 320x200 colour numbers, their 16 colours, its frame.
struct indexed_picture {
    std::vector<u8> colour;
    u32 rgba[16];
    std::int64_t index;
};
// A run of pictures that one encoder of its own encodes, from a key frame on: several runs are
// encoded at once (libvpx spreads one picture of this width over two threads only), and their
// packets are written in order.
struct picture_run {
    std::vector<indexed_picture> pictures;
    std::vector<AVPacket*> packets;
    bool done = false;
    std::string error;
};
// Pictures per run (a key frame at least this often), unless --keyframes says otherwise.
constexpr size_t default_run_pictures = 240;

// The encoders and the container.
struct webm_writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream_out = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    int width = 0;
    int height = 0;
    int frame_samples = opus_frame;
    int scale = 3;
    bool lossless = false;
    size_t run_pictures = default_run_pictures;
    std::string error;

    // The runs: filled here, encoded by the workers, written here in order.
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<picture_run>> to_encode;  // guarded by mutex
    std::deque<std::shared_ptr<picture_run>> to_write;   // main thread
    std::shared_ptr<picture_run> filling;                // main thread
    bool stopping = false;                               // guarded by mutex

    ~webm_writer() {
        stop_workers();
        for (auto& run : to_write) {
            for (AVPacket*& p : run->packets) av_packet_free(&p);
        }
        av_frame_free(&sound);
        av_packet_free(&packet);
        avcodec_free_context(&audio);
        if (format != nullptr) {
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // A VP9 encoder with the file's settings, opened; null with the reason in `why`.
    AVCodecContext* video_encoder(std::string& why) const {
        const AVCodec* vp9 = avcodec_find_encoder_by_name("libvpx-vp9");
        if (vp9 == nullptr) {
            why = "FFmpeg has no VP9 encoder (libvpx-vp9)";
            return nullptr;
        }
        AVCodecContext* video = avcodec_alloc_context3(vp9);
        if (video == nullptr) {
            why = "out of memory";
            return nullptr;
        }
        video->width = width;
        video->height = height;
        video->time_base = AVRational{1, static_cast<int>(present_rate_hz)};
        video->framerate = AVRational{static_cast<int>(present_rate_hz), 1};
        // RGB exactly for the lossless pictures; otherwise full-resolution colour (4:4:4), so
        // that the enlarged pixels keep their edges.
        video->pix_fmt = lossless ? AV_PIX_FMT_GBRP : AV_PIX_FMT_YUV444P;
        video->gop_size = static_cast<int>(run_pictures);
        video->thread_count = 2;
        if (lossless) {
            av_opt_set_int(video->priv_data, "lossless", 1, 0);
        } else {
            video->bit_rate = 0;
            av_opt_set_int(video->priv_data, "crf", 20, 0);
        }
        av_opt_set(video->priv_data, "deadline", "realtime", 0);
        // The fastest of libvpx's settings; no adaptive quantisation (its cyclic refresh only
        // costs time on pictures that change in few places).
        av_opt_set_int(video->priv_data, "cpu-used", 8, 0);
        av_opt_set_int(video->priv_data, "aq-mode", 0, 0);
        av_opt_set_int(video->priv_data, "row-mt", 1, 0);
        av_opt_set_int(video->priv_data, "tile-columns", 1, 0);
        if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        const int r = avcodec_open2(video, vp9, nullptr);
        if (r < 0) {
            why = "cannot open the VP9 encoder (" + av_error(r) + ")";
            avcodec_free_context(&video);
        }
        return video;
    }

    bool open(const std::string& path) {
        int r = avformat_alloc_output_context2(&format, nullptr, "webm", path.c_str());
        if (r < 0 || format == nullptr) return set_error("no WebM muxer", r);
        width = 320 * scale;
        height = 200 * scale;

        // The stream's parameters from an encoder like those of the runs.
        {
            std::string why;
            AVCodecContext* video = video_encoder(why);
            if (video == nullptr) return set_error(why, 0);
            video_stream = avformat_new_stream(format, nullptr);
            if (video_stream != nullptr) {
                avcodec_parameters_from_context(video_stream->codecpar, video);
                video_stream->time_base = video->time_base;
            }
            avcodec_free_context(&video);
            if (video_stream == nullptr) return set_error("out of memory", 0);
        }

        const AVCodec* opus = avcodec_find_encoder_by_name("libopus");
        if (opus == nullptr) return set_error("FFmpeg has no Opus encoder (libopus)", 0);
        audio = avcodec_alloc_context3(opus);
        if (audio == nullptr) return set_error("out of memory", 0);
        audio->sample_rate = static_cast<int>(audio_rate_hz);
        audio->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&audio->ch_layout, 1);
        audio->bit_rate = 64000;
        audio->time_base = AVRational{1, static_cast<int>(audio_rate_hz)};
        if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        r = avcodec_open2(audio, opus, nullptr);
        if (r < 0) return set_error("cannot open the Opus encoder", r);
        audio_stream_out = avformat_new_stream(format, nullptr);
        if (audio_stream_out == nullptr) return set_error("out of memory", 0);
        avcodec_parameters_from_context(audio_stream_out->codecpar, audio);
        audio_stream_out->time_base = audio->time_base;

        // The pictures' packets come a few runs late: the sound's wait for them, however long.
        format->max_interleave_delta = 0;
        r = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) return set_error("cannot write '" + path + "'", r);
        r = avformat_write_header(format, nullptr);
        if (r < 0) return set_error("cannot write the WebM header", r);

        sound = av_frame_alloc();
        packet = av_packet_alloc();
        if (sound == nullptr || packet == nullptr) return set_error("out of memory", 0);
        sound->format = AV_SAMPLE_FMT_S16;
        sound->sample_rate = static_cast<int>(audio_rate_hz);
        av_channel_layout_default(&sound->ch_layout, 1);
        frame_samples = audio->frame_size > 0 ? audio->frame_size : opus_frame;
        sound->nb_samples = frame_samples;
        if (av_frame_get_buffer(sound, 0) < 0) return set_error("out of memory", 0);

        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned count = std::clamp(cores / 2, 1u, 4u);
        for (unsigned i = 0; i < count; ++i) workers.emplace_back([this] { encode_runs(); });
        return true;
    }

    bool set_error(const std::string& what, int code) {
        error = code < 0 ? what + " (" + av_error(code) + ")" : what;
        return false;
    }

    // Sends a frame (or the end, null) and writes the packets the encoder has ready.
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        int r = avcodec_send_frame(codec, frame);
        if (r < 0) return set_error("encoding failed", r);
        for (;;) {
            r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return set_error("encoding failed", r);
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            r = av_interleaved_write_frame(format, packet);
            if (r < 0) return set_error("cannot write the video file", r);
        }
    }

    // The colour numbers enlarged into the frame's planes: G, B, R for RGB; Y, U, V (BT.601,
    // studio range) otherwise.
    void fill_frame(AVFrame* frame, const indexed_picture& picture) const {
        u8 value[3][16];
        for (int c = 0; c < 16; ++c) {
            const int r = static_cast<int>(picture.rgba[c] & 0xFF);
            const int g = static_cast<int>((picture.rgba[c] >> 8) & 0xFF);
            const int b = static_cast<int>((picture.rgba[c] >> 16) & 0xFF);
            if (lossless) {
                value[0][c] = static_cast<u8>(g);
                value[1][c] = static_cast<u8>(b);
                value[2][c] = static_cast<u8>(r);
            } else {
                value[0][c] = static_cast<u8>((66 * r + 129 * g + 25 * b + 128) / 256 + 16);
                value[1][c] = static_cast<u8>((-38 * r - 74 * g + 112 * b + 128) / 256 + 128);
                value[2][c] = static_cast<u8>((112 * r - 94 * g - 18 * b + 128) / 256 + 128);
            }
        }
        for (int p = 0; p < 3; ++p) {
            for (int y = 0; y < 200; ++y) {
                u8* row =
                    frame->data[p] + static_cast<std::ptrdiff_t>(y * scale) * frame->linesize[p];
                const u8* source = picture.colour.data() + y * 320;
                u8* out = row;
                for (int x = 0; x < 320; ++x) {
                    std::memset(out, value[p][source[x]], static_cast<size_t>(scale));
                    out += scale;
                }
                for (int k = 1; k < scale; ++k) {
                    std::memcpy(row + static_cast<std::ptrdiff_t>(k) * frame->linesize[p], row,
                                static_cast<size_t>(width));
                }
            }
        }
        frame->pts = picture.index;
    }

    // A worker: encodes the runs it is given, each with an encoder of its own.
    void encode_runs() {
        AVFrame* frame = av_frame_alloc();
        AVPacket* out = av_packet_alloc();
        if (frame != nullptr) {
            frame->format = lossless ? AV_PIX_FMT_GBRP : AV_PIX_FMT_YUV444P;
            frame->width = width;
            frame->height = height;
        }
        const bool have_frame =
            frame != nullptr && out != nullptr && av_frame_get_buffer(frame, 0) >= 0;
        for (;;) {
            std::shared_ptr<picture_run> run;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return stopping || !to_encode.empty(); });
                if (to_encode.empty()) break;
                run = to_encode.front();
                to_encode.pop_front();
            }
            std::string why;
            std::vector<AVPacket*> packets;
            AVCodecContext* codec = have_frame ? video_encoder(why) : nullptr;
            if (!have_frame) why = "out of memory";
            auto receive = [&](const AVFrame* input) {
                int r = avcodec_send_frame(codec, input);
                while (r >= 0) {
                    r = avcodec_receive_packet(codec, out);
                    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
                    if (r >= 0) {
                        AVPacket* kept = av_packet_clone(out);
                        av_packet_unref(out);
                        if (kept == nullptr) {
                            why = "out of memory";
                            return false;
                        }
                        packets.push_back(kept);
                        continue;
                    }
                    av_packet_unref(out);
                }
                why = "encoding failed (" + av_error(r) + ")";
                return false;
            };
            if (codec != nullptr) {
                bool ok = true;
                for (const indexed_picture& picture : run->pictures) {
                    if (av_frame_make_writable(frame) < 0) {
                        why = "out of memory";
                        ok = false;
                        break;
                    }
                    fill_frame(frame, picture);
                    if (!(ok = receive(frame))) break;
                }
                if (ok) receive(nullptr);
                avcodec_free_context(&codec);
            }
            {
                std::lock_guard lock(mutex);
                run->packets = std::move(packets);
                run->error = why;
                run->pictures.clear();
                run->pictures.shrink_to_fit();
                run->done = true;
            }
            changed.notify_all();
        }
        av_packet_free(&out);
        av_frame_free(&frame);
    }

    void stop_workers() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        for (std::thread& t : workers) t.join();
        workers.clear();
    }

    // Writes the runs that are encoded, in order; with `all`, waits for every one.
    bool write_runs(bool all) {
        while (!to_write.empty()) {
            const std::shared_ptr<picture_run> run = to_write.front();
            {
                std::unique_lock lock(mutex);
                if (!run->done && !all) return true;
                changed.wait(lock, [&run] { return run->done; });
            }
            to_write.pop_front();
            if (!run->error.empty()) {
                for (AVPacket*& p : run->packets) av_packet_free(&p);
                return set_error(run->error, 0);
            }
            for (AVPacket*& p : run->packets) {
                av_packet_rescale_ts(p, AVRational{1, static_cast<int>(present_rate_hz)},
                                     video_stream->time_base);
                p->stream_index = video_stream->index;
                const int r = av_interleaved_write_frame(format, p);
                av_packet_free(&p);
                if (r < 0) return set_error("cannot write the video file", r);
            }
        }
        return true;
    }

    // Hands the run being filled to the workers; never more runs waiting than workers to take
    // them, so that the pictures held stay few.
    bool submit_run() {
        if (filling == nullptr) return true;
        {
            std::lock_guard lock(mutex);
            to_encode.push_back(filling);
        }
        changed.notify_all();
        to_write.push_back(filling);
        filling = nullptr;
        if (!write_runs(false)) return false;
        while (to_write.size() > workers.size() + 1) {
            const std::shared_ptr<picture_run> first = to_write.front();
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&first] { return first->done; });
            }
            if (!write_runs(false)) return false;
        }
        return true;
    }

    // The 320x200 colour numbers with their 16 colours, enlarged, as frame number `index`.
    bool add_picture(const u8* colour, const u32 rgba[16], std::int64_t index) {
        if (filling == nullptr) {
            filling = std::make_shared<picture_run>();
            filling->pictures.reserve(run_pictures);
        }
        indexed_picture picture;
        picture.colour.assign(colour, colour + 320 * 200);
        std::memcpy(picture.rgba, rgba, sizeof picture.rgba);
        picture.index = index;
        filling->pictures.push_back(std::move(picture));
        return filling->pictures.size() < run_pictures || submit_run();
    }

    // Encodes the samples from `from` up to `limit` in Opus frames (the rest, when `last`, as one
    // shorter frame); `from` and the running sample count `pts` move on.
    bool add_sound(const std::vector<s16>& samples, size_t limit, size_t& from, std::int64_t& pts,
                   bool last) {
        const size_t n = static_cast<size_t>(frame_samples);
        limit = std::min(limit, samples.size());
        while (from < limit && (limit - from >= n || last)) {
            if (av_frame_make_writable(sound) < 0) return set_error("out of memory", 0);
            const size_t take = std::min(n, limit - from);
            auto* out = reinterpret_cast<s16*>(sound->data[0]);
            std::memcpy(out, samples.data() + from, take * sizeof(s16));
            sound->nb_samples = static_cast<int>(take);  // the last may be shorter
            // Shifted by the encoder's delay, so that the first packet starts at time 0 like the
            // pictures (otherwise the container would move every picture later by its 6.5 ms).
            sound->pts = pts + audio->initial_padding;
            pts += static_cast<std::int64_t>(take);
            from += take;
            if (!encode(audio, audio_stream_out, sound)) return false;
        }
        return true;
    }

    bool finish() {
        if (!submit_run() || !write_runs(true)) return false;
        stop_workers();
        if (!encode(audio, audio_stream_out, nullptr)) return false;
        const int r = av_write_trailer(format);
        if (r < 0) return set_error("cannot finish the video file", r);
        return true;
    }
};

// ---- The replay ----

webm_writer* writer = nullptr;
bool failed = false;
// The frame waiting to be encoded: it is encoded when a later frame number comes, so that of two
// presentations within one 1/70 s only the last is kept.
std::vector<u8> pending_colours(320 * 200);
u32 pending_rgba[16];
std::int64_t pending_index = -1;
std::int64_t frames_written = 0;
// Sound: the filtered output of the modelled device, and how much of it is encoded.
std::vector<s16> sound_samples;
size_t sound_encoded = 0;
std::int64_t sound_pts = 0;
audio_filter sound_filter;
// Samples after this many are not kept (the recording's end).
u64 sound_end_total = ~0ull;
// Progress.
bool show_progress = false;
u64 total_ticks = 0;
u64 last_shown_tick = ~0ull;
// The attract cycle: when its demo ended, and when the render stops.
bool demo_run = false;
bool demo_seen = false;
u64 stop_at_ns = 0;
bool stop_pushed = false;

u64 game_ns() {
    return clock_now_ns() - session_origin_ns;
}

bool flush_pending() {
    if (pending_index < 0) return true;
    if (!writer->add_picture(pending_colours.data(), pending_rgba, pending_index)) return false;
    ++frames_written;
    return true;
}

void on_frame() {
    if (failed) return;
    const auto index = static_cast<std::int64_t>(game_ns() / frame_period_ns);
    if (index != pending_index && !flush_pending()) {
        failed = true;
        return;
    }
    pending_index = index;
    // The colour numbers of the visible page, and what the palette makes of them.
    for (int i = 0; i < page_bytes; ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            const int mask = 0x80 >> bit;
            int c = 0;
            for (int j = 0; j < plane_count; ++j) {
                if ((video_planes[j][i] & mask) != 0) c |= 1 << j;
            }
            pending_colours[static_cast<size_t>(i * 8 + bit)] = static_cast<u8>(c);
        }
    }
    build_colour_table(pending_rgba);
}

void on_sound(const s16* samples, u32 count) {
    const size_t at = sound_samples.size();
    sound_samples.insert(sound_samples.end(), samples, samples + count);
    filter_audio_samples(sound_filter, sound_samples.data() + at, count);
}

void show_progress_bar(u64 tick, bool done) {
    if (!show_progress || (!done && tick == last_shown_tick)) return;
    last_shown_tick = tick;
    constexpr int width = 40;
    if (total_ticks > 0) {
        const u64 shown = std::min(tick, total_ticks);
        const int filled = static_cast<int>(shown * width / total_ticks);
        std::fprintf(stderr, "\r[%.*s%*s] %llu/%llu ticks", filled,
                     "########################################", width - filled, "",
                     static_cast<unsigned long long>(shown),
                     static_cast<unsigned long long>(total_ticks));
    } else {
        std::fprintf(stderr, "\r%llu ticks", static_cast<unsigned long long>(tick));
    }
    if (done) std::fputc('\n', stderr);
    std::fflush(stderr);
}

// At every move of the game's time: the sound encoded as it comes, the progress shown, and the
// attract cycle ended after its demo.
void on_time(u64 now_ns) {
    // Nothing after the recording's end is kept (the game takes the close request a moment
    // later).
    const u64 total = std::min(
        sound_end_total, static_cast<u64>(sound_pts) + (sound_samples.size() - sound_encoded));
    const size_t limit = sound_encoded + static_cast<size_t>(total - static_cast<u64>(sound_pts));
    if (!failed && !writer->add_sound(sound_samples, limit, sound_encoded, sound_pts, false)) {
        failed = true;
    }
    if (sound_encoded > 48000 * 10) {
        sound_samples.erase(sound_samples.begin(),
                            sound_samples.begin() + static_cast<std::ptrdiff_t>(sound_encoded));
        sound_encoded = 0;
    }
    const u64 at = now_ns - session_origin_ns;
    const u64 tick = at / frame_period_ns;
    if (show_progress && tick % 35 == 0) show_progress_bar(tick, false);
    if (demo_run) {
        if (demo_mode != 0) demo_seen = true;
        if (demo_seen && demo_mode == 0 && stop_at_ns == 0) stop_at_ns = at + demo_tail_ns;
    }
    if ((failed || (stop_at_ns != 0 && at >= stop_at_ns)) && !stop_pushed) {
        stop_pushed = true;
        SDL_Event quit;
        std::memset(&quit, 0, sizeof quit);
        quit.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&quit);
    }
}

bool read_text(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return !in.bad();
}

bool parse_scale(const char* text, int& scale) {
    if (text == nullptr || std::strlen(text) != 1 || text[0] < '1' || text[0] > '8') return false;
    scale = text[0] - '0';
    return true;
}

// The asset directory the game would use without configuration: the program's own directory,
// or the installed sample world beside bin/.
std::string default_assets() {
    const char* base = SDL_GetBasePath();
    const std::string own = base != nullptr ? base : "./";
    if (!fs::exists(own + "KESTRIN.CMP") && fs::exists(own + "../share/ironvale/KESTRIN.CMP")) {
        return own + "../share/ironvale";
    }
    return own;
}
}  // namespace

int main(int argc, char** argv) {
    // Ctrl+C (or SIGTERM) ends the replay as a close request does; the unfinished file is removed.
    install_stop_signals();
    av_log_set_level(AV_LOG_ERROR);
    std::string session_path;
    std::string out_path;
    std::string assets;
    int scale = 3;
    bool lossless = false;
    size_t keyframes = default_run_pictures;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--demo") {
            demo_run = true;
        } else if (arg == "--lossless") {
            lossless = true;
        } else if (arg == "--scale") {
            if (!parse_scale(i + 1 < argc ? argv[++i] : nullptr, scale)) {
                return fail("--scale takes a whole number from 1 to 8");
            }
        } else if (arg == "--keyframes") {
            const char* text = i + 1 < argc ? argv[++i] : nullptr;
            char* end = nullptr;
            const long n = text != nullptr ? std::strtol(text, &end, 10) : 0;
            if (text == nullptr || *end != '\0' || n < 1 || n > 100000) {
                return fail("--keyframes takes a whole number from 1 to 100000");
            }
            keyframes = static_cast<size_t>(n);
        } else if (arg == "--assets") {
            if (i + 1 >= argc) return fail("--assets takes a directory");
            assets = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fputs(usage, stderr);
            return 2;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != (demo_run ? 1u : 2u)) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (!demo_run) session_path = positional[0];
    out_path = positional.back();

    session_recording recording;
    if (!demo_run) {
        std::string text;
        std::string error;
        if (!read_text(session_path, text)) return fail("cannot read '" + session_path + "'");
        if (!parse_session_recording(text, recording, error)) {
            return fail(session_path + ": " + error);
        }
    } else {
        // No keys: the attract cycle runs until its demo has ended and the title is back.
        recording.has_end = true;
        recording.end_ns = ~0ull / 2;
    }
    if (assets.empty()) assets = default_assets();
    if (!fs::exists(fs::path(assets) / "KESTRIN.CMP") ||
        (demo_run && !fs::exists(fs::path(assets) / "DEMOFILE"))) {
        return fail("'" + assets + "' holds no game files" +
                    (demo_run ? " (KESTRIN.CMP and DEMOFILE)" : " (KESTRIN.CMP)"));
    }
    std::error_code ec;
    const fs::path out_absolute = fs::absolute(out_path, ec);
    const fs::path saves = fs::temp_directory_path(ec) /
                           ("ironvale-render-" + std::to_string(static_cast<long>(getpid())));
    fs::create_directories(saves, ec);

    webm_writer video_file;
    video_file.scale = scale;
    video_file.lossless = lossless;
    video_file.run_pictures = keyframes;
    writer = &video_file;
    auto give_up = [&](const std::string& why) {
        std::error_code ignored;
        fs::remove(out_absolute, ignored);
        fs::remove_all(saves, ignored);
        return fail(why);
    };
    if (!video_file.open(out_absolute.string())) return give_up(video_file.error);

    if (chdir(assets.c_str()) != 0)
        return give_up("cannot use the asset directory '" + assets + "'");
    // Games saved during the replay go to a scratch directory; loading falls back to the asset
    // directory, where the recorded player's saves were.
    save_directory = saves.string() + "/";
    SDL_setenv_unsafe("SDL_VIDEO_DRIVER", "dummy", 1);
    SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "dummy", 1);
    set_sound_cycles(recording.sound_cycles);
    if (!platform_start()) return give_up("cannot start SDL's dummy video and audio drivers");
    if (!demo_run && recording.has_end) {
        sound_end_total = recording.end_ns * audio_rate_hz / 1000000000ull;
    }
    // A recording without its end line is closed some seconds after its last key (as a replay).
    const u64 last_input = recording.inputs.empty() ? 0 : recording.inputs.back().at_ns;
    total_ticks = demo_run ? 0
                           : (recording.has_end ? recording.end_ns : last_input + replay_tail_ns) /
                                 frame_period_ns;
    show_progress = isatty(2) != 0;
    frame_presented_hook = on_frame;
    modelled_device_sink = on_sound;

    const auto wall_start = std::chrono::steady_clock::now();
    // The banner and the game's console lines are not the tool's output.
    std::fflush(stdout);
    const int saved_stdout = dup(1);
    std::FILE* quiet = std::fopen("/dev/null", "w");
    if (quiet != nullptr) dup2(fileno(quiet), 1);
    begin_session(nullptr, &recording, false, on_time);
    run_with_recovery(game_main);
    // The video ends where the recorded session ended (the game takes the close request a moment
    // later, at its next look for keys).
    u64 end_ns = game_ns();
    if (!demo_run && recording.has_end && recording.end_ns < end_ns) end_ns = recording.end_ns;
    end_session();
    std::fflush(stdout);
    if (saved_stdout >= 0) {
        dup2(saved_stdout, 1);
        close(saved_stdout);
    }
    if (quiet != nullptr) std::fclose(quiet);
    frame_presented_hook = nullptr;
    modelled_device_sink = nullptr;
    platform_shutdown();
    show_progress_bar(end_ns / frame_period_ns, true);

    // The last picture is held to the end of the session: it is shown once more at its last frame.
    const auto last_index = static_cast<std::int64_t>(end_ns / frame_period_ns);
    if (stop_signal_received()) return give_up("stopped before the end of the session");
    bool ok = !failed && flush_pending();
    if (ok && frames_written > 0 && last_index > pending_index) {
        pending_index = last_index;
        ok = flush_pending();
    }
    // The sound up to the same end.
    sound_end_total = std::min<u64>(sound_end_total, end_ns * audio_rate_hz / 1000000000ull);
    const size_t limit =
        sound_encoded + static_cast<size_t>(std::max<std::int64_t>(
                            0, static_cast<std::int64_t>(sound_end_total) - sound_pts));
    ok = ok && video_file.add_sound(sound_samples, limit, sound_encoded, sound_pts, true);
    ok = ok && video_file.finish();
    if (!ok) return give_up(video_file.error.empty() ? "rendering failed" : video_file.error);
    fs::remove_all(saves, ec);

    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    const double seconds = static_cast<double>(end_ns) / 1e9;
    const auto bytes = fs::file_size(out_absolute, ec);
    std::printf("%s: %.2f s of game in %.2f s (%.1fx), %lld frames, %.2f MB\n", out_path.c_str(),
                seconds, wall, wall > 0 ? seconds / wall : 0.0,
                static_cast<long long>(frames_written),
                static_cast<double>(bytes) / (1024.0 * 1024.0));
    return 0;
}
