#include "show/run_prismscreen.h"
#include "show/scrambled_picture.h"

#include "platform/random.h"
#include "settings/settings_file.h"
#include "stalling_share.h"
#include "transition/prismscreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <atomic>
#include <future>
#include <thread>
#include <memory>

namespace imagesaver::show {

namespace {

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        settings_.EffectSpeed = 1;       // quickest steps
        settings_.ImageInterval = 1000;  // the timer never fires during a test
        settings_.RandomImage = false;
        owner_.resize(200, 100);
        owner_.show();
    }

    QString Picture(const QString& name, QColor colour, QSize size = QSize(40, 30))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    std::unique_ptr<TRunPrismscreen> MakeRunner(bool preview = false)
    {
        auto runner = std::make_unique<TRunPrismscreen>(&owner_, preview, settings_);
        runner->StepTimer->stop();  // steps are driven by the test
        runner->Display->SetThreaded(false);
        return runner;
    }

    // One step of the show, run to the end of its transition and of the
    // next picture's preparation.
    void Step(TRunPrismscreen& runner)
    {
        runner.StepTimerTimer();
        Settle(runner);
    }
    static void Settle(TRunPrismscreen& runner)
    {
        const auto busy = [&] {
            return runner.WaitingForPicture() || runner.PreparingPicture() || runner.Display->InTransition();
        };
        QElapsedTimer waited;
        waited.start();
        while (busy() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(busy());
    }

    static QColor CentreOf(const QImage& image)
    {
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    }

    QTemporaryDir dir_;
    imagesaver::settings::TSaverSetting settings_;
    QWidget owner_;
};

// A picture that fails at its turn is followed at once by the next one that
// can be shown: no pause on the picture before it, no black screen.
TEST_F(RunnerTest, ListOrderWrapsAndAMissingFileIsFollowedAtOnceByTheNext)
{
    const QString a = Picture("a.png", Qt::red);
    const QString missing = dir_.filePath("missing.png");
    const QString b = Picture("b.png", Qt::green);
    settings_.PictureList = {missing, a, missing, b};
    auto runner = MakeRunner();

    const struct { QString file; QColor shown; } expected[] = {{a, Qt::red}, {b, Qt::green}, {a, Qt::red}};
    for (const auto& e : expected) {
        Step(*runner);
        EXPECT_EQ(runner->CurrentFile(), e.file);
        EXPECT_EQ(CentreOf(runner->Display->ScreenBuffer()), e.shown) << e.file.toStdString();
        EXPECT_TRUE(runner->StepTimer->isActive());  // the next step follows the pause
    }
}

TEST_F(RunnerTest, CaptionsFromTheSectionOrTheFileNameAndNoneInThePreview)
{
    settings_.Position = 1;
    settings_.PictureList = {Picture("beach.png", Qt::blue), Picture("tree.png", Qt::green)};
    auto lookup = [](const QString& name) -> std::optional<QString> {
        if (name.compare("BEACH.PNG", Qt::CaseInsensitive) == 0)
            return QString("At the beach");
        return std::nullopt;
    };
    auto runner = MakeRunner();
    runner->CaptionLookup = lookup;
    Step(*runner);
    EXPECT_EQ(runner->Composer().CaptionText, "At the beach");
    Step(*runner);
    EXPECT_EQ(runner->Composer().CaptionText, "tree");

    auto preview = MakeRunner(true);
    preview->CaptionLookup = lookup;
    Step(*preview);
    EXPECT_EQ(preview->CurrentFile(), settings_.PictureList.front());
    EXPECT_EQ(preview->Composer().CaptionText, "");
    EXPECT_TRUE(preview->Composer().PreviewMode);
}

// The captions of a saver whose settings file lies on a share that stopped
// answering come from the file as the saver was opened: the show's thread
// never looks at the file again.
TEST_F(RunnerTest, CaptionsComeFromTheSettingsAsOpenedWithoutLookingAtTheFileAgain)
{
    settings_.Position = 1;
    settings_.PictureList = {Picture("beach.png", Qt::blue), Picture("tree.png", Qt::green)};
    QTemporaryDir share;
    const QString path = share.filePath("Holiday.002");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[captions]\r\nBEACH.PNG=At the beach\r\n");
    file.close();
    settings::TSettingsFile captions(path);
    ASSERT_EQ(captions.ReadText(QStringLiteral("captions"), QStringLiteral("beach.png"), QString()), "At the beach");

    test::TStallingShare stalled(share.path().toStdString());
    auto runner = std::make_unique<TRunPrismscreen>(&owner_, false, settings_, nullptr, &captions);
    runner->StepTimer->stop();
    runner->Display->SetThreaded(false);
    Step(*runner);
    EXPECT_EQ(runner->Composer().CaptionText, "At the beach");
    Step(*runner);
    EXPECT_EQ(runner->Composer().CaptionText, "tree");
    EXPECT_FALSE(stalled.CreatorLooked());
}

// Whether any pixel of `image` differs from `colour`: a caption drawn on a
// plain picture.
bool AnyPixelOtherThan(const QImage& image, QColor colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != colour)
                return true;
    return false;
}

TEST_F(RunnerTest, TemplateCaptionsComeFromThePhotoAndLeaveAfterTheirSeconds)
{
    settings_.Position = 0;  // a saver that places no captions of its own
    settings_.CaptionTemplate = QStringLiteral("{date} \u00B7 {camera}");
    settings_.CaptionSeconds = 1;
    settings_.PictureList = {Picture("IMG_20180714_153012.png", Qt::blue, QSize(200, 100))};
    auto runner = MakeRunner();
    Step(*runner);
    // The camera is missing, and so is its separator.
    EXPECT_EQ(runner->Composer().CaptionText, QLocale().toString(QDate(2018, 7, 14), QLocale::LongFormat));
    EXPECT_EQ(runner->Composer().CaptionPosition, 3);
    EXPECT_TRUE(AnyPixelOtherThan(runner->Display->ScreenBuffer(), Qt::blue));
    QElapsedTimer waited;
    waited.start();
    while (AnyPixelOtherThan(runner->Display->ScreenBuffer(), Qt::blue) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(AnyPixelOtherThan(runner->Display->ScreenBuffer(), Qt::blue));  // the caption has gone

    // Hidden captions and the preview stay without.
    settings_.ForceHide = true;
    auto hidden = MakeRunner();
    Step(*hidden);
    EXPECT_EQ(hidden->Composer().CaptionText, QString());
    settings_.ForceHide = false;
    auto preview = MakeRunner(true);
    Step(*preview);
    EXPECT_EQ(preview->Composer().CaptionText, QString());
}

TEST_F(RunnerTest, SpeedTableReachesTheControl)
{
    struct Case { int speed; int step; int delay; };
    for (const Case& c : {Case{1, 10, 1}, Case{5, 1, 30}, Case{0, 4, 30}, Case{6, 4, 30}}) {
        settings_.EffectSpeed = c.speed;
        auto runner = MakeRunner();
        EXPECT_EQ(runner->Display->Step(), c.step) << c.speed;
        EXPECT_EQ(runner->Display->Delay(), c.delay) << c.speed;
    }
}

TEST_F(RunnerTest, StylesComeFromTheEnabledSetAndReverseOnlyWhenAllowed)
{
    settings_.PictureList = {Picture("a.png", Qt::red), Picture("b.png", Qt::blue)};
    settings_.EnabledTransitions.reset();
    settings_.AllowReverseTransition = false;
    auto runner = MakeRunner();
    for (int i = 0; i < 3; ++i) {
        Step(*runner);
        EXPECT_EQ(runner->Display->Style(), 0);
        EXPECT_FALSE(runner->Display->Reverse());
    }
    settings_.EnabledTransitions.set(5);
    settings_.EnabledTransitions.set(40);
    for (int i = 0; i < 6; ++i) {
        Step(*runner);
        EXPECT_TRUE(runner->Display->Style() == 5 || runner->Display->Style() == 40) << runner->Display->Style();
        EXPECT_FALSE(runner->Display->Reverse());
    }
}

TEST_F(RunnerTest, FirstPictureIsPlacedWithoutRandomPosition)
{
    settings_.RandomPosition = true;
    settings_.PictureList = {Picture("small.png", Qt::red, QSize(20, 20)), Picture("other.png", Qt::blue, QSize(20, 20))};
    auto runner = MakeRunner();
    Step(*runner);
    // Placed as with the setting off: the picture alone, centred by the
    // control (a random placement composes it onto a control-sized canvas).
    EXPECT_EQ(runner->Display->ScreenBuffer().size(), QSize(20, 20));
    EXPECT_EQ(runner->Display->DisplayRect().Left, 90);
    EXPECT_EQ(runner->Display->DisplayRect().Top, 40);
    Step(*runner);
    EXPECT_EQ(runner->Display->ScreenBuffer().size(), QSize(200, 100));
    EXPECT_TRUE(runner->Composer().RandomPosition);  // applies from the next picture on
}

TEST_F(RunnerTest, ScrambledPicturesAreRestoredPrivatelyAndLeaveNoFile)
{
    const QString plain = Picture("plain.png", Qt::magenta);
    const QString scrambled = dir_.filePath("scrambled.PNG");
    ASSERT_TRUE(ComplementFileCopy(plain, scrambled));
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    settings_.ImageEncrypt = true;
    settings_.PictureList = {scrambled};
    auto runner = MakeRunner();
    Step(*runner);
    EXPECT_EQ(CentreOf(runner->Display->ScreenBuffer()), QColor(Qt::magenta));
    EXPECT_TRUE(QDir(runtime.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(QFile::exists(dir_.filePath("tempimagefile.PNG")));
    qunsetenv("XDG_RUNTIME_DIR");

    // A plain picture read as scrambled does not decode: nothing is shown.
    settings_.PictureList = {plain};
    auto second = MakeRunner();
    Step(*second);
    EXPECT_TRUE(second->Display->ScreenBuffer().isNull() || second->Display->ScreenBuffer().size().isEmpty());
}

// Nothing to show is said once every picture failed since the last one
// shown, and only then: two bad pictures of three never add up to it over
// the rounds of a shuffle. When all fail the show tries again after the
// pause; an empty list has nothing to try.
TEST_F(RunnerTest, NothingToShowOnlyWhenEveryPictureFailed)
{
    settings_.RandomImage = true;
    const QString good = Picture("good.png", Qt::yellow);
    const QString broken = dir_.filePath("broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    const QString missing = dir_.filePath("gone.png");

    struct Case { QStringList list; int steps; int reported; };
    const Case cases[] = {{{broken, good, missing}, 12, -1}, {{broken, missing}, 1, 2}, {{}, 1, 0}};
    for (const Case& c : cases) {
        settings_.PictureList = c.list;
        auto runner = MakeRunner();
        int reported = -1;
        runner->OnNothingToShow = [&reported](int listed) { reported = listed; };
        for (int i = 0; i < c.steps; ++i) {
            Step(*runner);
            if (reported < 0) {
                EXPECT_EQ(runner->CurrentFile(), good);
            }
        }
        EXPECT_EQ(reported, c.reported) << c.list.join(',').toStdString();
        EXPECT_EQ(runner->StepTimer->isActive(), !c.list.isEmpty());
    }
}

// The folders are still being walked when the show starts: it shows its
// background until the first picture is found, then that picture at once;
// a walk that ends with nothing found says so.
TEST_F(RunnerTest, PicturesFoundAfterTheStartAreShownAtOnce)
{
    const QString a = Picture("a.png", Qt::blue);
    QStringList found;
    bool complete = false;
    auto deck = std::make_shared<TPictureDeck>(
        TPictureDeck::TSource{[&] { return found.size(); }, [&](qsizetype i) { return found.at(i); },
                              [&] { return complete; }},
        false);
    auto runner = MakeRunner();
    runner->JoinDeck(deck);
    int reported = -1;
    runner->OnNothingToShow = [&reported](int listed) { reported = listed; };
    Step(*runner);
    EXPECT_TRUE(runner->Display->Picture().isNull());
    EXPECT_FALSE(runner->StepTimer->isActive());
    runner->PicturesFound();  // the walk went on, still nothing
    Settle(*runner);
    EXPECT_EQ(reported, -1);

    found << a;
    runner->PicturesFound();
    Settle(*runner);
    EXPECT_EQ(CentreOf(runner->Display->ScreenBuffer()), QColor(Qt::blue));

    found.clear();
    auto empty = MakeRunner();
    empty->JoinDeck(std::make_shared<TPictureDeck>(
        TPictureDeck::TSource{[&] { return found.size(); }, [&](qsizetype i) { return found.at(i); },
                              [&] { return complete; }},
        true));
    empty->OnNothingToShow = [&reported](int listed) { reported = listed; };
    Step(*empty);
    complete = true;
    empty->PicturesFound();
    Settle(*empty);
    EXPECT_EQ(reported, 0);
}

TEST_F(RunnerTest, ZeroOrNegativeIntervalStaysOnThePicture)
{
    settings_.PictureList = {Picture("a.png", Qt::red), Picture("b.png", Qt::blue)};
    for (int interval : {0, -5}) {
        settings_.ImageInterval = interval;
        auto runner = MakeRunner();
        Step(*runner);
        EXPECT_FALSE(runner->StepTimer->isActive()) << interval;
    }
}

// The next picture is chosen, read and composed while the current one is on
// screen. What a show looks like must not change by that: the random order
// still never repeats a picture, and a file deleted or replaced after it was
// read is taken as it is at its turn.
TEST_F(RunnerTest, RandomOrderNeverRepeatsAcrossThePreparedPicture)
{
    settings_.RandomImage = true;
    const QString a = Picture("a.png", Qt::red);
    const QString b = Picture("b.png", Qt::blue);
    settings_.PictureList = {a, b};
    auto runner = MakeRunner();
    QString last;
    for (int i = 0; i < 6; ++i) {
        Step(*runner);
        EXPECT_NE(runner->CurrentFile(), last);
        EXPECT_EQ(CentreOf(runner->Display->ScreenBuffer()), runner->CurrentFile() == a ? QColor(Qt::red) : QColor(Qt::blue));
        last = runner->CurrentFile();
    }
}

TEST_F(RunnerTest, APictureDeletedOrReplacedAfterItWasReadIsTakenAsItIsAtItsTurn)
{
    const QString a = Picture("a.png", Qt::red);
    const QString b = Picture("b.png", Qt::green);
    const QString c = Picture("c.png", Qt::blue);
    const QString d = Picture("d.png", Qt::blue);
    settings_.PictureList = {a, b, c, d};
    auto runner = MakeRunner();
    Step(*runner);  // a on screen, b ready
    ASSERT_TRUE(QFile::remove(b));
    Step(*runner);  // b's turn: missing, so c at once
    EXPECT_EQ(runner->CurrentFile(), c);
    EXPECT_EQ(CentreOf(runner->Display->ScreenBuffer()), QColor(Qt::blue));
    Picture("d.png", Qt::yellow, QSize(60, 30));  // d was read blue
    Step(*runner);
    EXPECT_EQ(runner->CurrentFile(), d);
    EXPECT_EQ(CentreOf(runner->Display->ScreenBuffer()), QColor(Qt::yellow));
    EXPECT_EQ(runner->Display->ScreenBuffer().size(), QSize(60, 30));
}

// A picture whose decode takes far longer than the show's pace is set aside
// after a bounded wait: the decode is told to stop, the next picture follows,
// and the slow one has its turn again in the next round.
TEST_F(RunnerTest, APictureNotReadyLongAfterItsTurnIsSetAsideAndTriedAgainLater)
{
    const QString a = Picture("a.png", Qt::red);
    const QString slow = Picture("slow.png", Qt::blue);
    const QString b = Picture("b.png", Qt::green);
    settings_.PictureList = {a, slow, b};
    settings_.ImageInterval = 0;  // the wait is the floor alone
    std::atomic<bool> quick{false};
    std::atomic<int> stopped{0};
    auto runner = MakeRunner();
    runner->SetAsideFloorMs = 300;
    runner->UsePreparation([&](TPictureJob& job, const std::atomic<bool>* cancelled) {
        while (job.File == slow && !quick.load()) {
            if (cancelled->load()) {
                ++stopped;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        PreparePicture(job, cancelled);
    });

    Step(*runner);  // a on screen, the slow one on its way
    EXPECT_EQ(runner->CurrentFile(), a);
    Step(*runner);
    EXPECT_EQ(runner->CurrentFile(), b);
    EXPECT_EQ(CentreOf(runner->Display->ScreenBuffer()), QColor(Qt::green));
    EXPECT_EQ(stopped.load(), 1);

    quick = true;
    Step(*runner);
    Step(*runner);
    EXPECT_EQ(runner->CurrentFile(), slow);
    EXPECT_EQ(CentreOf(runner->Display->ScreenBuffer()), QColor(Qt::blue));
}

// When one picture after another is that slow (large photos on a busy
// machine), setting each aside would only waste its decode: the next one is
// given twice the time, and shows.
TEST_F(RunnerTest, APictureSlowAfterOneSetAsideIsGivenLongerToFinish)
{
    const QString a = Picture("a.png", Qt::red);
    const QString stuck = Picture("stuck.png", Qt::blue);
    const QString slow = Picture("slow.png", Qt::yellow);
    const QString b = Picture("b.png", Qt::green);
    settings_.PictureList = {a, stuck, slow, b};
    settings_.ImageInterval = 0;  // the wait is the floor alone
    auto runner = MakeRunner();
    runner->SetAsideFloorMs = 1000;
    runner->UsePreparation([&](TPictureJob& job, const std::atomic<bool>* cancelled) {
        // Past the first wait, well within the doubled one.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(job.File == slow ? 1500 : 0);
        while ((job.File == stuck || std::chrono::steady_clock::now() < until) && !cancelled->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        PreparePicture(job, cancelled);
    });

    Step(*runner);
    EXPECT_EQ(runner->CurrentFile(), a);
    Step(*runner);  // the stuck one set aside, the slow one waited for
    EXPECT_EQ(runner->CurrentFile(), slow);
    EXPECT_EQ(CentreOf(runner->Display->ScreenBuffer()), QColor(Qt::yellow));
}

// Paused, the show stays on its picture whatever its timer does, yet a
// step asked for comes at once, as a cut, and leaves the show paused; the
// full pause follows the resume.
TEST_F(RunnerTest, PausedTheShowStaysUntilAStepIsAskedFor)
{
    const QString a = Picture("a.png", Qt::red);
    const QString b = Picture("b.png", Qt::green);
    settings_.PictureList = {a, b};
    settings_.RandomImage = false;
    settings_.ImageInterval = 5;
    auto runner = MakeRunner();
    Step(*runner);
    ASSERT_EQ(runner->CurrentFile(), a);
    runner->SetPaused(true);
    EXPECT_FALSE(runner->StepTimer->isActive());
    runner->StepTimerTimer();  // a timer that fired as the pause came
    Settle(*runner);
    EXPECT_EQ(runner->CurrentFile(), a);

    runner->StepNow();
    Settle(*runner);
    EXPECT_EQ(runner->CurrentFile(), b);
    EXPECT_EQ(CentreOf(runner->Display->ScreenBuffer()), QColor(Qt::green));
    EXPECT_EQ(runner->Display->Style(), 0) << "a step asked for is a cut";
    EXPECT_FALSE(runner->StepTimer->isActive()) << "still paused";

    runner->SetPaused(false);
    EXPECT_TRUE(runner->StepTimer->isActive());
    EXPECT_EQ(runner->StepTimer->interval(), 5000);
    Step(*runner);
    EXPECT_NE(runner->Display->Style(), 0) << "the show's own steps have their transitions";
}

// Stepping back to a picture shown a little earlier takes its composition
// again (a step back answers at once) when the runner keeps recent ones; a
// picture changed since is read again.
TEST_F(RunnerTest, StepsBackToRecentPicturesWithoutReadingThemAgain)
{
    const QString a = Picture("a.png", Qt::red);
    const QString b = Picture("b.png", Qt::green);
    const QString c = Picture("c.png", Qt::blue);
    settings_.PictureList = {a, b, c};
    settings_.RandomImage = false;
    settings_.ImageInterval = 5;
    auto deck = std::make_shared<TPictureDeck>(TPictureDeck::SourceOfList(settings_.PictureList), false);
    auto runner = MakeRunner();
    // As in the show: each transition ends after its step has been taken.
    runner->Display->SetThreaded(true);
    runner->RecentPicturesKept = 3;
    runner->JoinDeck(deck);
    Step(*runner);
    const qint64 firstA = runner->Display->Picture().cacheKey();
    Step(*runner);
    const qint64 firstB = runner->Display->Picture().cacheKey();
    Step(*runner);
    ASSERT_EQ(runner->CurrentFile(), c);

    const auto back = [&] {
        runner->ReturnPrepared();
        ASSERT_TRUE(deck->StepBack());
        runner->StepNow();
        Settle(*runner);
    };
    back();
    EXPECT_EQ(runner->CurrentFile(), b);
    EXPECT_EQ(runner->Display->Picture().cacheKey(), firstB);
    Picture("a.png", Qt::yellow);
    back();
    EXPECT_EQ(runner->CurrentFile(), a);
    EXPECT_NE(runner->Display->Picture().cacheKey(), firstA);
    EXPECT_EQ(CentreOf(runner->Display->ScreenBuffer()), QColor(Qt::yellow));
}

// A one-picture show decodes its picture once: dealt again and unchanged,
// it is shown from its composition on screen; changed, it is read again.
TEST_F(RunnerTest, AnUnchangedPictureDealtAgainIsNotDecodedAgain)
{
    const QString a = Picture("a.png", Qt::red);
    settings_.PictureList = {a};
    auto runner = MakeRunner();
    Step(*runner);
    const qint64 decoded = runner->Display->Picture().cacheKey();
    Step(*runner);
    Step(*runner);
    EXPECT_EQ(runner->Display->Picture().cacheKey(), decoded);
    EXPECT_EQ(CentreOf(runner->Display->ScreenBuffer()), QColor(Qt::red));
    Picture("a.png", Qt::yellow, QSize(60, 30));  // its next turn is prepared already
    Step(*runner);
    EXPECT_EQ(CentreOf(runner->Display->ScreenBuffer()), QColor(Qt::yellow));
    EXPECT_EQ(runner->Display->ScreenBuffer().size(), QSize(60, 30));
}

// The background picture is read beside the show, never on its thread.
// Without a stall the first picture is already composed on it; on a share
// that stalls the show starts on its colour; and a picture that arrives late
// is used from its arrival, also for the picture prepared before it.
TEST_F(RunnerTest, TheBackgroundPictureIsReadBesideTheShowAndUsedFromItsArrival)
{
    const QString a = Picture("a.png", Qt::red);
    const QString b = Picture("b.png", Qt::green);
    const QString background = Picture("background.png", Qt::blue, QSize(8, 8));
    settings_.PictureList = {a, b};
    settings_.Back_Mode_UseColor = false;
    settings_.Back_Image_UseTiled = true;
    settings_.BackgroundColor = 0x00FFFF;  // yellow
    // The picture at the centre, and whether the background picture is
    // around it (on the colour, the composition is the picture alone).
    const auto shown = [](TRunPrismscreen& runner) {
        const QImage screen = runner.Display->ScreenBuffer();
        return std::pair{CentreOf(screen), !screen.isNull() && screen.pixelColor(0, 0) == QColor(Qt::blue)};
    };
    const std::pair redOnBlue{QColor(Qt::red), true};
    const std::pair greenOnBlue{QColor(Qt::green), true};
    const std::pair redOnColour{QColor(Qt::red), false};
    const std::pair greenOnColour{QColor(Qt::green), false};

    settings_.Back_Image_Filename = background;
    {
        auto runner = MakeRunner();
        runner->BackgroundPatienceMs = 60000;  // however loaded the machine
        Step(*runner);
        EXPECT_EQ(shown(*runner), redOnBlue);
        Step(*runner);
        EXPECT_EQ(shown(*runner), greenOnBlue);
    }

    settings_.Back_Image_Filename = QStringLiteral("/stalled-share/background.png");
    {
        test::TStallingShare share("/stalled-share/");
        auto runner = MakeRunner();
        runner->BackgroundPatienceMs = 100;
        Step(*runner);
        EXPECT_EQ(shown(*runner), redOnColour);
        EXPECT_TRUE(runner->ReadingBackground());
        Step(*runner);
        EXPECT_EQ(shown(*runner), greenOnColour);
        EXPECT_FALSE(share.CreatorLooked());
        share.Release();  // then it is not there
        QElapsedTimer waited;
        waited.start();
        while (runner->ReadingBackground() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        Step(*runner);
        EXPECT_EQ(shown(*runner), redOnColour);
    }

    settings_.Back_Image_Filename = background;
    std::atomic<bool> arrive{false};
    auto runner = MakeRunner();
    runner->BackgroundPatienceMs = 100;
    runner->UseBackgroundReading([&](TPictureJob& job, const std::atomic<bool>* cancelled) {
        while (!arrive.load() && !cancelled->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ReadBackgroundPicture(job, cancelled);
    });
    Step(*runner);
    EXPECT_EQ(shown(*runner), redOnColour);
    arrive = true;
    QElapsedTimer waited;
    waited.start();
    while (runner->ReadingBackground() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(runner->Composer().BackgroundFill, 1);
    Step(*runner);
    EXPECT_EQ(shown(*runner), greenOnBlue);  // prepared on the colour, composed again
    Step(*runner);
    EXPECT_EQ(shown(*runner), redOnBlue);
}

// The show ends while its picture is still being decoded: the decode is
// abandoned, nothing is shown or stepped afterwards, and a runner destroyed
// meanwhile cleans up after its worker.
TEST_F(RunnerTest, EndingTheShowDuringADecodeDropsThePicture)
{
    QImage large(2400, 1800, QImage::Format_RGB32);
    large.fill(Qt::cyan);
    const QString path = dir_.filePath("large.png");
    ASSERT_TRUE(large.save(path));
    settings_.PictureList = {path};

    auto runner = MakeRunner();
    runner->StepTimerTimer();
    ASSERT_TRUE(runner->WaitingForPicture());
    runner->Halt();
    EXPECT_FALSE(runner->WaitingForPicture());
    Settle(*runner);
    EXPECT_TRUE(runner->Display->Picture().isNull());
    EXPECT_FALSE(runner->StepTimer->isActive());

    auto destroyed = MakeRunner();
    destroyed->StepTimerTimer();
    ASSERT_TRUE(destroyed->PreparingPicture());
    destroyed.reset();
}

// A composition taken again (a one-picture show, a step back) is kept
// without its caption-free copy: the preparation makes it again from the
// pixels under the caption, so the moving picture keeps its caption still
// and sharp on top, as it did the first time.
TEST(PicturePreparation, ACompositionTakenAgainMovesUnderItsStillCaption)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.png");
    QImage photo(480, 320, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixelColor(x, y, QColor(x % 256, y % 256, (x * y) % 256));
    ASSERT_TRUE(photo.save(path));
    const auto prepare = [&](std::optional<TShownPicture> shown) {
        TPictureJob job;
        job.File = path;
        job.Composer.ControlSize = QSize(240, 160);
        job.Composer.CaptionText = QStringLiteral("Harbour at dusk");
        job.Composer.CaptionPosition = 3;
        job.Composer.KeepCaptionless = true;
        job.MotionSeed = 7;
        job.Shown = std::move(shown);
        PreparePicture(job);
        return job;
    };
    const TPictureJob first = prepare(std::nullopt);
    ASSERT_TRUE(first.Loaded && first.Motion);
    ASSERT_FALSE(first.Motion->Caption.Runs.empty());
    ASSERT_FALSE(first.UnderCaption.Runs.empty());
    // Kept as the show keeps what it showed: without the caption-free copy.
    TShownPicture shown{first.Stamp, first.Composer, first.UnderCaption};
    shown.Composer.CaptionlessPicture.reset();
    const TPictureJob again = prepare(shown);
    ASSERT_TRUE(again.Loaded && again.Motion);
    EXPECT_EQ(again.Motion->Source, first.Motion->Source) << "moves the picture without its caption";
    EXPECT_EQ(again.Motion->Caption.Pixels, first.Motion->Caption.Pixels) << "and puts the caption on top";
    ASSERT_TRUE(again.Composer.CaptionlessPicture);
    EXPECT_EQ(*again.Composer.CaptionlessPicture, *first.Composer.CaptionlessPicture) << "so it can go after its seconds";
}

// A moving picture gets a frame for about every pixel its fastest point
// moves, within the rates the screen's size allows and at least five a
// second.
TEST(MotionFrames, RateFollowsThePathsPace)
{
    const QSize hd(1920, 1080), uhd(3840, 2160);
    const picture::TMotionPath pan{QRectF(0, 0, 1600, 900), QRectF(160, 0, 1600, 900)};  // 192 px at 1080p
    const picture::TMotionPath still{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)};
    const struct {
        QSize Frame;
        const picture::TMotionPath& Path;
        int DurationMs;
        int IntervalMs;
    } cases[] = {
        {hd, pan, 2000, 50},      // fast: as often as 1080p allows
        {hd, pan, 12000, 50},     // 240 px in 12 s: 50 ms a pixel
        {hd, pan, 24000, 100},
        {hd, pan, 600000, kSlowestMotionFrameMs},
        {hd, still, 8000, kSlowestMotionFrameMs},
        {uhd, pan, 24000, 100},   // 4K: at most ten a second
        {uhd, pan, 48000, 100},
        {uhd, pan, 120000, kSlowestMotionFrameMs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MotionFrameIntervalMs(c.Frame, c.Path, c.DurationMs), c.IntervalMs)
            << c.Frame.width() << " " << c.DurationMs;
}

// A read on a stalled disk may not return for a long time: the next picture
// does not wait for it, and neither does the preparer's end (the show's
// windows and lock go at once); the worker ends by itself later and drops
// its result.
TEST(PicturePreparer, NothingWaitsForAStuckRead)
{
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    const auto ended = std::make_shared<std::atomic<int>>(0);
    const auto prepare = [released, ended](TPictureJob& job, const std::atomic<bool>*) {
        if (job.File == "stuck")
            released.wait();
        job.Loaded = true;
        ++*ended;
    };
    QStringList delivered;
    const auto deliver = [&delivered](TPictureJob job) { delivered.append(job.File); };
    const auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    TPictureJob job;

    auto preparer = std::make_unique<TPicturePreparer>(nullptr, prepare);
    job.File = "stuck";
    preparer->Start(job, deliver);
    ASSERT_TRUE(preparer->Busy());
    preparer->Abandon();
    EXPECT_FALSE(preparer->Busy());
    job.File = "next";
    preparer->Start(job, deliver);
    waitFor([&] { return !delivered.isEmpty(); });
    EXPECT_EQ(delivered, QStringList{"next"});

    // A result already on its way when its preparation is abandoned is
    // dropped too: the next Start delivers only its own.
    job.File = "dropped";
    preparer->Start(job, deliver);
    for (int i = 0; i < 2000 && ended->load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // mostly posted by now
    preparer->Abandon();
    job.File = "after";
    preparer->Start(job, deliver);
    waitFor([&] { return delivered.size() == 2; });
    EXPECT_EQ(delivered, (QStringList{"next", "after"}));

    job.File = "stuck";
    preparer->Start(job, deliver);
    preparer.reset();  // returns with the worker still stuck
    EXPECT_EQ(ended->load(), 3);
    release.set_value();
    waitFor([&] { return ended->load() == 5; });
    QCoreApplication::processEvents();
    EXPECT_EQ(ended->load(), 5);
    EXPECT_EQ(delivered, (QStringList{"next", "after"}));
}

}  // namespace

}  // namespace imagesaver::show
