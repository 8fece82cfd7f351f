// Opening a WAVE file past 4 GiB whose 32-bit size field has wrapped round (a sparse file, 4.5 GiB of
// silence): the time until it stands ready at 0, which is also the GUI thread's stall, and the length found,
// beside GStreamer's playbin reaching PAUSED on the same file.

#include "playback/MediaEngine.h"
#include "playback/MediaEngineFactory.h"
#include "support/Unattended.h"
#include "support/Measure.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gst/gst.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int runs = 10;
// The cast comes first so that the product is computed in 64 bits; as int it would overflow. The
// result is 4,831,838,208 bytes, 536,870,912 more than a 32-bit field can count.
constexpr qint64 dataBytes = qint64(4608) * 1024 * 1024;
constexpr int sampleRate = 44100; // 16-bit mono

// Builds the canonical 44 bytes: 12 of RIFF header, 24 of format chunk and 8 of data chunk header.
// Both size fields keep only their low 32 bits, so the data chunk claims 536,870,912 bytes. A
// reader that believes it finds about 6,086,971 ms instead of 54,782,746.
QByteArray wrappedHeader()
{
    QByteArray header(44, '\0');
    char *bytes = header.data();
    memcpy(bytes, "RIFF", 4);
    // The RIFF size counts everything after its own eight bytes: the other 36 header bytes plus
    // the data.
    qToLittleEndian(quint32((dataBytes + 36) & 0xFFFFFFFF), bytes + 4);
    memcpy(bytes + 8, "WAVEfmt ", 8);
    qToLittleEndian(quint32(16), bytes + 16);
    qToLittleEndian(quint16(1), bytes + 20); // PCM
    qToLittleEndian(quint16(1), bytes + 22);
    qToLittleEndian(quint32(sampleRate), bytes + 24);
    // Bytes per second, 88,200; main divides by the same product to get the expected length.
    qToLittleEndian(quint32(sampleRate * 2), bytes + 28);
    qToLittleEndian(quint16(2), bytes + 32);
    qToLittleEndian(quint16(16), bytes + 34);
    memcpy(bytes + 36, "data", 4);
    qToLittleEndian(quint32(dataBytes & 0xFFFFFFFF), bytes + 40);
    return header;
}

// Milliseconds until playbin stands in PAUSED, or -1 when it reports an error or takes over 30 s.
double peerOpenMs(const QString &path, qint64 *lengthMs)
{
    // The clock starts only after the pipeline is built, so the figure covers the state change
    // alone. lengthMs is written only when the pipeline got ready and knows its duration;
    // otherwise the caller's value stays.
    GstElement *pipeline = gst_element_factory_make("playbin", nullptr);
    gchar *uri = gst_filename_to_uri(QFile::encodeName(path).constData(), nullptr);
    g_object_set(pipeline, "uri", uri, "audio-sink", gst_element_factory_make("fakesink", nullptr), "video-sink",
                 gst_element_factory_make("fakesink", nullptr), nullptr);
    g_free(uri);
    const qint64 start = nowNs();
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    GstBus *bus = gst_element_get_bus(pipeline);
    // The bus queues messages, so one posted before this call is not lost. A timeout gives null,
    // which the code below must allow for.
    GstMessage *message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
    const bool ready = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE;
    const double ms = ready ? msSince(start) : -1;
    gint64 duration = 0;
    if (ready && gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration))
        *lengthMs = duration / GST_MSECOND;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // An element has to be back in NULL before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    endPastLimit("bench_long_wave", 20);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("wrapped-4.5GiB.wav"));
    QFile file(path);
    // The order matters: the header is written first, then resize extends the file to its full
    // length without writing the data.
    if (!file.open(QIODevice::WriteOnly) || file.write(wrappedHeader()) != 44 || !file.resize(44 + dataBytes)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
        return 1;
    }
    file.close();

    auto engine = makeMediaEngine();
    std::vector<double> ours;
    std::vector<double> peer;
    int ourLength = 0;
    qint64 peerLength = 0;
    for (int i = 0; i < runs; ++i) {
        const qint64 start = nowNs();
        try {
            engine->open(path);
            ours.push_back(msSince(start));
            ourLength = engine->length();
            engine->close();
        } catch (const std::exception &error) {
            std::fprintf(stderr, "open failed after %.0f ms: %s\n", msSince(start), error.what());
            return 1;
        }
        // A peer that does not get ready is not asked again: each try waits its 30 s.
        if (i == 0 || !peer.empty()) {
            // A failed try returns -1 and adds no time. If the first one fails, peer stays empty,
            // which ends the tries and selects the text in the table.
            if (const double ms = peerOpenMs(path, &peerLength); ms >= 0)
                peer.push_back(ms);
        }
    }
    // Milliseconds from bytes: 4,831,838,208 * 1000 / 88,200 = 54,782,746, a little over 15 hours,
    // which still fits the int that holds ourLength.
    const qint64 expectedMs = dataBytes * 1000 / (sampleRate * 2);
    printHeader({QStringLiteral("Measurement"), QStringLiteral("Runs"), QStringLiteral("Ours median / p95 / max"),
                 QStringLiteral("Peer median / p95 / max"), QStringLiteral("Unit")});
    printRow({QStringLiteral("Open a 4.5 GiB WAV with a wrapped size field = GUI stall of the open"),
              QString::number(runs), triple(summarize(ours)),
              peer.empty() ? QStringLiteral("no PAUSED within 30 s") : triple(summarize(peer)), QStringLiteral("ms")});
    printRow({QStringLiteral("Length found (the file holds %1 ms)").arg(expectedMs), QStringLiteral("1"),
              QString::number(ourLength), QString::number(peerLength), QStringLiteral("ms")});
    return 0;
}
