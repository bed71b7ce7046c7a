// Every style's frames, pinned by checksum. The other tests check what a
// frame must look like in general (it starts on the old picture, ends on the
// new one, keeps each pixel in place); these pin exactly which pixels each
// style shows at a few sizes and progress values, so any change to a style's
// drawing shows up here, whether or not it breaks a general rule.
//
// After an intended change, print the new table and paste it into
// style_checksums_table.h:
//   IMAGESAVER_PRINT_CHECKSUMS=1 build/bin/transition_style_checksums_test
#include <QImage>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#include "frame_test_support.h"
#include "platform/random.h"
#include "transition/frame_renderer.h"
#include "transition/style_families.h"

namespace imagesaver::transition {

namespace {

using namespace frame_test;

struct FrameSize {
    int width;
    int height;
};

// A sliver, a small odd frame and one tall enough for the band and grid
// styles to show several of their cells.
constexpr std::array<FrameSize, 3> kSizes{{{3, 2}, {17, 10}, {48, 31}}};

// Where the frames are taken: forward in steps of 4, reversed in steps of 7
// and forward in steps of 20, since the step sets the snap distance (a band
// close enough to its end jumps there) and the direction shapes a frame too.
// The values lie throughout the transition and close to its middle, where
// the styles that reveal from both sides meet.
struct Position {
    int progress;
    int step;
    bool reverse;
};
constexpr Position kPositions[] = {
    {1, 4, false},  {9, 4, false},  {25, 4, false}, {38, 4, false}, {46, 4, false}, {50, 4, false},
    {58, 4, false}, {70, 4, false}, {85, 4, false}, {96, 4, false}, {93, 7, true},  {64, 7, true},
    {48, 7, true},  {30, 7, true},  {12, 7, true},  {40, 20, false}, {80, 20, false},
};

struct StyleChecksums {
    int style;
    std::array<std::uint32_t, kSizes.size()> checksums;
};

#include "style_checksums_table.h"

// The formats frames are built in: the frames tool's, and the display
// control's, whose frame is in the screen's 32-bit format while the pictures
// may be either (a snapshot taken over from the screen is 32-bit, a composed
// picture RGB888). Every one draws the same pixels.
struct FrameFormats {
    QImage::Format screen;
    QImage::Format outgoing;
    QImage::Format incoming;
};
constexpr FrameFormats kFormats[] = {
    {QImage::Format_RGB888, QImage::Format_RGB888, QImage::Format_RGB888},
    {QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_RGB888},
    {QImage::Format_RGB32, QImage::Format_RGB32, QImage::Format_RGB888},
    {QImage::Format_RGB32, QImage::Format_RGB32, QImage::Format_RGB32},
    {QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_RGB32},
};

// FNV-1a over the frame's pixel bytes as RGB888, row by row (the padding at
// the end of a row is not part of the picture).
std::uint32_t HashFrame(std::uint32_t hash, const QImage& shown)
{
    const QImage frame = shown.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < frame.height(); ++y) {
        const uchar* row = frame.constScanLine(y);
        for (int i = 0; i < frame.width() * 3; ++i)
            hash = (hash ^ row[i]) * 16777619u;
    }
    return hash;
}

// One checksum over the style's frames at every position, each built from
// scratch. The random styles draw from a seed fixed per style, so a style's
// checksum does not depend on which styles ran before it.
std::uint32_t StyleChecksum(int style, FrameSize size, const FrameFormats& formats = kFormats[0])
{
    const QImage outgoing = TaggedFrame(size.width, size.height, kOutgoingTag).convertToFormat(formats.outgoing);
    const QImage incoming = TaggedFrame(size.width, size.height, kIncomingTag).convertToFormat(formats.incoming);
    platform::SeedRandom(std::uint32_t(1000 + style));
    std::uint32_t hash = 2166136261u;
    for (const Position& at : kPositions) {
        QImage screen(outgoing.size(), formats.screen);
        screen.fill(Qt::black);
        FrameJob job(outgoing, incoming, screen);
        job.progress = at.progress;
        job.step = at.step;
        job.reverse = at.reverse;
        job.style = style;
        RenderFrame(job);
        hash = HashFrame(hash, screen);
    }
    return hash;
}

void PrintTable()
{
    std::printf("constexpr StyleChecksums kExpectedChecksums[] = {\n");
    for (int style = 1; style <= kMaxStyle; ++style) {
        std::printf("    {%d, {", style);
        for (std::size_t i = 0; i < kSizes.size(); ++i)
            std::printf("%s0x%08xu", i ? ", " : "", unsigned(StyleChecksum(style, kSizes[i])));
        std::printf("}},\n");
    }
    std::printf("};\n");
}

}  // namespace

TEST(StyleChecksums, EveryStyleDrawsTheFramesItDrewBefore)
{
    if (const char* print = std::getenv("IMAGESAVER_PRINT_CHECKSUMS"); print && *print && *print != '0') {
        PrintTable();
        GTEST_SKIP() << "table printed, nothing compared";
    }
    ASSERT_EQ(std::size(kExpectedChecksums), std::size_t(kMaxStyle));
    for (int style = 1; style <= kMaxStyle; ++style) {
        const StyleChecksums& row = kExpectedChecksums[style - 1];
        ASSERT_EQ(row.style, style);
        for (std::size_t i = 0; i < kSizes.size(); ++i)
            for (std::size_t f = 0; f < std::size(kFormats); ++f)
                EXPECT_EQ(StyleChecksum(row.style, kSizes[i], kFormats[f]), row.checksums[i])
                    << "style " << row.style << " at " << kSizes[i].width << "x" << kSizes[i].height
                    << " in frame formats #" << f;
    }
}

}  // namespace imagesaver::transition
