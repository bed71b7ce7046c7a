// The imagesaver-frames tool, run as users run it.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "frame_test_support.h"

using namespace frame_test;

namespace {

// status holds the tool's exit code, or -1 when it did not finish in time or did not exit
// normally; errors holds what it wrote to standard error.
struct ToolRun {
    int status = -1;
    QString errors;
};

// Runs the built tool with args and waits up to 60 seconds. On a timeout it returns status -1 with
// empty errors, without reading any output.
ToolRun Frames(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver-frames"), args);
    ToolRun r;
    if (!p.waitForFinished(60000))
        return r;
    // A crash counts as -1, which never equals the codes the tests expect (0 or 2).
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Each test gets a fresh temporary folder holding two 40 x 30 tagged pictures. from.png carries
// the outgoing tag and to.png the incoming tag, so the pixels of any frame written can be traced
// back with OriginOf.
class FramesTool : public testing::Test {
protected:
    void SetUp() override
    {
        // Every path below lives in this folder, so setup stops if it could not be made.
        ASSERT_TRUE(dir.isValid());
        from = dir.filePath("from.png");
        to = dir.filePath("to.png");
        ASSERT_TRUE(TaggedFrame(40, 30, kOutgoingTag).save(from));
        ASSERT_TRUE(TaggedFrame(40, 30, kIncomingTag).save(to));
    }
    QTemporaryDir dir;
    QString from, to;
};

}  // namespace

TEST_F(FramesTool, RendersOneFrame)
{
    const QString out = dir.filePath("frame.png");
    const ToolRun r = Frames({"--from", from, "--to", to, "--style", "5", "--progress", "50", "--out", out});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    const QImage frame = QImage(out).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(frame.size(), QSize(40, 30));
    // Style 5 wipes from the left. At 50 on 40 columns, columns 0..19 show the incoming picture
    // and 20 onward the outgoing one, so columns 19 and 20 sit on either side of the edge.
    EXPECT_EQ(OriginOf(frame, 19, 7).tag, kIncomingTag);
    EXPECT_EQ(OriginOf(frame, 20, 7).tag, kOutgoingTag);
}

TEST_F(FramesTool, WritesTheDriversSequence)
{
    const QString seq = dir.filePath("seq");
    const ToolRun r = Frames({"--from", from, "--to", to, "--style", "5", "--step", "30", "--reverse", "--sequence", seq});
    ASSERT_EQ(r.status, 0) << r.errors.toStdString();
    // A new control is at 0: reverse renders 100 while preparing, then 70,
    // 40, 10 and 0. Played backwards, it starts on the picture on screen and
    // ends on the new one.
    const QStringList files = QDir(seq).entryList({"*.png"}, QDir::Files, QDir::Name);
    // Files are named with a four-digit index in rendering order, so name order is frame order.
    EXPECT_EQ(files, (QStringList{"0000.png", "0001.png", "0002.png", "0003.png", "0004.png"}));
    const QImage first = QImage(QDir(seq).filePath("0000.png")).convertToFormat(QImage::Format_RGB888);
    const QImage last = QImage(QDir(seq).filePath("0004.png")).convertToFormat(QImage::Format_RGB888);
    // Pixel for pixel, the first file must be from.png and the last to.png.
    EXPECT_TRUE(SameFrame(first, TaggedFrame(40, 30, kOutgoingTag)));
    EXPECT_TRUE(SameFrame(last, TaggedFrame(40, 30, kIncomingTag)));
}

TEST_F(FramesTool, DrawsTheSequenceAsTheControlDoes)
{
    // After a forward transition the control starts the next one with its
    // frame at 0; drawn over each other through the frame memory the frames
    // are those built from scratch, and areas.txt has a line for each. Drawn
    // again whole from the memory (--redrawn), they are the same pictures,
    // also for the style of random blocks (127).
    for (const char* style : {"30", "101", "127"}) {
        SCOPED_TRACE(style);
        const QString scratch = dir.filePath(QStringLiteral("scratch-%1").arg(style));
        const QString control = dir.filePath(QStringLiteral("control-%1").arg(style));
        // All three runs share these arguments, so they render the same progress values. Only the
        // output folder and the drawing mode differ.
        const QStringList common = {"--from", from, "--to", to, "--style", style, "--step", "20", "--after", "forward"};
        // The plain sequence, built from scratch, is the reference for the other two.
        ASSERT_EQ(Frames(common + QStringList{"--sequence", scratch}).status, 0);
        const QString redrawn = dir.filePath(QStringLiteral("redrawn-%1").arg(style));
        const ToolRun r = Frames(common + QStringList{"--sequence", control, "--as-control"});
        ASSERT_EQ(r.status, 0) << r.errors.toStdString();
        // --redrawn is only accepted together with --as-control, as the rejected argument sets
        // below show.
        ASSERT_EQ(Frames(common + QStringList{"--sequence", redrawn, "--as-control", "--redrawn"}).status, 0);
        const QStringList files = QDir(control).entryList({"*.png"}, QDir::Files, QDir::Name);
        ASSERT_EQ(files.size(), 6);  // 0, 20, ... 100
        // The same names in both folders mean both runs wrote the same number of frames.
        EXPECT_EQ(QDir(scratch).entryList({"*.png"}, QDir::Files, QDir::Name), files);
        const auto read = [](const QString& folder, const QString& name) {
            return QImage(QDir(folder).filePath(name)).convertToFormat(QImage::Format_RGB888);
        };
        for (const QString& name : files) {
            EXPECT_TRUE(SameFrame(read(control, name), read(scratch, name))) << name.toStdString();
            // Compared with the control run rather than scratch; together with the check above,
            // all three folders must hold the same pictures.
            EXPECT_TRUE(SameFrame(read(redrawn, name), read(control, name))) << name.toStdString();
        }
        QFile areas(QDir(control).filePath("areas.txt"));
        ASSERT_TRUE(areas.open(QIODevice::ReadOnly));
        // SkipEmptyParts drops empty pieces such as one after a final line break, so a count of 6
        // means one line per frame.
        const QStringList lines = QString::fromUtf8(areas.readAll()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 6);
        // Each line starts with the frame's four-digit number and its progress, separated by a
        // space. section(' ', 0, 1) keeps just those two fields.
        EXPECT_EQ(lines[0].section(' ', 0, 1), "0000 0");
        EXPECT_EQ(lines[5].section(' ', 0, 1), "0005 100");
    }
}

TEST_F(FramesTool, RejectsBadArgumentsWithStatusTwo)
{
    const QString small = dir.filePath("small.png");
    ASSERT_TRUE(TaggedFrame(20, 30, kIncomingTag).save(small));
    const QString out = dir.filePath("x.png");
    // Each set breaks one rule: no arguments, style 128, progress that is not a number, no output,
    // both --out and --sequence, step 0, an unknown option, or --as-control with a single frame.
    // The rest are an unknown --after value, --redrawn without --as-control, pictures of different
    // sizes, and a missing file.
    const QStringList bad[] = {
        {},
        {"--from", from, "--to", to, "--style", "128", "--progress", "50", "--out", out},
        {"--from", from, "--to", to, "--style", "5", "--progress", "fifty", "--out", out},
        {"--from", from, "--to", to, "--style", "5", "--progress", "50"},
        {"--from", from, "--to", to, "--style", "5", "--progress", "50", "--out", out, "--sequence", out},
        {"--from", from, "--to", to, "--style", "5", "--progress", "50", "--out", out, "--step", "0"},
        {"--from", from, "--to", to, "--style", "5", "--progress", "50", "--out", out, "--bogus"},
        {"--from", from, "--to", to, "--style", "5", "--progress", "50", "--out", out, "--as-control"},
        {"--from", from, "--to", to, "--style", "5", "--sequence", out, "--after", "sideways"},
        {"--from", from, "--to", to, "--style", "5", "--sequence", out, "--redrawn"},
        {"--from", from, "--to", small, "--style", "5", "--progress", "50", "--out", out},
        {"--from", from, "--to", dir.filePath("missing.png"), "--style", "5", "--progress", "50", "--out", out},
    };
    for (const QStringList& args : bad) {
        const ToolRun r = Frames(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.errors.isEmpty());
    }
    // No rejected run may leave a frame behind, although many of them named this valid --out path.
    EXPECT_FALSE(QFile::exists(out));
    // Beyond the status, the message for pictures of mismatched sizes must say that they differ in
    // size.
    EXPECT_TRUE(Frames({"--from", from, "--to", small, "--style", "5", "--progress", "5", "--out", out})
                    .errors.contains("differ in size"));
}
