#pragma once

namespace imagesaver::platform {

// Pictures are tens of megabytes each and come and go with every picture
// step, on several threads. glibc serves such blocks from its heaps once its
// adaptive mapping threshold has risen past their size, and a heap keeps
// what is freed inside it. A fixed threshold makes every block above 1 MB a
// mapping of its own that goes back to the system when it is freed, so the
// show's resident memory follows what it holds. glibc also gives each new
// thread a heap of its own (up to eight per core); the small blocks that
// picture preparation, Qt's threads and the music leave behind would keep
// pages of every one of them, so two heaps are shared by all threads.
// Call once, before any thread starts. Does nothing without glibc.
void TuneHeapForPictures();

}  // namespace imagesaver::platform
