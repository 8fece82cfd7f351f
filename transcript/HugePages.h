#pragma once

#include <QtGlobal>

// Asks the kernel to back a large buffer that is about to be filled with huge pages. A 50 MB
// transcript takes buffers of 100 MB and more; filled in ordinary 4 KiB pages that is some 25,000
// page faults, which on a virtual machine cost more than the decoding itself. Only a hint: small
// buffers and systems without transparent huge pages are left as they are.
void adviseHugePages(void *data, qsizetype bytes);
