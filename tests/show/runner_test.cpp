#include "show/run_prismscreen.h"
#include "show/scrambled_picture.h"

#include "platform/random.h"
#include "transition/prismscreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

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

    // One step of the show, run to the end of its transition.
    void Step(TRunPrismscreen& runner)
    {
        runner.StepTimerTimer();
        QElapsedTimer waited;
        waited.start();
        while (runner.Display->InTransition() && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(runner.Display->InTransition());
    }

    static QColor CentreOf(const QImage& image)
    {
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    }

    QTemporaryDir dir_;
    TSaverSetting settings_;
    QWidget owner_;
};

TEST_F(RunnerTest, ListOrderWrapsAndAMissingFileUsesUpItsTurn)
{
    const QString a = Picture("a.png", Qt::red);
    const QString missing = dir_.filePath("missing.png");
    const QString b = Picture("b.png", Qt::green);
    settings_.PictureList = {a, missing, b};
    auto runner = MakeRunner();

    const struct { QString file; QColor shown; } expected[] = {
        {a, Qt::red}, {missing, Qt::red}, {b, Qt::green}, {a, Qt::red}};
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
    EXPECT_EQ(runner->Display->CaptionText, "At the beach");
    Step(*runner);
    EXPECT_EQ(runner->Display->CaptionText, "tree");

    auto preview = MakeRunner(true);
    preview->CaptionLookup = lookup;
    Step(*preview);
    EXPECT_EQ(preview->CurrentFile(), settings_.PictureList.front());
    EXPECT_EQ(preview->Display->CaptionText, "");
    EXPECT_TRUE(preview->Display->PreviewMode);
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
    EXPECT_TRUE(runner->Display->RandomPosition);  // applies from the next picture on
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

TEST_F(RunnerTest, AStepWithoutTransitionTriesAgainButAnEmptyListHalts)
{
    const QString later = Picture("later.png", Qt::yellow);
    settings_.PictureList = {dir_.filePath("gone.png"), later};
    auto runner = MakeRunner();
    Step(*runner);
    EXPECT_TRUE(runner->StepTimer->isActive());
    Step(*runner);
    EXPECT_EQ(CentreOf(runner->Display->ScreenBuffer()), QColor(Qt::yellow));

    settings_.PictureList.clear();
    auto empty = MakeRunner();
    Step(*empty);
    EXPECT_FALSE(empty->StepTimer->isActive());
    EXPECT_TRUE(empty->Display->Picture().isNull());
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

}  // namespace
