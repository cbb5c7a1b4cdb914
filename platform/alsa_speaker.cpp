// AlsaSpeaker: the worker opens the sound device itself, so a slow or absent device never
// holds up start-up; tones wait for their start time there and are rendered as square waves.
#include "platform/alsa_speaker.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/event_loop.h"

namespace platform {

namespace {

constexpr unsigned sampleRate = 48000;
constexpr unsigned latencyUs = 60000;
constexpr std::size_t chunkFrames = 480;  // 10 ms: how soon a stop request is seen
constexpr double amplitude = 0.2 * 32767;

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

Pcm openPcm(const std::string& device) {
    // ALSA prints its complaints to standard error, over the operator's screen.
    static const bool silenced = (snd_lib_error_set_handler(&quietAlsa), true);
    (void)silenced;
    snd_pcm_t* raw = nullptr;
    // Non-blocking open: a device held by another program fails at once instead of hanging.
    if (snd_pcm_open(&raw, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    Pcm pcm(raw);
    if (snd_pcm_nonblock(pcm.get(), 0) < 0) return nullptr;
    if (snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                           sampleRate, 1, latencyUs) < 0)
        return nullptr;
    return pcm;
}

// A drained device rests in SETUP and an underrun leaves it in XRUN: prepared again, it plays
// on. False for a device that cannot be brought back (unplugged, its server gone).
bool readyToPlay(snd_pcm_t* pcm) {
    switch (snd_pcm_state(pcm)) {
        case SND_PCM_STATE_SETUP:
        case SND_PCM_STATE_XRUN:
            return snd_pcm_prepare(pcm) == 0;
        case SND_PCM_STATE_SUSPENDED:
            return snd_pcm_recover(pcm, -ESTRPIPE, 1) == 0;
        case SND_PCM_STATE_DISCONNECTED:
            return false;
        default:
            return true;
    }
}

// Plays one tone; false when the device has failed for good.
bool render(snd_pcm_t* pcm, int frequencyHz, double lengthSeconds, const std::stop_token& stop) {
    if (!readyToPlay(pcm)) return false;
    const auto total = static_cast<std::size_t>(std::lround(lengthSeconds * sampleRate));
    const double period = frequencyHz > 0 ? static_cast<double>(sampleRate) / frequencyHz : 0;
    std::array<std::int16_t, chunkFrames> samples{};
    int failures = 0;  // in a row: a device that only ever fails is given up
    for (std::size_t done = 0; done < total && !stop.stop_requested();) {
        const std::size_t count = std::min(chunkFrames, total - done);
        for (std::size_t i = 0; i < count; ++i) {
            const double phase = period > 0 ? std::fmod(static_cast<double>(done + i), period) : 0;
            samples[i] = static_cast<std::int16_t>(period > 0 && phase < period / 2 ? amplitude
                                                                                    : -amplitude);
        }
        const snd_pcm_sframes_t put = snd_pcm_writei(pcm, samples.data(), count);
        if (put < 0) {
            if (++failures > 3) return false;
            const int error = static_cast<int>(put);
            if (error == -EBADFD ? !readyToPlay(pcm) : snd_pcm_recover(pcm, error, 1) < 0)
                return false;
            continue;
        }
        failures = 0;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

void writeToStandardOutput(std::string_view bytes) {
    if (!::isatty(STDOUT_FILENO)) return;
    while (!bytes.empty()) {
        const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (put <= 0) return;  // a bell is not worth a retry
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

std::string consoleBell(int frequencyHz, double lengthSeconds) {
    // The Linux console's own escapes: bell pitch in Hz, bell length in ms, then the bell.
    const long ms = std::max(1L, std::lround(lengthSeconds * 1000));
    return "\x1b[10;" + std::to_string(frequencyHz) + "]\x1b[11;" + std::to_string(ms) + "]\a";
}

constexpr std::string_view consoleBellDefaults = "\x1b[10]\x1b[11]";

}  // namespace

AlsaSpeaker::AlsaSpeaker(SpeakerOptions options) : options_(std::move(options)) {
    if (!options_.term) {
        const char* term = std::getenv("TERM");
        options_.term = term ? term : "";
    }
    if (!options_.writeTerminal) options_.writeTerminal = writeToStandardOutput;
    if (!options_.bell) options_.bell = [write = options_.writeTerminal] { write("\a"); };
    worker_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
}

AlsaSpeaker::~AlsaSpeaker() {
    worker_.request_stop();
    if (worker_.joinable()) worker_.join();
}

void AlsaSpeaker::play(int frequencyHz, double lengthSeconds, double delaySeconds) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(
            {frequencyHz, lengthSeconds, monotonicNow() + std::max(0.0, delaySeconds)});
    }
    wake_.notify_one();
}

void AlsaSpeaker::run(std::stop_token stop) {
    Pcm pcm = openPcm(options_.device);
    const bool linuxConsole = *options_.term == "linux";
    bool consoleBellChanged = false;

    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [this] { return !queue_.empty(); })) {
        const Tone tone = queue_.front();
        queue_.pop_front();
        const auto startsAt = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(tone.startsAt - monotonicNow()));
        // Sleeps until the tone's start; only a stop request ends this early.
        wake_.wait_until(lock, stop, startsAt, [] { return false; });
        if (stop.stop_requested()) break;
        lock.unlock();
        if (pcm) {
            if (!render(pcm.get(), tone.frequencyHz, tone.lengthSeconds, stop)) pcm.reset();
            lock.lock();
            const bool more = !queue_.empty();
            lock.unlock();
            if (pcm && !more && !stop.stop_requested()) snd_pcm_drain(pcm.get());
        }
        if (!pcm && linuxConsole) {
            options_.writeTerminal(consoleBell(tone.frequencyHz, tone.lengthSeconds));
            consoleBellChanged = true;
        } else if (!pcm) {
            options_.bell();
        }
        lock.lock();
    }
    if (lock.owns_lock()) lock.unlock();
    if (pcm) snd_pcm_drop(pcm.get());
    if (consoleBellChanged) options_.writeTerminal(consoleBellDefaults);
}

}  // namespace platform
