#include "platform/memory_tuning.h"

#include <cstdlib>
#include <gtest/gtest.h>
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

// The sanitizers bring allocators of their own, which glibc's settings do
// not reach.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A picture-sized block goes back to the system when it is freed: it is a
// mapping of its own even after glibc's adaptive threshold has risen past
// its size (a larger block mapped and freed raises it), which would have
// served it from a heap that keeps it once freed.
TEST(MemoryTuning, PictureSizedBlocksAreMappingsOfTheirOwn)
{
    void* large = std::malloc(24 << 20);
    ASSERT_NE(large, nullptr);
    static_cast<volatile char*>(large)[0] = 1;
    std::free(large);  // raises the adaptive threshold to 24 MB

    imagesaver::platform::TuneHeapForPictures();
    const std::size_t mappedBefore = mallinfo2().hblks;
    void* picture = std::malloc(2 << 20);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore + 1);
    std::free(picture);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore);
}
#endif
