#pragma once

// Makes writing to a pipe or socket whose reader has gone fail with EPIPE instead of ending the
// program with SIGPIPE, the text unsaved. Call once at start, before any thread is started.
void ignoreBrokenPipeSignal();
