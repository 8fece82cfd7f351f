// The peer: the same jumps through GStreamer's playbin with accurate, flushing seeks. What reaches the
// audio sink (an appsink that takes samples as fast as they come, like mpv's ao=pcm) is clipped to the
// segment as an audio sink clips it, then located like ours. The restarts are timed once more with a sink
// that plays in real time.
// Usage: bench_jumps_gst RECORDINGS_FOLDER [LABEL...]
#include "support/Unattended.h"
#include "support/Corpus.h"
#include "support/Jumps.h"
#include "support/Measure.h"

#include <QCoreApplication>
#include <QDir>

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// The probe of each jump starts 2048 samples into its audio, so this total leaves 4096 samples
// from the probe onwards.
constexpr size_t samplesNeeded = 4096 + 2048;

// Shared between the thread that runs the jumps and GStreamer's streaming threads. The mutex
// guards armed, firstSampleNs and samples; flushed is atomic because the pad probe sets it without
// taking the mutex.
struct Capture {
    std::mutex mutex;
    std::condition_variable arrived;
    std::atomic_bool flushed{false};
    bool armed = false;
    qint64 firstSampleNs = 0;
    std::vector<qint16> samples;
};

// The probe sees both flush events. Only the stop counts: by then the data from the old position
// has been dropped, and what follows comes from the new one.
GstPadProbeReturn onFlush(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *capture = static_cast<Capture *>(data);
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP)
        capture->flushed = true;
    return GST_PAD_PROBE_OK;
}

// Runs on a streaming thread for each new sample. A sample has to be pulled even when it isn't
// kept, or the appsink's queue of four would fill and block the pipeline.
GstFlowReturn onSample(GstAppSink *sink, gpointer data)
{
    auto *capture = static_cast<Capture *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_ERROR;
    std::lock_guard lock(capture->mutex);
    // Only what comes after the jump's flush belongs to it.
    if (capture->armed && capture->flushed && capture->samples.size() < samplesNeeded) {
        GstAudioInfo info;
        gst_audio_info_from_caps(&info, gst_sample_get_caps(sample));
        // An audio sink plays only the part of a buffer inside the segment.
        GstBuffer *clipped = gst_audio_buffer_clip(gst_buffer_ref(gst_sample_get_buffer(sample)),
                                                   gst_sample_get_segment(sample), info.rate, info.bpf);
        if (clipped) {
            GstMapInfo map;
            if (gst_buffer_map(clipped, &map, GST_MAP_READ)) {
                if (capture->samples.empty())
                    capture->firstSampleNs = nowNs();
                const auto *first = reinterpret_cast<const qint16 *>(map.data);
                // The caps are fixed to mono S16LE, so two bytes make one sample: 4608 bytes add
                // 2304. Buffers are appended whole, so the total may end above samplesNeeded.
                capture->samples.insert(capture->samples.end(), first, first + map.size / 2);
                gst_buffer_unmap(clipped, &map);
            }
            gst_buffer_unref(clipped);
        }
        capture->arrived.notify_all();
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Waits for one message of the given type and discards others on the way. An error ends the wait
// early, is printed and gives false, as does a timeout.
bool waitForBus(GstElement *pipeline, GstMessageType type, qint64 timeoutNs)
{
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message =
        gst_bus_timed_pop_filtered(bus, GstClockTime(timeoutNs), GstMessageType(type | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == type;
    if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        std::fprintf(stderr, "gstreamer: %s\n", error->message);
        g_error_free(error);
    }
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    return ok;
}

std::vector<Jump> jumpAround(const QString &path, int lengthMs, double *openMs, std::vector<qint16> &played)
{
    GError *error = nullptr;
    // With sync=false the samples aren't held back to the clock. TRUE gives the bin a ghost pad
    // for the open end of audioconvert, which playbin needs to link it.
    GstElement *sinkBin = gst_parse_bin_from_description(
        "audioconvert ! audio/x-raw,format=S16LE,channels=1 ! appsink name=capture sync=false max-buffers=4",
        TRUE, &error);
    if (!sinkBin) {
        std::fprintf(stderr, "gstreamer: %s\n", error->message);
        return {};
    }
    GstElement *pipeline = gst_element_factory_make("playbin", nullptr);
    gchar *uri = gst_filename_to_uri(path.toLocal8Bit().constData(), nullptr);
    g_object_set(pipeline, "uri", uri, "audio-sink", sinkBin, "video-sink", gst_element_factory_make("fakesink", nullptr),
                 nullptr);
    g_free(uri);

    Capture capture;
    GstElement *appsink = gst_bin_get_by_name(GST_BIN(sinkBin), "capture");
    GstAppSinkCallbacks callbacks = {};
    callbacks.new_sample = &onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, &capture, nullptr);
    GstPad *pad = gst_element_get_static_pad(appsink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_FLUSH, &onFlush, &capture, nullptr);
    gst_object_unref(pad);
    // Looking the element up by name returned a reference of its own; the bin keeps the appsink
    // alive after this.
    gst_object_unref(appsink);

    const qint64 openStart = nowNs();
    // The change to PAUSED completes in the background, so the opening time runs until the
    // pipeline reports that it has prerolled.
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    const bool opened = waitForBus(pipeline, GST_MESSAGE_ASYNC_DONE, 15'000'000'000);
    *openMs = msSince(openStart);
    std::vector<Jump> jumps;
    if (opened) {
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        // A timeout of zero takes only what is already on the bus, so a completion posted by now
        // isn't mistaken for that of the first seek.
        waitForBus(pipeline, GST_MESSAGE_ASYNC_DONE, 0);
        for (const int target : jumpTargets(lengthMs)) {
            for (bool near : {false, true}) {
                Jump jump;
                jump.near = near;
                jump.targetMs = target;
                {
                    // Reset before the seek: with flushed false, samples still arriving from the
                    // old position are refused until the flush has passed.
                    std::lock_guard lock(capture.mutex);
                    capture.samples.clear();
                    capture.armed = true;
                    capture.flushed = false;
                }
                const qint64 start = nowNs();
                gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        gint64(target) * GST_MSECOND);
                waitForBus(pipeline, GST_MESSAGE_ASYNC_DONE, 5'000'000'000);
                jump.restartMs = msSince(start);
                std::unique_lock lock(capture.mutex);
                // The condition is checked under the lock before sleeping, so samples that arrived
                // while the bus was being waited on count at once.
                if (!capture.arrived.wait_for(lock, std::chrono::seconds(5),
                                              [&] { return capture.samples.size() >= samplesNeeded; })) {
                    std::fprintf(stderr, "%s: no audio after a jump to %d ms\n", qPrintable(path), target);
                    // Leaves only the inner loop; the next target is still tried.
                    break;
                }
                // The gap ends at the first sample kept, whereas restartMs ends when the pipeline
                // reports the seek complete.
                jump.gapMs = (capture.firstSampleNs - start) / 1e6;
                // Indexes into the audio of all jumps joined together. If the first jump brought
                // 6912 samples, it has searchFrom 0 and probe 2048, and the second has 6912 and
                // 8960.
                jump.searchFrom = qint64(played.size());
                jump.probe = jump.searchFrom + 2048;
                played.insert(played.end(), capture.samples.begin(), capture.samples.end());
                capture.armed = false;
                jumps.push_back(jump);
            }
        }
    } else {
        std::fprintf(stderr, "%s: playbin did not get ready\n", qPrintable(path));
    }
    // Stops the streaming threads before capture, which their callbacks point to, goes out of
    // scope.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return jumps;
}

// In real time: the audio sink takes samples by the clock, as a sound device does; or it is PulseAudio's.
std::vector<Jump> jumpInRealTime(const QString &path, int lengthMs, bool throughSoundServer)
{
    GstElement *pipeline = gst_element_factory_make("playbin", nullptr);
    gchar *uri = gst_filename_to_uri(path.toLocal8Bit().constData(), nullptr);
    GstElement *audioSink = gst_element_factory_make(throughSoundServer ? "pulsesink" : "fakesink", nullptr);
    if (!audioSink) {
        std::fprintf(stderr, "%s: no pulsesink (gstreamer1.0-pulseaudio)\n", qPrintable(path));
        g_free(uri);
        gst_object_unref(pipeline);
        return {};
    }
    // A fakesink doesn't follow the clock unless told to.
    if (!throughSoundServer)
        g_object_set(audioSink, "sync", TRUE, nullptr);
    g_object_set(pipeline, "uri", uri, "audio-sink", audioSink, "video-sink",
                 gst_element_factory_make("fakesink", nullptr), nullptr);
    g_free(uri);
    std::vector<Jump> jumps;
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    if (waitForBus(pipeline, GST_MESSAGE_ASYNC_DONE, 15'000'000'000)) {
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        jumps = timeJumpsInRealTime(
            lengthMs,
            [pipeline](int target) {
                // Seeks with the same flags as jumpAround, so the two measurements differ in the
                // sink and not in the kind of jump.
                gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        gint64(target) * GST_MSECOND);
                return waitForBus(pipeline, GST_MESSAGE_ASYNC_DONE, 5'000'000'000);
            },
            [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return jumps;
}

} // namespace

int main(int argc, char *argv[])
{
    // Comes first because GStreamer removes its own options from argv, leaving the rest for
    // app.arguments().
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    endPastLimit("bench_jumps_gst", 30);
    return runJumpBenchmark(QStringLiteral("GStreamer playbin (peer)"), app.arguments(), &jumpAround,
                            &jumpInRealTime);
}
