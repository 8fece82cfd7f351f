#include "input/PedalModels.h"

namespace {

// Each entry's report layout is taken from the device's own report descriptor and recorded reports, as
// published by people who read them from the device (see docs/architecture.md, "foot pedals").
constexpr std::array<PedalModel, 4> models{{
    // VEC Infinity IN-USB-1/2/3: two bytes, the pedals in the low bits of the first.
    {0x05f3, 0x00ff, "VEC Infinity IN-USB", 2, 0, {0x01, 0x02, 0x04}},
    // Olympus RS-27H/28H/31H share one id: 32 button bits, then 60 constant bytes; the pedals are buttons
    // 17 to 19, right to left.
    {0x07b4, 0x0218, "Olympus RS-27/28/31", 64, 2, {0x04, 0x02, 0x01}},
    // Philips foot controls 2310/2320 and 2330: one byte, rewind, play, forward (0x08, the top switch of
    // some, is not a pedal here).
    {0x0911, 0x1844, "Philips LFH/ACC 2310/2320", 1, 0, {0x01, 0x02, 0x04}},
    {0x0911, 0x091a, "Philips LFH/ACC 2330", 1, 0, {0x01, 0x02, 0x04}},
}};

} // namespace

std::span<const PedalModel> knownPedalModels()
{
    return models;
}

const PedalModel *findPedalModel(quint16 vendorId, quint16 productId)
{
    for (const PedalModel &model : models) {
        if (model.vendorId == vendorId && model.productId == productId)
            return &model;
    }
    return nullptr;
}

std::optional<PedalsHeld> pedalsHeld(const PedalModel &model, QByteArrayView report)
{
    qsizetype offset = 0;
    if (report.size() == model.reportLength + 1)
        offset = 1; // numbered reports: the number first
    else if (report.size() != model.reportLength)
        return std::nullopt;
    const auto state = quint8(report[offset + model.stateByte]);
    PedalsHeld held = 0;
    for (int i = 0; i < pedalCount; ++i) {
        if (state & model.masks[i])
            held |= bitOf(Pedal(i));
    }
    return held;
}
