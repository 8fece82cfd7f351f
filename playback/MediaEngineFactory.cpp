#include "playback/MediaEngineFactory.h"

#include <clocale>

#include "playback/MpvEngine.h"

std::unique_ptr<MediaEngine> makeMediaEngine()
{
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    return std::make_unique<MpvEngine>();
}
