#pragma once

#include <memory>

class MediaEngine;

// The engine the program plays with, set up with what it needs of the process. Call it once the
// QApplication exists (which sets the locale from the system). Throws PlaybackError when it cannot start.
std::unique_ptr<MediaEngine> makeMediaEngine();
