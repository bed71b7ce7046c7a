#pragma once

// Pictures are tens of megabytes each and come and go with every picture
// step, on two threads. glibc serves such blocks from its heaps once its
// adaptive mapping threshold has risen past their size, and a heap keeps
// what is freed inside it (each thread has its own heap). A fixed threshold
// makes every block above 1 MB a mapping of its own that goes back to the
// system when it is freed, so the show's resident memory follows what it
// holds. Call once, before the first picture. Does nothing without glibc.
void ReturnLargeBlocksWhenFreed();
