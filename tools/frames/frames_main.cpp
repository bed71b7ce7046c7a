// imagesaver-frames: renders the frames of a transition through the same
// frame renderer the display control uses, so a style can be looked at one
// frame at a time.
//
//   imagesaver-frames --from A --to B --style S --progress P [--step N]
//                     [--reverse] [--seed K] --out F.png
//   imagesaver-frames --from A --to B --style S --sequence DIR
//                     [--as-control [--redrawn]] [--after forward|reverse] [...]
//
// A is the outgoing picture, B the incoming one; both must have the same size.
// --sequence writes every frame the driver of a control renders for the
// transition, in order, as DIR/0000.png, DIR/0001.png, ... Each frame is
// built from scratch unless --as-control is given: then it is drawn over the
// previous one through the frame memory, as on screen, and DIR/areas.txt lists
// the areas each frame reported as changed. With --redrawn, each frame is
// saved as the control draws it again whole from that memory when the
// window's buffer was lost (areas.txt as with --as-control): the two
// sequences are the same pictures.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QStringList>
#include <cstdio>
#include <optional>

#include "platform/random.h"
#include "transition/driver_frames.h"
#include "transition/frame_renderer.h"
#include "picture/picture_reading.h"
#include "transition/transition_steps.h"

using imagesaver::picture::ReadPictureFile;
using imagesaver::picture::TReadResult;

namespace {

using imagesaver::transition::DriverFrame;
using imagesaver::transition::DriverFrames;
using imagesaver::transition::EndProgress;
using imagesaver::transition::FrameJob;
using imagesaver::transition::FrameRect;
using imagesaver::transition::OrderFramesForDirection;
using imagesaver::transition::RenderFrame;

constexpr int kUsageError = 2;
constexpr int kWriteError = 1;

const char kUsage[] =
    "usage: imagesaver-frames --from A --to B --style S --progress P [--step N] [--reverse] [--seed K] --out F.png\n"
    "       imagesaver-frames --from A --to B --style S --sequence DIR [--as-control [--redrawn]]\n"
    "                         [--after forward|reverse]\n"
    "                         [--step N] [--reverse] [--seed K]\n"
    "  A, B      outgoing and incoming picture (any format the show reads), same size\n"
    "  S         transition style, 0..127\n"
    "  P         progress in percent, 0..100\n"
    "  N         percent per step, 1..100 (default 4)\n"
    "  K         seed of the random source for the random styles (default 1)\n"
    "  DIR       folder for every frame of the transition: 0000.png, 0001.png, ...\n"
    "  --as-control  draw each frame over the previous one as the control does, and\n"
    "            list the areas each frame reports as changed in DIR/areas.txt\n"
    "  --redrawn save each frame drawn again whole from what the earlier frames left,\n"
    "            as the control does when the window's buffer was lost\n"
    "  --after   the control's previous transition ran this way (default: a new control)\n";

int Fail(const QString& message, int status, bool showUsage = false)
{
    std::fprintf(stderr, "imagesaver-frames: %s\n", qPrintable(message));
    if (showUsage)
        std::fputs(kUsage, stderr);
    return status;
}

std::optional<int> ParseInt(const QString& text, int lo, int hi)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lo || value > hi)
        return std::nullopt;
    return value;
}

struct Options {
    QString from, to, out, sequence;
    int style = -1;
    int progress = -1;
    int step = 4;
    bool reverse = false;
    bool asControl = false;
    bool redrawn = false;
    int startProgress = 0;  // where the previous transition left the control
    quint32 seed = 1;
};

// Returns an error message, or nothing when the arguments are complete.
std::optional<QString> Parse(const QStringList& args, Options& o)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--reverse") {
            o.reverse = true;
            continue;
        }
        if (a == "--as-control") {
            o.asControl = true;
            continue;
        }
        if (a == "--redrawn") {
            o.redrawn = true;
            continue;
        }
        if (a == "--help" || a == "-h")
            return QStringLiteral("help");
        if (i + 1 >= args.size())
            return QStringLiteral("%1 needs a value").arg(a);
        const QString v = args[++i];
        if (a == "--from") {
            o.from = v;
        } else if (a == "--to") {
            o.to = v;
        } else if (a == "--out") {
            o.out = v;
        } else if (a == "--sequence") {
            o.sequence = v;
        } else if (a == "--after") {
            if (v != "forward" && v != "reverse")
                return QStringLiteral("--after takes forward or reverse, not \"%1\"").arg(v);
            o.startProgress = EndProgress(v == "reverse");
        } else if (a == "--style") {
            const auto n = ParseInt(v, 0, 127);
            if (!n)
                return QStringLiteral("the style must be a number from 0 to 127, not \"%1\"").arg(v);
            o.style = *n;
        } else if (a == "--progress") {
            const auto n = ParseInt(v, 0, 100);
            if (!n)
                return QStringLiteral("the progress must be a number from 0 to 100, not \"%1\"").arg(v);
            o.progress = *n;
        } else if (a == "--step") {
            const auto n = ParseInt(v, 1, 100);
            if (!n)
                return QStringLiteral("the step must be a number from 1 to 100, not \"%1\"").arg(v);
            o.step = *n;
        } else if (a == "--seed") {
            bool ok = false;
            o.seed = v.toUInt(&ok);
            if (!ok)
                return QStringLiteral("the seed must be a non-negative number, not \"%1\"").arg(v);
        } else {
            return QStringLiteral("unknown argument \"%1\"").arg(a);
        }
    }
    if (o.from.isEmpty() || o.to.isEmpty())
        return QStringLiteral("--from and --to are required");
    if (o.style < 0)
        return QStringLiteral("--style is required");
    const bool single = o.progress >= 0 || !o.out.isEmpty();
    if (single == !o.sequence.isEmpty())
        return QStringLiteral("give either --progress and --out, or --sequence");
    if (single && (o.progress < 0 || o.out.isEmpty()))
        return QStringLiteral("--progress and --out go together");
    if (single && o.asControl)
        return QStringLiteral("--as-control goes with --sequence");
    if (o.redrawn && !o.asControl)
        return QStringLiteral("--redrawn goes with --as-control");
    return std::nullopt;
}

bool Save(const QImage& frame, const QString& path)
{
    QImageWriter writer(path);
    if (!QImageWriter::supportedImageFormats().contains(QFileInfo(path).suffix().toLower().toLatin1()))
        writer.setFormat("png");
    if (writer.write(frame))
        return true;
    std::fprintf(stderr, "imagesaver-frames: cannot write %s: %s\n", qPrintable(path),
                 qPrintable(writer.errorString()));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    if (const auto error = Parse(app.arguments(), o)) {
        if (*error == "help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        return Fail(*error, kUsageError, true);
    }

    QImage outgoing, incoming;
    for (auto [path, target] : {std::pair{o.from, &outgoing}, std::pair{o.to, &incoming}}) {
        const TReadResult read = ReadPictureFile({path, Qt::black});
        if (!read)
            return Fail(QStringLiteral("cannot read %1: %2").arg(read.Failure().Path, read.Failure().Reason), kUsageError);
        *target = read->Picture.convertToFormat(QImage::Format_RGB888);
    }
    if (outgoing.size() != incoming.size())
        return Fail(QStringLiteral("the pictures differ in size: %1 is %2x%3, %4 is %5x%6")
                        .arg(o.from)
                        .arg(outgoing.width())
                        .arg(outgoing.height())
                        .arg(o.to)
                        .arg(incoming.width())
                        .arg(incoming.height()),
                    kUsageError);

    imagesaver::platform::SeedRandom(o.seed);
    if (o.sequence.isEmpty()) {
        QImage screen = outgoing.copy();
        OrderFramesForDirection(outgoing, incoming, o.reverse);
        FrameJob job(outgoing, incoming, screen);
        job.progress = o.progress;
        job.style = o.style;
        job.step = o.step;
        job.reverse = o.reverse;
        RenderFrame(job);
        return Save(screen, o.out) ? 0 : kWriteError;
    }

    const QDir folder(o.sequence);
    if (!QDir().mkpath(o.sequence))
        return Fail(QStringLiteral("cannot create the folder %1").arg(o.sequence), kWriteError);
    QFile areas(folder.filePath(QStringLiteral("areas.txt")));
    if (o.asControl && !areas.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return Fail(QStringLiteral("cannot write %1: %2").arg(areas.fileName(), areas.errorString()), kWriteError);
    DriverFrames driver(outgoing, !o.asControl, o.startProgress);
    int index = 0;
    bool ok = true;
    driver.Run(incoming, o.style, o.step, o.reverse, [&](const DriverFrame& frame) {
        if (!ok)
            return;
        const QString name = QStringLiteral("%1").arg(index++, 4, 10, QLatin1Char('0'));
        ok = Save(o.redrawn ? driver.Redrawn() : driver.Screen(), folder.filePath(name + QStringLiteral(".png")));
        if (ok && o.asControl) {
            // "0003 48 16,0 8x48 ..." : frame, progress, then x,y and size of each area.
            QString line = name + QStringLiteral(" %1").arg(frame.progress);
            for (const FrameRect& r : frame.outcome.invalidated) {
                const FrameRect n = r.Normalized();
                line += QStringLiteral(" %1,%2 %3x%4").arg(n.Left).arg(n.Top).arg(n.Width()).arg(n.Height());
            }
            ok = areas.write((line + QLatin1Char('\n')).toUtf8()) > 0;
        }
    });
    return ok ? 0 : kWriteError;
}
