#include "playback/LoudnessDecoder.h"

#include "playback/LoudnessProfile.h"
#include "playback/WaveHeaderFix.h"

#include "core/LocalPath.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace {

// Containers that hold sound and name no other file. Playlists, HLS/DASH descriptions, concat lists and
// picture sequences are left out: each of them would make FFmpeg open further files or addresses.
constexpr const char *soundContainers = "wav,w64,mp3,ogg,flac,asf,mov,matroska,aac,ac3,eac3,aiff,caf,amr,"
                                        "amrnb,amrwb,au,ape,wv,tta,tak,shn,mpc,mpc8,dts,dtshd,truehd,mlp,"
                                        "loas,mpeg,mpegts,avi,flv,rm,dsf,iff,oma,voc,xwma,gsm";

constexpr int chunkIntervalMs = 50;

struct FormatCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};

int interruptWhenCancelled(void *cancel)
{
    return static_cast<const std::atomic_bool *>(cancel)->load(std::memory_order_relaxed) ? 1 : 0;
}

// Sums the squares of a frame's samples over its channels into power[i], whatever the sample format.
template <typename Sample> float normalised(Sample value);
template <> float normalised(uint8_t value) { return (int(value) - 128) * (1.0f / 128); }
template <> float normalised(int16_t value) { return value * (1.0f / 32768); }
template <> float normalised(int32_t value) { return float(value * (1.0 / 2147483648.0)); }
template <> float normalised(int64_t value) { return float(double(value) * (1.0 / 9223372036854775808.0)); }
template <> float normalised(float value) { return value; }
template <> float normalised(double value) { return float(value); }

template <typename Sample>
void addPower(const AVFrame &frame, int channels, bool planar, std::vector<float> &power)
{
    const int count = frame.nb_samples;
    if (planar) {
        for (int channel = 0; channel < channels; ++channel) {
            const auto *samples = reinterpret_cast<const Sample *>(frame.extended_data[channel]);
            for (int i = 0; i < count; ++i) {
                const float value = normalised<Sample>(samples[i]);
                power[i] += value * value;
            }
        }
    } else {
        const auto *samples = reinterpret_cast<const Sample *>(frame.extended_data[0]);
        for (int i = 0; i < count; ++i) {
            float sum = 0;
            for (int channel = 0; channel < channels; ++channel) {
                const float value = normalised<Sample>(samples[i * channels + channel]);
                sum += value * value;
            }
            power[i] = sum;
        }
    }
}

bool framePower(const AVFrame &frame, int channels, std::vector<float> &power)
{
    power.assign(size_t(frame.nb_samples), 0.0f);
    const auto format = AVSampleFormat(frame.format);
    const bool planar = av_sample_fmt_is_planar(format);
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        addPower<uint8_t>(frame, channels, planar, power);
        return true;
    case AV_SAMPLE_FMT_S16:
        addPower<int16_t>(frame, channels, planar, power);
        return true;
    case AV_SAMPLE_FMT_S32:
        addPower<int32_t>(frame, channels, planar, power);
        return true;
    case AV_SAMPLE_FMT_S64:
        addPower<int64_t>(frame, channels, planar, power);
        return true;
    case AV_SAMPLE_FMT_FLT:
        addPower<float>(frame, channels, planar, power);
        return true;
    case AV_SAMPLE_FMT_DBL:
        addPower<double>(frame, channels, planar, power);
        return true;
    default:
        return false;
    }
}

// Cuts the stream of per-sample powers into 10 ms windows. Window k ends at sample ceil((k + 1) * rate / 100)
// counted from the last change of rate, so windows stay on the 10 ms grid for any rate.
class Windows {
public:
    void add(const std::vector<float> &power, int rate, int channels, QList<qint16> &out)
    {
        if (rate != m_rate) {
            if (m_count > 0) // a change of rate mid-stream: the window so far ends here
                emitWindow(out);
            m_rate = rate;
            m_sample = 0;
            m_window = 0;
            m_windowEnd = boundary(0);
        }
        const qint64 count = qint64(power.size());
        qint64 i = 0;
        while (i < count) {
            const qint64 take = std::min(count - i, m_windowEnd - m_sample);
            double sum = 0;
            for (qint64 j = i; j < i + take; ++j)
                sum += power[size_t(j)];
            m_sum += sum;
            m_count += take * channels;
            m_sample += take;
            i += take;
            if (m_sample == m_windowEnd) {
                emitWindow(out);
                ++m_window;
                m_windowEnd = boundary(m_window);
            }
        }
    }

    void finish(QList<qint16> &out)
    {
        if (m_count > 0)
            emitWindow(out);
    }

private:
    qint64 boundary(qint64 window) const
    {
        return ((window + 1) * m_rate + 1000 / LoudnessProfile::stepMs - 1) / (1000 / LoudnessProfile::stepMs);
    }

    void emitWindow(QList<qint16> &out)
    {
        const double meanSquare = m_sum / double(m_count);
        const double db = meanSquare > 0 ? 10 * std::log10(meanSquare) : LoudnessProfile::floorDb;
        out.append(qint16(std::lround(std::clamp(db, LoudnessProfile::floorDb, 30.0) * 10)));
        m_sum = 0;
        m_count = 0;
    }

    int m_rate = 0;
    qint64 m_sample = 0;    // since the last change of rate
    qint64 m_window = 0;    // since the last change of rate
    qint64 m_windowEnd = 0; // sample at which the current window ends
    double m_sum = 0;
    qint64 m_count = 0; // samples times channels in the current window
};

} // namespace

namespace {
using FormatHandle = std::unique_ptr<AVFormatContext, FormatCloser>;
using DecoderHandle = std::unique_ptr<AVCodecContext, CodecFreer>;

struct ReadingFreer {
    void operator()(AVIOContext *reading) const
    {
        av_freep(&reading->buffer);
        avio_context_free(&reading);
    }
};

// An open container and, for a WAVE file read with its size field corrected, what it reads through.
// The members go in reverse order: the container before its reading.
struct Container {
    std::unique_ptr<FixedWaveReader> waveReader;
    std::unique_ptr<AVIOContext, ReadingFreer> reading;
    FormatHandle format;
};

int readFixedWave(void *reader, uint8_t *bytes, int count)
{
    const qint64 got = static_cast<FixedWaveReader *>(reader)->read(reinterpret_cast<char *>(bytes), count);
    return got > 0 ? int(got) : got == 0 ? AVERROR_EOF : AVERROR(EIO);
}

int64_t seekFixedWave(void *opaque, int64_t offset, int whence)
{
    auto *reader = static_cast<FixedWaveReader *>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return reader->size();
    case SEEK_SET:
        return reader->seek(offset);
    case SEEK_END:
        return reader->seek(reader->size() + offset);
    default:
        return AVERROR(EINVAL); // FFmpeg turns SEEK_CUR into SEEK_SET itself
    }
}

// Sets up reading through the corrected WAVE header when the file needs it; true when it does not.
bool readThroughFixIfNeeded(const QByteArray &path, AVFormatContext &format, Container &container)
{
    container.waveReader = FixedWaveReader::open(path);
    if (!container.waveReader)
        return true;
    constexpr int bufferSize = 64 * 1024;
    auto *buffer = static_cast<unsigned char *>(av_malloc(bufferSize));
    if (!buffer)
        return false;
    container.reading.reset(avio_alloc_context(buffer, bufferSize, 0, container.waveReader.get(), readFixedWave,
                                               nullptr, seekFixedWave));
    if (!container.reading) {
        av_free(buffer);
        return false;
    }
    format.pb = container.reading.get();
    format.flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

// The file's container, limited to the file protocol and to containers that hold sound; without a format
// when it cannot be opened or was cancelled meanwhile.
Container openContainer(const QString &absolutePath, const std::atomic_bool &cancel)
{
    Container container;
    AVFormatContext *rawFormat = avformat_alloc_context();
    if (!rawFormat)
        return container;
    rawFormat->interrupt_callback.callback = interruptWhenCancelled;
    rawFormat->interrupt_callback.opaque = const_cast<std::atomic_bool *>(&cancel);
    const QByteArray path = encodeLocalPath(absolutePath);
    if (!readThroughFixIfNeeded(path, *rawFormat, container)) {
        avformat_free_context(rawFormat);
        return container;
    }
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", soundContainers, 0);
    // "file:" keeps a colon in the path from being read as a protocol's name.
    const QByteArray url = "file:" + path;
    const int opened = avformat_open_input(&rawFormat, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return container; // avformat_open_input has freed the context
    container.format.reset(rawFormat);
    if (avformat_find_stream_info(rawFormat, nullptr) < 0 || cancel)
        container.format.reset();
    return container;
}

// A decoder for the best sound stream, whose index it sets; every other stream is not even read.
DecoderHandle openSoundDecoder(AVFormatContext &format, int &streamIndex)
{
    const AVCodec *codec = nullptr;
    streamIndex = av_find_best_stream(&format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        return nullptr;
    for (unsigned i = 0; i < format.nb_streams; ++i)
        format.streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVStream *stream = format.streams[streamIndex];
    DecoderHandle decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return nullptr;
    decoder->pkt_timebase = stream->time_base;
    decoder->thread_count = 1; // the player and the window need the other core
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;
    return decoder;
}
// Where the sound begins on the player's clock, in ms. The player counts from the container's start, so a
// sound track that begins after the picture (a late start time) begins that much later there. The first
// frame's time is the one that counts: the decoder has already left out an encoder's priming samples.
qint64 soundStartMs(const AVFormatContext &format, const AVStream &stream, const AVFrame &firstFrame)
{
    int64_t pts = firstFrame.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = stream.start_time;
    if (pts == AV_NOPTS_VALUE)
        return 0;
    const int64_t containerStart = format.start_time == AV_NOPTS_VALUE ? 0 : format.start_time;
    return av_rescale_q(pts, stream.time_base, AVRational{1, 1000}) - containerStart / (AV_TIME_BASE / 1000);
}

// The levels of the time before the sound begins, and how many samples of a sound that begins before the
// container's start are not heard.
void alignToPlayer(qint64 startMs, int rate, QList<qint16> &levels, qint64 &samplesToSkip)
{
    if (startMs > 0)
        levels.append(QList<qint16>(startMs / LoudnessProfile::stepMs, qint16(LoudnessProfile::floorDb * 10)));
    else
        samplesToSkip = -startMs * rate / 1000;
}

} // namespace

bool LoudnessDecoder::run(const QString &absolutePath, const std::atomic_bool &cancel)
{
    const Container container = openContainer(absolutePath, cancel);
    AVFormatContext *format = container.format.get();
    if (!format)
        return false;
    int streamIndex = -1;
    const DecoderHandle decoder = openSoundDecoder(*format, streamIndex);
    if (!decoder)
        return false;
    if (onDuration) {
        const qint64 durationMs = format->duration > 0 ? format->duration / (AV_TIME_BASE / 1000) : 0;
        onDuration(int(std::min<qint64>(durationMs, std::numeric_limits<int>::max())));
    }
    return decodeLevels(*format, *decoder, streamIndex, cancel);
}

bool LoudnessDecoder::decodeLevels(AVFormatContext &format, AVCodecContext &decoder, int streamIndex,
                                   const std::atomic_bool &cancel)
{
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        return false;

    Windows windows;
    QList<qint16> pending;
    std::vector<float> power;
    bool decodedAny = false;
    QElapsedTimer sinceChunk;
    sinceChunk.start();
    const auto handOut = [&] {
        if (!pending.isEmpty() && onLevels)
            onLevels(std::move(pending));
        pending = {};
        sinceChunk.restart();
    };
    qint64 samplesToSkip = 0;
    const auto receiveFrames = [&] {
        while (avcodec_receive_frame(&decoder, frame.get()) >= 0) {
            const int channels = frame->ch_layout.nb_channels;
            if (channels > 0 && frame->sample_rate > 0 && frame->nb_samples > 0
                && framePower(*frame, channels, power)) {
                if (!decodedAny)
                    alignToPlayer(soundStartMs(format, *format.streams[streamIndex], *frame), frame->sample_rate,
                                  pending, samplesToSkip);
                const qint64 skipped = std::min<qint64>(samplesToSkip, qint64(power.size()));
                power.erase(power.begin(), power.begin() + skipped);
                samplesToSkip -= skipped;
                if (!power.empty())
                    windows.add(power, frame->sample_rate, channels, pending);
                decodedAny = true;
            }
            av_frame_unref(frame.get());
        }
    };

    while (!cancel.load(std::memory_order_relaxed)) {
        if (av_read_frame(&format, packet.get()) < 0)
            break; // the end, or a file cut short: what was decoded so far stands
        if (packet->stream_index == streamIndex && avcodec_send_packet(&decoder, packet.get()) >= 0)
            receiveFrames(); // a damaged packet is skipped, as the player does
        av_packet_unref(packet.get());
        if (sinceChunk.elapsed() >= chunkIntervalMs)
            handOut();
    }
    if (cancel)
        return false;
    if (avcodec_send_packet(&decoder, nullptr) >= 0)
        receiveFrames();
    windows.finish(pending);
    handOut();
    return decodedAny;
}
