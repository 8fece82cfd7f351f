#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <span>

// The three pedals of a transcription foot control, as the feet see them.
enum class Pedal { Left = 0, Middle = 1, Right = 2 };
constexpr int pedalCount = 3;

// The pedals held down, one bit per Pedal (bit 0 left, 1 middle, 2 right).
using PedalsHeld = quint8;
constexpr PedalsHeld bitOf(Pedal pedal) { return PedalsHeld(1u << int(pedal)); }

// A foot control that reports as a plain HID device, and where its input report keeps the pedals.
struct PedalModel {
    quint16 vendorId;
    quint16 productId;
    const char *name;
    // Bytes of an input report without a report number; one byte more means the number comes first.
    int reportLength;
    int stateByte;
    // The bit of each pedal in that byte: left, middle, right.
    std::array<quint8, pedalCount> masks;
};

// Every model the program reads; the udev rule names exactly these.
std::span<const PedalModel> knownPedalModels();
const PedalModel *findPedalModel(quint16 vendorId, quint16 productId);

// The pedals held in one input report as read from the hidraw node, or nothing for a report that is not
// of this model (another length).
std::optional<PedalsHeld> pedalsHeld(const PedalModel &model, QByteArrayView report);
