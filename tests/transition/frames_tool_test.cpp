// The imagesaver-frames tool, run as users run it.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "frame_test_support.h"

using namespace frame_test;

namespace {

struct ToolRun {
    int status = -1;
    QString errors;
};

ToolRun Frames(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(IMAGESAVER_BINARY_DIR "/bin/imagesaver-frames"), args);
    ToolRun r;
    if (!p.waitForFinished(60000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

class FramesTool : public testing::Test {
protected:
    void SetUp() override
    {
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
    EXPECT_EQ(files, (QStringList{"0000.png", "0001.png", "0002.png", "0003.png", "0004.png"}));
    const QImage first = QImage(QDir(seq).filePath("0000.png")).convertToFormat(QImage::Format_RGB888);
    const QImage last = QImage(QDir(seq).filePath("0004.png")).convertToFormat(QImage::Format_RGB888);
    EXPECT_TRUE(SameFrame(first, TaggedFrame(40, 30, kOutgoingTag)));
    EXPECT_TRUE(SameFrame(last, TaggedFrame(40, 30, kIncomingTag)));
}

TEST_F(FramesTool, RejectsBadArgumentsWithStatusTwo)
{
    const QString small = dir.filePath("small.png");
    ASSERT_TRUE(TaggedFrame(20, 30, kIncomingTag).save(small));
    const QString out = dir.filePath("x.png");
    const QStringList bad[] = {
        {},
        {"--from", from, "--to", to, "--style", "128", "--progress", "50", "--out", out},
        {"--from", from, "--to", to, "--style", "5", "--progress", "fifty", "--out", out},
        {"--from", from, "--to", to, "--style", "5", "--progress", "50"},
        {"--from", from, "--to", to, "--style", "5", "--progress", "50", "--out", out, "--sequence", out},
        {"--from", from, "--to", to, "--style", "5", "--progress", "50", "--out", out, "--step", "0"},
        {"--from", from, "--to", to, "--style", "5", "--progress", "50", "--out", out, "--bogus"},
        {"--from", from, "--to", small, "--style", "5", "--progress", "50", "--out", out},
        {"--from", from, "--to", dir.filePath("missing.png"), "--style", "5", "--progress", "50", "--out", out},
    };
    for (const QStringList& args : bad) {
        const ToolRun r = Frames(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.errors.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(Frames({"--from", from, "--to", small, "--style", "5", "--progress", "5", "--out", out})
                    .errors.contains("differ in size"));
}
