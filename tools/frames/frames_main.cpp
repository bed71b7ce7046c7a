// imagesaver-frames: renders the frames of a transition through the same
// frame renderer the display control uses, so a style can be looked at one
// frame at a time.
//
//   imagesaver-frames --from A --to B --style S --progress P [--step N]
//                     [--reverse] [--seed K] --out F.png
//   imagesaver-frames --from A --to B --style S --sequence DIR [...]
//
// A is the outgoing picture, B the incoming one; both must have the same size.
// --sequence writes every frame the driver of a newly created control renders
// for the transition, in order, as DIR/0000.png, DIR/0001.png, ...
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QStringList>
#include <cstdio>
#include <optional>

#include "platform/random.h"
#include "transition/frame_renderer.h"
#include "picture/picture_loading.h"
#include "transition/transition_steps.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kWriteError = 1;

const char kUsage[] =
    "usage: imagesaver-frames --from A --to B --style S --progress P [--step N] [--reverse] [--seed K] --out F.png\n"
    "       imagesaver-frames --from A --to B --style S --sequence DIR [--step N] [--reverse] [--seed K]\n"
    "  A, B      outgoing and incoming picture (any format the show reads), same size\n"
    "  S         transition style, 0..127\n"
    "  P         progress in percent, 0..100\n"
    "  N         percent per step, 1..100 (default 4)\n"
    "  K         seed of the random source for the random styles (default 1)\n"
    "  DIR       folder for every frame of the transition: 0000.png, 0001.png, ...\n";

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
    try {
        ReadPictureFile(outgoing, o.from, Qt::black);
        ReadPictureFile(incoming, o.to, Qt::black);
    } catch (const PictureReadError& e) {
        return Fail(QStringLiteral("cannot read %1: %2").arg(e.Path, e.Reason), kUsageError);
    }
    outgoing = outgoing.convertToFormat(QImage::Format_RGB888);
    incoming = incoming.convertToFormat(QImage::Format_RGB888);
    if (outgoing.size() != incoming.size())
        return Fail(QStringLiteral("the pictures differ in size: %1 is %2x%3, %4 is %5x%6")
                        .arg(o.from)
                        .arg(outgoing.width())
                        .arg(outgoing.height())
                        .arg(o.to)
                        .arg(incoming.width())
                        .arg(incoming.height()),
                    kUsageError);

    SeedRandom(o.seed);
    QImage screen = outgoing.copy();
    OrderFramesForDirection(outgoing, incoming, o.reverse);
    const auto render = [&](int progress) {
        FrameJob job(outgoing, incoming, screen);
        job.progress = progress;
        job.style = o.style;
        job.step = o.step;
        job.reverse = o.reverse;
        return RenderFrame(job).progress;
    };

    if (o.sequence.isEmpty()) {
        render(o.progress);
        return Save(screen, o.out) ? 0 : kWriteError;
    }

    if (!QDir().mkpath(o.sequence))
        return Fail(QStringLiteral("cannot create the folder %1").arg(o.sequence), kWriteError);
    // The driver of a new control: Progress starts at 0, preparing sets the
    // start value (rendering only when it differs), then one step at a time
    // until the end of the direction.
    int progress = 0;
    int index = 0;
    bool ok = true;
    const auto set = [&](int value) {
        value = ClampProgress(value);
        if (value == progress || !ok)
            return;
        progress = render(value);
        ok = Save(screen, QDir(o.sequence).filePath(QStringLiteral("%1.png").arg(index++, 4, 10, QLatin1Char('0'))));
    };
    set(StartProgress(o.reverse));
    do {
        set(NextStepProgress(progress, o.step, o.reverse));
    } while (ok && !TransitionEnded(progress, o.reverse));
    return ok ? 0 : kWriteError;
}
