// The settings dialog driven as a user would, against a settings file in a
// temporary folder; the file is checked afterwards.
#include "dialog/distribute_config_form.h"
#include "dialog/flat_color_combo_box.h"
#include "dialog/flat_spin_edit.h"
#include "dialog/form_label.h"
#include "dialog/dialog_skin.h"
#include "dialog/idle_page.h"
#include "dialog/media_page.h"
#include "music/music_folder.h"
#include "../support/program_picture_extensions.h"
#include "settings/saver.h"
#include "platform/idle_autostart.h"
#include "settings/idle_settings.h"
#include "settings/media_lists.h"
#include "settings/saver_settings.h"
#include "settings/settings_file.h"
#include "../support/unprivileged.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace imagesaver::dialog {

namespace {

// The page counts on workers and shows their answers through the event
// queue; a test lets that queue run until both counts are shown.
void WaitForCounts(const TMediaPage& page)
{
    // Each pass lets queued events run for at most 20 ms. There is no time limit of its own: only
    // CountsShown turning true ends the loop, so a page whose workers never answer is ended by the
    // run's own time-out.
    while (!page.CountsShown())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Fixture for each dialog test. A temporary folder holds the settings file, the support folder and
// a per-user config tree. The form's callbacks record into lists instead of acting, so each test
// can check what would have been opened, told or left out.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // Without this, hiding the form on OK, Cancel or Escape would close the last window, and
        // Qt would quit the application while the suite is still running.
        QApplication::setQuitOnLastWindowClosed(false);
        // The trailing slash matters: readme paths are made by plain concatenation with Support.
        Support = Dir.filePath(QStringLiteral("support/"));
        QDir().mkpath(Support);
        // The per-user store names the support folder.
        const QString config = Dir.filePath(QStringLiteral("config"));
        QDir().mkpath(config + QStringLiteral("/imagesaver"));
        // The store's default value ("@") in the saver's section names the support folder, which
        // is where Open puts readme.txt.
        WriteFile(config + QStringLiteral("/imagesaver/registry.ini"),
                  QStringLiteral("[Software\\Orbitec\\MySaver]\n@=%1\n").arg(Support).toUtf8());
        // Points the per-user store, and the user-dirs.dirs that later tests write under config,
        // at this test's own folder.
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        // The settings file sits beside the program path "MySaver" that Open hands to OpenSaver,
        // with the ".002" suffix.
        SettingsPath = Dir.filePath(QStringLiteral("MySaver.002"));
    }

    void TearDown() override
    {
        // The form holds a reference to the saver, so it must go first; in the other order its
        // destructor would run against a saver already destroyed.
        Form.reset();
        Saver.reset();
    }

    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        // Creates missing parent folders, so callers can write nested paths such as
        // config/user-dirs.dirs or sub/d.jpg in one call.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // An ASSERT in a void helper returns from the helper only; the calling test goes on after
        // reporting the failure.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Opens the saver of the program file `program` as start-up does, in
    // place of the one open before (whose dialog must be gone).
    settings::TSaver& OpenSaverAt(const QString& program)
    {
        // The listing gets the program's full set of picture extensions, the same listing every
        // reopening in these tests uses, so their counts agree.
        settings::TSaverOpening opening = settings::OpenSaver(program, settings::TPictureListing::Complete(test::ProgramPictureExtensions()));
        // A failed open is reported with the reason OpenSaver gave.
        EXPECT_TRUE(opening.Saver) << opening.Failure.toStdString();
        // Replacing the saver destroys the previous one, which is why Open resets the form before
        // calling this.
        Saver = std::move(opening.Saver);
        return *Saver;
    }

    // Writes the settings file, opens the saver as start-up does and shows
    // the dialog.
    void Open(const QString& settings, const QByteArray& readme = {})
    {
        // The file is rewritten on every call, so a test may call Open again with new contents;
        // the earlier saver and form are then replaced.
        WriteFile(SettingsPath, settings.toUtf8());
        // The default, a null readme, writes nothing. An empty literal is not null and writes an
        // empty readme.txt, which the NoUserSetting test relies on.
        if (!readme.isNull())
            WriteFile(Support + QStringLiteral("readme.txt"), readme);
        // Drops the old form before OpenSaverAt replaces the saver that form refers to.
        Form.reset();
        Form = std::make_unique<TDistributeConfigForm>(OpenSaverAt(Dir.filePath(QStringLiteral("MySaver"))));
        // Collects URLs and save failures instead of opening or showing them, so clicks and failed
        // saves can be checked afterwards.
        Form->OpenUrl = [this](const QUrl& url) { Opened.append(url.toString()); };
        Form->TellSaveFailed = [this](const QString& reason) { SaveFailures.append(reason); };
        // NotKept is appended to and never cleared, so it gathers the page's refusals across every
        // Open in a test.
        Form->MediaPage->TellNotKept = [this](const QStringList& entries) { NotKept += entries; };
        // A fixed start position lets the drag test compare window positions by exact offsets.
        Form->move(100, 100);
        Form->show();
    }

    QByteArray FileBytes() const
    {
        QFile file(SettingsPath);
        // A path that cannot be read, such as a folder standing where the file was, reads as empty
        // bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::int32_t Number(const char* section, const char* key) const
    {
        // Reads through a fresh TSettingsFile each time, so it sees what is on disk now; -999
        // marks an absent or unreadable key.
        return settings::TSettingsFile(SettingsPath)
            .ReadNumber(QString::fromLatin1(section), QString::fromLatin1(key), -999);
    }

    QString Text(const char* section, const char* key) const
    {
        // "<missing>" marks a key that is not in the file; tests use it to prove a key was never
        // written.
        return settings::TSettingsFile(SettingsPath)
            .ReadText(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("<missing>"));
    }

    QString MusicSection()
    {
        // Writes a file holding the bytes "ID3" under an .mp3 name and returns a [Music] section
        // listing it with 1. The saver then has a track, and the dialog shows its music box.
        const QString song = Dir.filePath(QStringLiteral("song.mp3"));
        WriteFile(song, "ID3");
        return QStringLiteral("[Music]\n%1=1\n").arg(song);
    }

    QTemporaryDir Dir;
    QString Support;
    QString SettingsPath;
    std::optional<settings::TSaver> Saver;  // the form's
    std::unique_ptr<TDistributeConfigForm> Form;
    // Filled by the callbacks that Open installs on each new form.
    QStringList Opened;
    QStringList SaveFailures;
    QStringList NotKept;
};

// Clears the spin edit's inner line with key events (select all, then Backspace) and types the
// text, so the widget's own key handling sees it as a user's typing.
void TypeInto(TFlatSpinEdit* edit, const QString& text)
{
    // The spin edit's text field is its QLineEdit child.
    QLineEdit* line = edit->findChild<QLineEdit*>();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, text);
}

}  // namespace

TEST_F(DialogTest, ShowsTheStoredSettings)
{
    // BackgroundColor 8388608 is 0x800000. With red in the low byte, as the custom-colour case of
    // the colour test shows, that is blue at 0x80 alone, listed as Navy. StetchImage is the key as
    // the file spells it.
    Open(QStringLiteral("[Set]\nScrName=Sunset Beaches\nAuthor=Jane\nStetchImage=1\nRandomImage=0\n"
                        "BackgroundColor=8388608\nImageInterval=7\nEffectSpeed=2\nMouseMove=1\nMousePress=0\n"
                        "KeyboardPress=0\nShowCursor=0\nOnlyEscKeyExit=0\n"));
    // The first page is current on opening.
    EXPECT_EQ(Form->PageControl1->currentIndex(), 0);
    EXPECT_EQ(Form->title_label->text(), QStringLiteral("Sunset Beaches"));
    EXPECT_EQ(Form->AuthorLabel->text(), QStringLiteral("Jane"));
    EXPECT_TRUE(Form->StretchRadio->isChecked());
    EXPECT_FALSE(Form->OriginalRadio->isChecked());
    // RandomImage=0 checks the in-order radio button.
    EXPECT_TRUE(Form->NormalizeRadio->isChecked());
    EXPECT_FALSE(Form->RandomizeRadio->isChecked());
    EXPECT_EQ(Form->BackcolorCb->currentText(), QStringLiteral("Navy"));
    EXPECT_EQ(Form->IntervalEdit->Value(), 7);
    EXPECT_EQ(Form->SpeedEdit->Value(), 2);
    EXPECT_TRUE(Form->MouseMoveCheck->isChecked());
    EXPECT_FALSE(Form->MousePressCheck->isChecked());
    EXPECT_FALSE(Form->KeyboardCheck->isChecked());
    // Neither ShowCursor nor OnlyEscKeyExit is set, so the three exit boxes stay enabled.
    EXPECT_TRUE(Form->MouseMoveCheck->isEnabled());
    EXPECT_FALSE(Form->CaptionLabel->isHidden());
    EXPECT_FALSE(Form->_Textnimbus->isHidden());
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Image Saver Setting"));
    // The dialog has a fixed size of 442 by 342 and no window frame.
    EXPECT_EQ(Form->size(), QSize(442, 342));
    EXPECT_TRUE(Form->windowFlags() & Qt::FramelessWindowHint);
    // Hints appear after the pointer has rested 100 milliseconds.
    EXPECT_EQ(Form->WebsiteLabel->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, Form->WebsiteLabel),
              100);
}

TEST_F(DialogTest, OkWritesTheTwelveFieldsAndCloses)
{
    // The music section and Caption Position=2 make both the music box and the caption box
    // visible. ForceHide=1 leaves the caption box unchecked until the test ticks it.
    Open(MusicSection()
         + QStringLiteral("[Set]\nAuthor=Jane\nWebsite=http://example.com\nScrEmail=j@example.com\nPlayMusic=0\n"
                          "ImageInterval=3\nEffectSpeed=3\nLoopMusic=0\nMyOwnKey=kept\n"
                          "[Caption]\nPosition=2\nForceHide=1\n[Transitions]\n30=0\n"));
    ASSERT_FALSE(Form->PlayMusicCheck->isHidden());
    ASSERT_FALSE(Form->CaptionCheck->isHidden());

    // Every control that OK saves is set here, one for each key checked afterwards.
    Form->StretchRadio->setChecked(true);
    Form->RandomizeRadio->setChecked(false);
    Form->NormalizeRadio->setChecked(true);
    // SetValue takes the colour in the file's byte order, so 0x0000FF is written as 255.
    Form->BackcolorCb->SetValue(0x0000FF);
    Form->IntervalEdit->SetValue(42);
    Form->SpeedEdit->SetValue(5);
    Form->PlayMusicCheck->setChecked(true);
    Form->CaptionCheck->setChecked(true);
    Form->MouseMoveCheck->setChecked(true);
    Form->MousePressCheck->setChecked(false);
    Form->KeyboardCheck->setChecked(false);
    Form->ShowCursorCheck->setChecked(true);
    Form->EscKeyCheck->setChecked(true);
    // A real mouse click on OK, going through the button's own press and release.
    QTest::mouseClick(Form->_BtnOK, Qt::LeftButton);

    EXPECT_FALSE(Form->isVisible());
    // The twelve [Set] keys. LoopMusic was not touched and keeps its stored 0.
    const std::pair<const char*, int> set[] = {
        {"StetchImage", 1},   {"RandomImage", 0}, {"BackgroundColor", 255}, {"ImageInterval", 42},
        {"EffectSpeed", 5},   {"PlayMusic", 1},   {"MouseMove", 1},         {"MousePress", 0},
        {"KeyboardPress", 0}, {"ShowCursor", 1},  {"OnlyEscKeyExit", 1},    {"LoopMusic", 0},
    };
    for (const auto& [key, value] : set)
        EXPECT_EQ(Number("Set", key), value) << key;
    // Ticking the caption box clears ForceHide; Position has no control here and stays 2.
    EXPECT_EQ(Number("Caption", "ForceHide"), 0);
    EXPECT_EQ(Number("Caption", "Position"), 2);
    // The record's other keys are written back as loaded; what the dialog
    // does not own stays as it was.
    EXPECT_EQ(Text("Set", "ScrName"), QStringLiteral("Screensaver Setting"));
    EXPECT_EQ(Text("Set", "Website"), QStringLiteral("http://example.com"));
    EXPECT_EQ(Text("Set", "MyOwnKey"), QStringLiteral("kept"));
    EXPECT_EQ(Number("Transitions", "30"), 0);
    // OK also updates the saver's record in memory, not only the file.
    EXPECT_EQ(Saver->Record.ImageInterval, 42);
}

TEST_F(DialogTest, CancelWritesNothing)
{
    Open(QStringLiteral("[Set]\nImageInterval=9\n"));
    // A snapshot of the file as Open wrote it, to prove that Cancel leaves every byte alone.
    const QByteArray before = FileBytes();
    Form->IntervalEdit->SetValue(20);
    Form->StretchRadio->setChecked(true);
    Form->MouseMoveCheck->setChecked(true);
    // Button1 is the Cancel button of this form.
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(FileBytes(), before);
    // The record loaded in memory is left as it was.
    EXPECT_EQ(Saver->Record.ImageInterval, 9);
    EXPECT_FALSE(Saver->Record.StetchImage);
}

TEST_F(DialogTest, KeysEnterSavesAndEscapeCancels)
{
    Open(QStringLiteral("[Set]\nImageInterval=9\n"));
    const QByteArray before = FileBytes();
    Form->IntervalEdit->SetValue(20);
    // Escape on the form closes it like Cancel, leaving the file as Open wrote it.
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(FileBytes(), before);

    // A second Open replaces the closed form with a new one on the same file.
    Open(QStringLiteral("[Set]\nImageInterval=9\n"));
    // Enter in the interval field presses OK at once: what was typed is
    // still clamped.
    TypeInto(Form->IntervalEdit, QStringLiteral("5000"));
    QTest::keyClick(Form->IntervalEdit->findChild<QLineEdit*>(), Qt::Key_Return);
    EXPECT_FALSE(Form->isVisible());
    // 1000 is the interval's upper bound, as the clamping test also shows.
    EXPECT_EQ(Number("Set", "ImageInterval"), 1000);
}

// A hidden caption box saves as unchecked; a hidden music box keeps the
// stored choice, so that music listed later plays.
TEST_F(DialogTest, HiddenMusicBoxKeepsTheStoredChoiceHiddenCaptionBoxSavesAsUnchecked)
{
    // One row per stored combination: whether music is listed, the caption position, the stored
    // flags, the visibility and check expected, and what OK writes.
    struct Case {
        bool Music;
        int Position;
        int ForceHide;
        int PlayMusic;
        bool CheckCaption;  // the user checks the caption box when it shows
        bool MusicShown, CaptionShown, CaptionChecked;
        int SavedPlayMusic, SavedForceHide;
    };
    // Reading the rows: without music the music box hides and PlayMusic is written back as stored
    // (1 or 0). Position 0 hides the caption box, and OK then writes ForceHide 1. Positions 3 and
    // 5 show the box, checked exactly when ForceHide is 0, and ticking it saves ForceHide 0.
    const Case cases[] = {
        {false, 0, 0, 1, false, false, false, false, 1, 1},
        {false, 0, 0, 0, false, false, false, false, 0, 1},
        {true, 0, 0, 1, false, true, false, false, 1, 1},
        {true, 3, 1, 0, false, true, true, false, 0, 1},
        {true, 3, 1, 0, true, true, true, false, 0, 0},
        {false, 5, 0, 1, false, false, true, true, 1, 0},
    };
    // Each row reopens the file with new contents, so no form state carries over from row to row.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "music " << c.Music << " position " << c.Position << " forcehide "
                                        << c.ForceHide << " check " << c.CheckCaption);
        Open((c.Music ? MusicSection() : QString())
             + QStringLiteral("[Set]\nPlayMusic=%1\n[Caption]\nPosition=%2\nForceHide=%3\n")
                   .arg(c.PlayMusic)
                   .arg(c.Position)
                   .arg(c.ForceHide));
        EXPECT_EQ(!Form->PlayMusicCheck->isHidden(), c.MusicShown);
        EXPECT_EQ(!Form->CaptionCheck->isHidden(), c.CaptionShown);
        // The check is read before the optional click, so the fifth row still expects it
        // unchecked.
        EXPECT_EQ(Form->CaptionCheck->isChecked(), c.CaptionChecked);
        if (c.CheckCaption)
            Form->CaptionCheck->click();
        // click() emits the same clicked signal as a mouse click, which is all OK needs.
        Form->_BtnOK->click();
        EXPECT_EQ(Number("Set", "PlayMusic"), c.SavedPlayMusic);
        EXPECT_EQ(Number("Caption", "ForceHide"), c.SavedForceHide);
    }
}

TEST_F(DialogTest, CursorAndEscapeBoxesDisableTheOtherThreeWithoutChangingThem)
{
    // OnlyEscKeyExit=1 with ShowCursor=0 means the ESC box starts checked and the cursor box
    // unchecked.
    Open(QStringLiteral("[Set]\nMouseMove=1\nMousePress=0\nKeyboardPress=1\nShowCursor=0\nOnlyEscKeyExit=1\n"));
    // Shows the second page, where the clicked boxes are.
    Form->PageControl1->setCurrentIndex(1);
    QCheckBox* three[] = {Form->MouseMoveCheck, Form->MousePressCheck, Form->KeyboardCheck};
    // Checks that the three boxes agree and returns their shared state, so each step compares a
    // single value.
    auto enabled = [&] {
        const bool first = three[0]->isEnabled();
        for (QCheckBox* box : three)
            EXPECT_EQ(box->isEnabled(), first);
        return first;
    };
    EXPECT_FALSE(enabled());  // the stored ESC flag applies at once

    // (box clicked, enabled afterwards)
    const std::pair<QCheckBox*, bool> steps[] = {
        {Form->EscKeyCheck, true},      // neither checked
        {Form->ShowCursorCheck, false}, // cursor
        {Form->EscKeyCheck, false},     // both
        {Form->ShowCursorCheck, false}, // ESC
        {Form->EscKeyCheck, true},      // neither
        {Form->EscKeyCheck, false},     // ESC
    };
    for (const auto& [box, expected] : steps) {
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(enabled(), expected) << box->objectName().toStdString();
    }

    // The clicks enable and disable the boxes but never change their checks, so the stored values
    // survive.
    EXPECT_TRUE(Form->MouseMoveCheck->isChecked());
    EXPECT_FALSE(Form->MousePressCheck->isChecked());
    EXPECT_TRUE(Form->KeyboardCheck->isChecked());
    // After the six clicks, ShowCursor is unchecked and ESC checked again, matching the file.
    Form->_BtnOK->click();
    EXPECT_EQ(Number("Set", "MouseMove"), 1);
    EXPECT_EQ(Number("Set", "MousePress"), 0);
    EXPECT_EQ(Number("Set", "KeyboardPress"), 1);
    EXPECT_EQ(Number("Set", "ShowCursor"), 0);
    EXPECT_EQ(Number("Set", "OnlyEscKeyExit"), 1);
}

// "Keys steer the show", "Slow motion" and the unhide button belong to the
// user's own savers (--new-saver writes the key): a saver package shows none
// and never gets their keys. The button empties the list of hidden photos at once.
TEST_F(DialogTest, OwnSaversOfferTheSteeringKeysAndUnhidePhotos)
{
    const QString state = Dir.filePath(QStringLiteral("state"));
    // The hidden-photo list lives under XDG_STATE_HOME, here the test folder, so deleting it
    // touches nothing outside.
    qputenv("XDG_STATE_HOME", state.toUtf8());
    const QString hidden = state + QStringLiteral("/imagesaver/hidden.txt");

    // With no KeysSteerShow key, this saver counts as a package.
    Open(QStringLiteral("[Set]\nScrName=Package\n"));
    Form->PageControl1->setCurrentWidget(Form->TabSheet4);
    EXPECT_TRUE(Form->KeysSteerCheck->isHidden());
    EXPECT_TRUE(Form->UnhideButton->isHidden());
    EXPECT_TRUE(Form->SlowMotionCheck->isHidden());
    Form->_BtnOK->click();
    // A package's file never gains the two keys, even after OK.
    EXPECT_EQ(Text("Set", "KeysSteerShow"), QStringLiteral("<missing>"));
    EXPECT_EQ(Text("Set", "SlowMotion"), QStringLiteral("<missing>"));

    WriteFile(hidden, "/photos/a.jpg\n/photos/b.jpg\n");
    // The presence of KeysSteerShow, even as 0, marks the user's own saver.
    Open(QStringLiteral("[Set]\nKeysSteerShow=0\n"));
    Form->PageControl1->setCurrentWidget(Form->TabSheet4);
    EXPECT_FALSE(Form->KeysSteerCheck->isHidden());
    EXPECT_FALSE(Form->KeysSteerCheck->isChecked());
    // The button is enabled while hidden.txt exists.
    EXPECT_TRUE(Form->UnhideButton->isEnabled());
    Form->UnhideButton->click();
    // The click deletes the file at once, before any OK, and then disables the button.
    EXPECT_FALSE(QFileInfo::exists(hidden));
    EXPECT_FALSE(Form->UnhideButton->isEnabled());
    Form->KeysSteerCheck->click();
    Form->PageControl1->setCurrentWidget(Form->TabSheet1);
    EXPECT_FALSE(Form->SlowMotionCheck->isHidden());
    EXPECT_FALSE(Form->SlowMotionCheck->isChecked());
    Form->SlowMotionCheck->click();
    Form->_BtnOK->click();
    EXPECT_EQ(Number("Set", "KeysSteerShow"), 1);
    EXPECT_EQ(Number("Set", "SlowMotion"), 1);
    qunsetenv("XDG_STATE_HOME");
}

TEST_F(DialogTest, IntervalAndSpeedAreClamped)
{
    // Stored strings, with the values shown and saved: the interval within 1 to 1000, the speed
    // within 1 to 5.
    struct Case {
        const char* Interval;
        const char* Speed;
        int ShownInterval, ShownSpeed;
    };
    // 5000 and 9 cap at 1000 and 5; 0 and negatives rise to 1; 1000 and 5 are kept as the bounds;
    // text that is no number falls back to the record's default of 3.
    const Case cases[] = {
        {"5000", "9", 1000, 5},
        {"0", "0", 1, 1},
        {"-3", "-1", 1, 1},
        {"1000", "5", 1000, 5},
        {"abc", "", 3, 3},  // not numbers: the record's defaults
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Interval << " " << c.Speed);
        Open(QStringLiteral("[Set]\nImageInterval=%1\nEffectSpeed=%2\n")
                 .arg(QString::fromLatin1(c.Interval), QString::fromLatin1(c.Speed)));
        // The shown text is compared rather than Value(), so the clamping must already be visible
        // when the dialog opens.
        EXPECT_EQ(Form->IntervalEdit->findChild<QLineEdit*>()->text(), QString::number(c.ShownInterval));
        EXPECT_EQ(Form->SpeedEdit->findChild<QLineEdit*>()->text(), QString::number(c.ShownSpeed));
        Form->_BtnOK->click();
        EXPECT_EQ(Number("Set", "ImageInterval"), c.ShownInterval);
        EXPECT_EQ(Number("Set", "EffectSpeed"), c.ShownSpeed);
    }
}

TEST_F(DialogTest, TypedIntervalIsClampedOrReadsAsOne)
{
    // Pairs of typed text and saved value: empty text and a lone minus read as 1, 5000 caps at
    // 1000, and 250 is in range.
    const std::pair<const char*, int> cases[] = {{"", 1}, {"5000", 1000}, {"-", 1}, {"250", 250}};
    for (const auto& [typed, saved] : cases) {
        SCOPED_TRACE(typed);
        Open(QStringLiteral("[Set]\nImageInterval=9\n"));
        // Focus first, so the focus-out sent next ends a real edit.
        Form->IntervalEdit->setFocus();
        TypeInto(Form->IntervalEdit, QString::fromLatin1(typed));
        // Leaving the field, then OK with the mouse.
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        // sendEvent delivers the focus-out synchronously, so the edit has corrected its text by
        // the next line.
        QApplication::sendEvent(Form->IntervalEdit, &out);
        EXPECT_EQ(Form->IntervalEdit->findChild<QLineEdit*>()->text(), QString::number(saved));
        QTest::mouseClick(Form->_BtnOK, Qt::LeftButton);
        EXPECT_EQ(Number("Set", "ImageInterval"), saved);
    }
}

// A saver's own background colour survives an OK that changed something
// else; standard colours show under their names.
TEST_F(DialogTest, OwnColourIsShownAsCustomAndSavedUnchanged)
{
    // Stored value, saved value and shown name. With red in the low byte, 65535 is 0x00FFFF (red
    // and green: Yellow), 16777215 is white, and 8421376 is 0x808000 (green and blue at 0x80:
    // Teal). 1193046, 4198400 and -1 match no listed colour and show as Custom.
    const std::tuple<const char*, int, const char*> cases[] = {{"1193046", 1193046, "Custom"},
                                                               {"4198400", 4198400, "Custom"},
                                                               {"-1", -1, "Custom"},
                                                               {"65535", 65535, "Yellow"},
                                                               {"16777215", 16777215, "White"},
                                                               {"8421376", 8421376, "Teal"}};
    for (const auto& [stored, saved, shown] : cases) {
        SCOPED_TRACE(stored);
        Open(QStringLiteral("[Set]\nBackgroundColor=%1\n").arg(QString::fromLatin1(stored)));
        EXPECT_EQ(Form->BackcolorCb->currentText(), QString::fromLatin1(shown));
        // Changing another field makes OK write the file, so the colour read back proves the
        // custom value was written as stored.
        Form->IntervalEdit->SetValue(9);
        Form->_BtnOK->click();
        EXPECT_EQ(Number("Set", "BackgroundColor"), saved);
    }

    // Picking a listed colour replaces the saver's own.
    Open(QStringLiteral("[Set]\nBackgroundColor=4198400\n"));
    // Qt emits activated only for user picks, not for setCurrentIndex, so the test emits it to run
    // the box's handling of a choice; index 2 is saved as 0x008000.
    Form->BackcolorCb->setCurrentIndex(2);
    emit Form->BackcolorCb->activated(2);
    Form->_BtnOK->click();
    EXPECT_EQ(Number("Set", "BackgroundColor"), 0x008000);

    Open(QStringLiteral("[Set]\nBackgroundColor=255\n"));
    // Replaces the colour dialog with one that answers red 0x12, green 0x34, blue 0x56. It is
    // saved as 0x563412: red in the low byte, blue in the high.
    Form->BackcolorCb->PickColor = [](const QColor&, QWidget*) { return QColor(0x12, 0x34, 0x56); };
    Form->BackcolorCb->setCurrentIndex(TFlatColorComboBox::CustomIndex());
    emit Form->BackcolorCb->activated(TFlatColorComboBox::CustomIndex());
    Form->_BtnOK->click();
    EXPECT_EQ(Number("Set", "BackgroundColor"), 0x563412);
}

TEST_F(DialogTest, WebsiteAndEmailLinks)
{
    // What the file holds, what the website label shows and opens on a click, whether the author
    // label becomes a mail link and what it opens, and the author label's top edge.
    struct Case {
        const char* Website;
        const char* Email;
        const char* WebsiteShown;
        const char* WebsiteOpens;  // "" = nothing opened
        bool AuthorIsLink;
        const char* AuthorOpens;
        int AuthorTop;
    };
    const Case cases[] = {
        {"http://www.example.com/x", "", "www.example.com/x", "http://www.example.com/x", false, "", 48},
        {"HtTp://Example.com", "", "Example.com", "http://example.com", false, "", 48},
        {"www.example.com", "", "www.example.com", "http://www.example.com", false, "", 48},
        {"https://example.com", "", "https://example.com", "https://example.com", false, "", 48},
        {"http://example.com", "jane@example.com", "example.com", "http://example.com", true,
         "mailto:jane@example.com", 48},
        {"", "jane@example.com", "jane@example.com", "mailto:jane@example.com", false, "", 48},
        {"", "", "", "", false, "", 63},
        // Text from the file that is no web or mail address is never opened.
        {"file:///etc/passwd", "", "file:///etc/passwd", "", false, "", 48},
        {"/usr/bin/xterm", "", "/usr/bin/xterm", "", false, "", 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Website << " / " << c.Email);
        Open(QStringLiteral("[Set]\nAuthor=Jane Example\nWebsite=%1\nScrEmail=%2\n")
                 .arg(QString::fromLatin1(c.Website), QString::fromLatin1(c.Email)));
        EXPECT_EQ(Form->WebsiteLabel->text(), QString::fromLatin1(c.WebsiteShown));
        EXPECT_EQ(Form->AuthorLabel->text(), QStringLiteral("Jane Example"));
        EXPECT_EQ(Form->AuthorLabel->y(), c.AuthorTop);
        EXPECT_EQ(Form->AuthorLabel->IsLink(), c.AuthorIsLink);

        // Cleared before each click, so the list holds only what that click opened; "" means
        // nothing was opened.
        Opened.clear();
        QTest::mouseClick(Form->WebsiteLabel, Qt::LeftButton);
        EXPECT_EQ(Opened.join(u' '), QString::fromLatin1(c.WebsiteOpens));
        Opened.clear();
        QTest::mouseClick(Form->AuthorLabel, Qt::LeftButton);
        EXPECT_EQ(Opened.join(u' '), QString::fromLatin1(c.AuthorOpens));
        // The underline follows whether the author label is a link.
        EXPECT_EQ(Form->AuthorLabel->font().underline(), c.AuthorIsLink);
    }
}

TEST_F(DialogTest, LongWebsiteShowsAtMostOneHundredCharacters)
{
    // 150 characters, so that "example.com/" (12 characters) plus the path passes 100; the kept
    // text is those 12 characters and 88 of the a's.
    const QString path = QString(150, u'a');
    Open(QStringLiteral("[Set]\nWebsite=http://example.com/%1\n").arg(path));
    EXPECT_EQ(Form->WebsiteLabel->FullText(), (QStringLiteral("example.com/") + path).left(100));
    // The label's text is shortened to its width, not cut off.
    EXPECT_TRUE(Form->WebsiteLabel->text().endsWith(QChar(0x2026)));
    // The hint keeps the whole address, scheme included and uncut.
    EXPECT_EQ(Form->WebsiteLabel->Hint(), QStringLiteral("http://example.com/") + path);
}

// What a label or tool tip that guesses the text format shows of `text`.
QString ShownAsGuessed(const QString& text)
{
    // Mirrors Qt's automatic choice of format: text that might be rich text is rendered as HTML
    // and read back as plain text; other text shows as it is.
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

TEST_F(DialogTest, MarkupInTheFileShowsAsTypedAndOpensNothing)
{
    // Markup that names files to load and to link, plus a bare ampersand, which HTML would also
    // read differently.
    const QString website = QStringLiteral("<img src=\"/dev/zero\"><a href=\"file:///etc/passwd\">x</a> & more");
    const QString email = QStringLiteral("<b>jane</b>@example.com");
    Open(QStringLiteral("[Set]\nScrName=<h1>Sunset</h1>\nAuthor=<i>Jane</i>\nWebsite=%1\nScrEmail=%2\n")
             .arg(website, email));
    // The title keeps its tags as text.
    EXPECT_EQ(Form->title_label->text(), QStringLiteral("<h1>Sunset</h1>"));
    for (TFormLabel* label : {Form->title_label, Form->AuthorLabel, Form->WebsiteLabel})
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    // The hints (tool tips) too show every character as it stands.
    EXPECT_EQ(Form->WebsiteLabel->Hint(), website);
    // Whichever way Qt guesses the tool tip's format, it must show the literal text, so any markup
    // in it has to reach the tip escaped.
    EXPECT_EQ(ShownAsGuessed(Form->WebsiteLabel->toolTip()), website);
    EXPECT_EQ(Form->AuthorLabel->Hint(), QStringLiteral("mailto:") + email);
    EXPECT_EQ(ShownAsGuessed(Form->AuthorLabel->toolTip()), QStringLiteral("mailto:") + email);
    QTest::mouseClick(Form->WebsiteLabel, Qt::LeftButton);
    // Clicking a website that is no web address opens nothing.
    EXPECT_TRUE(Opened.isEmpty()) << Opened.join(u' ').toStdString();
}

TEST_F(DialogTest, NoUserSettingShowsOnlyTheReadme)
{
    // NoUserSetting with a readme: only the readme page shows. The readme ends in CRLF and holds
    // tags, which show as typed.
    Open(QStringLiteral("[Set]\nNoUserSetting=1\nImageInterval=5000\nStetchImage=1\nPlayMusic=1\n"),
         "Welcome <i>to</i> the saver.\r\n");
    QTabWidget* tabs = Form->PageControl1;
    // TabSheet1, TabSheet5 and TabSheet4 are hidden; TabSheet2, the readme page, is the only one
    // shown and is current.
    for (QWidget* page : {Form->TabSheet1, Form->TabSheet5, Form->TabSheet4})
        EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(page)));
    EXPECT_TRUE(tabs->isTabVisible(tabs->indexOf(Form->TabSheet2)));
    EXPECT_EQ(tabs->currentWidget(), Form->TabSheet2);
    // The trailing CRLF is gone.
    EXPECT_EQ(Form->Memo1->toPlainText(), QStringLiteral("Welcome <i>to</i> the saver."));
    EXPECT_TRUE(Form->Memo1->isReadOnly());
    // OK still copies the hidden controls and saves by the same rules.
    Form->_BtnOK->click();
    // The stored 5000 is clamped to 1000 on save, though the interval field is hidden.
    EXPECT_EQ(Number("Set", "ImageInterval"), 1000);
    EXPECT_EQ(Number("Set", "StetchImage"), 1);
    EXPECT_EQ(Number("Set", "PlayMusic"), 1);
    EXPECT_EQ(Number("Set", "NoUserSetting"), 1);

    // An empty but not null readme is written, so the saver has a readme with no text.
    Open(QStringLiteral("[Set]\nNoUserSetting=1\n"), "");
    tabs = Form->PageControl1;
    // With nothing to read, the readme tab hides as well.
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(Form->TabSheet2)));
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(Form->TabSheet1)));
    EXPECT_EQ(Form->Memo1->toPlainText(), QString());
}

TEST_F(DialogTest, ReadmeWithoutNoUserSetting)
{
    // The lone byte 0xE9 reads as é, and CRLF becomes a single line feed. Without NoUserSetting
    // the settings pages stay, and the first one is current.
    Open(QStringLiteral("[Set]\n"), "caf\xe9\r\nline two");
    EXPECT_TRUE(Form->PageControl1->isTabVisible(0));
    EXPECT_TRUE(Form->PageControl1->isTabVisible(2));
    EXPECT_EQ(Form->PageControl1->currentIndex(), 0);
    EXPECT_EQ(Form->Memo1->toPlainText(), QStringLiteral("caf\u00e9\nline two"));
}

TEST_F(DialogTest, HideNimbusTextHidesHeadingAndCreditLine)
{
    Open(QStringLiteral("[Set]\nHideNimbusText=1\n"));
    // HideNimbusText hides the heading and both parts of the credit line, but not the title.
    EXPECT_TRUE(Form->CaptionLabel->isHidden());
    EXPECT_TRUE(Form->_Textnimbus->isHidden());
    EXPECT_TRUE(Form->_TextWebsite->isHidden());
    EXPECT_FALSE(Form->title_label->isHidden());
}

TEST_F(DialogTest, DraggingTheSkinMovesTheWindowButNotFromALabel)
{
    // A drag works with any of the three mouse buttons.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        Open(QStringLiteral("[Set]\nScrName=Title\n"));
        const QPoint start = Form->pos();
        // Press at (300,12), then move to (330,27): the window must follow by the difference,
        // (30,15).
        QTest::mousePress(Form->Image1, button, {}, QPoint(300, 12));
        EXPECT_TRUE(Form->Image1->Dragging());
        QTest::mouseMove(Form->Image1, QPoint(330, 27));
        QTest::mouseRelease(Form->Image1, button, {}, QPoint(330, 27));
        EXPECT_FALSE(Form->Image1->Dragging());
        EXPECT_EQ(Form->pos(), start + QPoint(30, 15)) << button;

        // After the release, moving does nothing.
        QTest::mouseMove(Form->Image1, QPoint(10, 10));
        EXPECT_EQ(Form->pos(), start + QPoint(30, 15));
    }

    // After the loop, Form is the one opened for the middle button, already moved by (30,15). A
    // drag begun on the title label must not move it further.
    const QPoint start = Form->pos();
    QTest::mousePress(Form->title_label, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(Form->Image1->Dragging());
    QTest::mouseMove(Form->title_label, QPoint(40, 20));
    QTest::mouseRelease(Form->title_label, Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(Form->pos(), start);
}

TEST_F(DialogTest, FailedSaveIsToldButAReadOnlyPackageClosesSilently)
{
    // A save that fails on the way (here a folder has taken the file's place
    // since it was read; a full disk alike) is told, and the dialog stays.
    Open(QStringLiteral("[Set]\nImageInterval=9\n"));
    // Replaces the file with a folder of the same name after it was read, so the write fails.
    ASSERT_TRUE(QFile::remove(SettingsPath));
    ASSERT_TRUE(QDir().mkdir(SettingsPath));
    Form->IntervalEdit->SetValue(20);
    Form->_BtnOK->click();
    ASSERT_EQ(SaveFailures.size(), 1);
    // The reason names the settings path.
    EXPECT_TRUE(SaveFailures.front().contains(SettingsPath)) << SaveFailures.front().toStdString();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(QFileInfo(SettingsPath).isDir());

    // An effective user id of 0 passes permission checks, so the read-only case could not fail; it
    // is skipped under root.
    if (geteuid() == 0)
        return;  // root writes read-only files
    ASSERT_TRUE(QDir().rmdir(SettingsPath));
    SaveFailures.clear();
    Open(QStringLiteral("[Set]\nImageInterval=9\n"));
    const QByteArray before = FileBytes();
    // The file is made read-only and its folder loses write permission, so the save can neither
    // replace nor change it.
    QFile::setPermissions(SettingsPath, QFileDevice::ReadOwner);
    QFile::setPermissions(Dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    Form->IntervalEdit->SetValue(20);
    Form->_BtnOK->click();
    // Write permission is restored before the checks, so a failing expectation still leaves a
    // folder that QTemporaryDir can delete.
    QFile::setPermissions(Dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A package whose settings cannot be written closes the dialog with nothing told and the file
    // unchanged.
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(SaveFailures, QStringList());
    EXPECT_EQ(FileBytes(), before);
}

// Files the show would leave out are counted, with the reasons in the
// count's tooltip.
TEST_F(DialogTest, MediaPageCountsFilesLeftOutByReason)
{
    const QString photos = Dir.filePath(QStringLiteral("Left"));
    WriteFile(photos + QStringLiteral("/a.jpg"), "x");
    // A relative link to a file that does not exist makes a broken link beside the one real
    // picture.
    ASSERT_EQ(::symlink("nowhere.jpg", QFile::encodeName(photos + QStringLiteral("/gone.jpg")).constData()), 0);
    Open(QStringLiteral("[Pictures]\n%1/=1\n").arg(photos));
    TMediaPage* page = Form->MediaPage;
    WaitForCounts(*page);
    // One picture counts; the broken link is left out and named with its reason in the tool tip.
    EXPECT_EQ(page->PictureCountLabel->text(), QStringLiteral("1 picture, 1 left out"));
    EXPECT_EQ(page->PictureCountLabel->toolTip(),
              QStringLiteral("1 broken link\n%1/gone.jpg: a link to nothing").arg(photos));
}

// Choosing pictures and music on their page: what OK writes, and that the
// media sections stay as they were unless the user changed them.
TEST_F(DialogTest, MediaPageWritesTheChoiceOnlyWhenChanged)
{
    const QString photos = Dir.filePath(QStringLiteral("Photos"));
    // a.jpg and b.png at the top, c.txt, which is no picture, and d.jpg and e.webp in sub.
    for (const char* name : {"a.jpg", "b.png", "c.txt", "sub/d.jpg", "sub/e.webp"})
        WriteFile(photos + QLatin1Char('/') + QString::fromLatin1(name), "x");
    const QString old = Dir.filePath(QStringLiteral("old.jpg"));
    WriteFile(old, "x");
    // Three entries: an existing picture listed with 1, a Windows-style folder listed with 0, and
    // a missing file under the home folder listed with 1.
    const QString media =
        QStringLiteral("[Pictures]\n%1=1\nC:\\Gone\\=0\n~/nowhere.jpg=1\n[Set]\nImageInterval=4\n").arg(old);

    // Unchanged: OK leaves the media sections byte for byte.
    Open(media);
    TMediaPage* page = Form->MediaPage;
    WaitForCounts(*page);
    // Two rows for three entries: the entry listed with 0 gets no row, yet OK writes it back.
    EXPECT_EQ(page->PictureList->count(), 2);
    // Only old.jpg exists, so one picture is found.
    EXPECT_EQ(page->PictureCountLabel->text(), QStringLiteral("1 picture found"));
    EXPECT_EQ(page->MusicCountLabel->text(), QStringLiteral("0 tracks found"));
    Form->_BtnOK->click();
    // The file still begins with exactly the text Open wrote, so the media sections were not
    // rewritten.
    EXPECT_TRUE(FileBytes().startsWith(media.toUtf8()));

    // A folder with its sub-folders, the old picture removed.
    Open(media);
    page = Form->MediaPage;
    // ChooseFolder replaces the folder chooser and answers the Photos folder.
    page->ChooseFolder = [&](const QString&, const QString&) { return photos; };
    // Ticking sub-folders before adding makes the added folder take them in.
    page->SubFoldersCheck->click();
    page->AddPictureFolderButton->click();
    WaitForCounts(*page);
    // a.jpg, b.png, sub/d.jpg and sub/e.webp, plus old.jpg, make 5; c.txt is left out.
    EXPECT_EQ(page->PictureCountLabel->text(), QStringLiteral("5 pictures found"));
    EXPECT_EQ(page->PictureList->item(2)->toolTip(), QStringLiteral("~/nowhere.jpg (not found)"));
    // Row 1 is old.jpg, as its tool tip confirms; removing it leaves 4.
    page->PictureList->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(page->PictureList->item(1)->toolTip(), old);
    page->RemovePictureButton->click();
    WaitForCounts(*page);
    EXPECT_EQ(page->PictureCountLabel->text(), QStringLiteral("4 pictures found"));
    // Cleared and set again, the choice of sub-folders follows the selected folder.
    page->PictureList->item(0)->setSelected(true);
    page->SubFoldersCheck->click();
    WaitForCounts(*page);
    EXPECT_EQ(page->PictureCountLabel->text(), QStringLiteral("2 pictures found"));
    page->SubFoldersCheck->click();
    Form->_BtnOK->click();
    // The folder is written with a trailing slash and 1, old.jpg is gone, the entry listed with 0
    // stays, and the folder's options record all formats and sub-folders.
    EXPECT_EQ(Text("Pictures", (photos + QLatin1Char('/')).toUtf8().constData()), QStringLiteral("1"));
    EXPECT_EQ(Text("Pictures", old.toUtf8().constData()), QStringLiteral("<missing>"));
    EXPECT_EQ(Text("Pictures", "C:\\Gone\\"), QStringLiteral("0"));
    EXPECT_EQ(Text("Folder Options", (photos + QLatin1Char('/')).toUtf8().constData()),
              QStringLiteral("all-formats subfolders"));
    EXPECT_EQ(Number("Set", "ImageInterval"), 4);
    // Reopening from disk, as start-up does, must list the four pictures.
    const settings::TSaverOpening reopened = settings::OpenSaver(Saver->Place.ProgramPath, settings::TPictureListing::Complete(test::ProgramPictureExtensions()));
    ASSERT_TRUE(reopened.Saver);
    EXPECT_EQ(reopened.Saver->Record.PictureList.size(), 4);

    // A folder just added is selected: ticking the box afterwards gives it
    // its sub-folders, and its line says so.
    Open(QStringLiteral("[Set]\nImageInterval=4\n"));
    page = Form->MediaPage;
    page->ChooseFolder = [&](const QString&, const QString&) { return photos; };
    page->AddPictureFolderButton->click();
    WaitForCounts(*page);
    // Without sub-folders only a.jpg and b.png count; ticking the box while the new folder is
    // still selected takes in the two files in sub.
    EXPECT_EQ(page->PictureCountLabel->text(), QStringLiteral("2 pictures found"));
    page->SubFoldersCheck->click();
    WaitForCounts(*page);
    EXPECT_EQ(page->PictureCountLabel->text(), QStringLiteral("4 pictures found"));
    EXPECT_TRUE(page->PictureList->item(0)->text().endsWith(QLatin1String("(+ sub-folders)")));

    // What the selected folder leaves out, typed in its box, is kept in its
    // options and shown again.
    page->ExcludeEdit->setText(QStringLiteral("*.PNG; sub ;"));
    // setText does not emit editingFinished, so the test emits it. "*.PNG; sub ;" drops b.png (the
    // pattern matches whatever the case) and the sub folder, leaving only a.jpg; it is stored
    // trimmed and without the empty item, as "*.PNG;sub".
    emit page->ExcludeEdit->editingFinished();
    WaitForCounts(*page);
    EXPECT_EQ(page->PictureCountLabel->text(), QStringLiteral("1 picture found"));
    Form->_BtnOK->click();
    EXPECT_EQ(Text("Folder Options", (photos + QLatin1Char('/')).toUtf8().constData()),
              QStringLiteral("all-formats subfolders exclude=*.PNG;sub"));
    // Reopened from the saved file, the exclusions show again joined with "; ".
    Open(QString::fromUtf8(FileBytes()));
    EXPECT_EQ(Form->MediaPage->ExcludeEdit->text(), QStringLiteral("*.PNG; sub"));

    // Cancel writes nothing.
    const QByteArray before = FileBytes();
    // Adding a folder and then pressing Cancel must leave the file byte for byte.
    Open(QString::fromUtf8(before));
    Form->MediaPage->ChooseFolder = [&](const QString&, const QString&) { return Dir.path(); };
    Form->MediaPage->AddPictureFolderButton->click();
    Form->Button1->click();
    EXPECT_EQ(FileBytes(), before);
}

// The order of the shuffle is written once chosen, follows the shuffle
// choice, and a word this program does not know stays unless changed.
TEST_F(DialogTest, ShuffleOrderIsWrittenOnlyOnceChosen)
{
    Open(QStringLiteral("[Set]\nRandomImage=1\n"));
    // Index 0 is the default order, and a default choice is not written.
    EXPECT_EQ(Form->ShuffleOrderCombo->currentIndex(), 0);
    Form->_BtnOK->click();
    EXPECT_EQ(Text("Set", "ShuffleOrder"), QStringLiteral("<missing>"));

    Open(QStringLiteral("[Set]\nRandomImage=1\n"));
    // Index 1 is written as "on-this-day" and shows again as "On this day first" on reopening.
    Form->ShuffleOrderCombo->setCurrentIndex(1);
    Form->_BtnOK->click();
    EXPECT_EQ(Text("Set", "ShuffleOrder"), QStringLiteral("on-this-day"));
    Open(QString::fromUtf8(FileBytes()));
    EXPECT_EQ(Form->ShuffleOrderCombo->currentText(), QStringLiteral("On this day first"));
    // Choosing in-order playback disables the order box.
    Form->NormalizeRadio->click();
    EXPECT_FALSE(Form->ShuffleOrderCombo->isEnabled());

    Open(QStringLiteral("[Set]\nRandomImage=1\nShuffleOrder=by-colour\n"));
    // A word this program does not know shows as index 0 but, left unchanged, is written back as
    // it was.
    EXPECT_EQ(Form->ShuffleOrderCombo->currentIndex(), 0);
    Form->_BtnOK->click();
    EXPECT_EQ(Text("Set", "ShuffleOrder"), QStringLiteral("by-colour"));
}

TEST_F(DialogTest, ChoosingTheFirstMusicTurnsMusicOn)
{
    const QString tunes = Dir.filePath(QStringLiteral("Tunes"));
    // Two tracks and a picture; only the two audio files count as tracks.
    for (const char* name : {"1.mp3", "2.ogg", "cover.jpg"})
        WriteFile(tunes + QLatin1Char('/') + QString::fromLatin1(name), "x");
    // Runs once keeping the box ticked and once unticking it after the music was added, so the
    // user's last choice is what gets saved.
    for (const bool uncheck : {false, true}) {
        SCOPED_TRACE(uncheck);
        Open(QStringLiteral("[Set]\nPlayMusic=0\n"));
        TMediaPage* page = Form->MediaPage;
        // With PlayMusic=0 and no music listed, the box is hidden.
        EXPECT_TRUE(Form->PlayMusicCheck->isHidden());
        page->ChooseFolder = [&](const QString&, const QString&) { return tunes; };
        page->AddMusicFolderButton->click();
        WaitForCounts(*page);
        EXPECT_EQ(page->MusicCountLabel->text(), QStringLiteral("2 tracks found"));
        EXPECT_FALSE(Form->PlayMusicCheck->isHidden());
        // Adding the first music shows the box and ticks it.
        EXPECT_TRUE(Form->PlayMusicCheck->isChecked());
        if (uncheck)
            Form->PlayMusicCheck->click();
        Form->_BtnOK->click();
        EXPECT_EQ(Number("Set", "PlayMusic"), uncheck ? 0 : 1);
        EXPECT_EQ(Text("Music", (tunes + QLatin1Char('/')).toUtf8().constData()), QStringLiteral("1"));
    }
}

// A music library of Artist/Album folders: the music folder's tick takes in
// its sub-folders, the page counts what will play, each kind's chooser
// starts in the user's own folder of that kind, and on reopening both ticks
// read as the folders were chosen.
TEST_F(DialogTest, MusicFoldersTakeInTheirSubFoldersAndTicksReadRightOnReopening)
{
    const QString library = Dir.filePath(QStringLiteral("MyMusic"));
    for (const char* name : {"top.mp3", "Artist/Album/1.mp3", "Artist/Album/2.ogg", "Artist/Album/cover.jpg"})
        WriteFile(library + QLatin1Char('/') + QString::fromLatin1(name), "x");
    const QString photos = Dir.filePath(QStringLiteral("MyPictures"));
    WriteFile(photos + QStringLiteral("/trip/a.jpg"), "x");
    // This user-dirs.dirs, under the test's XDG_CONFIG_HOME, makes these folders the user's
    // Pictures and Music folders, where each chooser must start.
    WriteFile(Dir.filePath(QStringLiteral("config/user-dirs.dirs")),
              QStringLiteral("XDG_PICTURES_DIR=\"%1\"\nXDG_MUSIC_DIR=\"%2\"\n").arg(photos, library).toUtf8());

    Open(QStringLiteral("[Set]\nPlayMusic=0\n"));
    TMediaPage* page = Form->MediaPage;
    QStringList starts;
    // Records each chooser's start folder; the first call, for pictures, answers photos, and later
    // calls answer the library.
    page->ChooseFolder = [&](const QString&, const QString& start) {
        starts << start;
        return starts.size() == 1 ? photos : library;
    };
    page->AddPictureFolderButton->click();
    // With the picture folder just added and selected, this gives it its sub-folders.
    page->SubFoldersCheck->click();
    page->AddMusicFolderButton->click();
    EXPECT_EQ(starts, (QStringList{photos, library}));
    WaitForCounts(*page);
    // Without sub-folders only top.mp3 plays; with them the two album tracks join, and cover.jpg
    // does not count.
    EXPECT_EQ(page->MusicCountLabel->text(), QStringLiteral("1 track found"));
    page->MusicSubFoldersCheck->click();
    WaitForCounts(*page);
    EXPECT_EQ(page->MusicCountLabel->text(), QStringLiteral("3 tracks found"));
    EXPECT_TRUE(page->MusicList->item(0)->text().endsWith(QLatin1String("(+ sub-folders)")));
    Form->_BtnOK->click();
    // The music folder's options hold only "subfolders", without "all-formats".
    EXPECT_EQ(Text("Folder Options", (library + QLatin1Char('/')).toUtf8().constData()), QStringLiteral("subfolders"));

    Open(QString::fromUtf8(FileBytes()));
    page = Form->MediaPage;
    // On reopening, both ticks are read from the folders' options, though no row is selected.
    EXPECT_TRUE(page->SubFoldersCheck->isChecked());
    EXPECT_TRUE(page->MusicSubFoldersCheck->isChecked());
    EXPECT_TRUE(page->MusicList->selectedItems().isEmpty());
    WaitForCounts(*page);
    EXPECT_EQ(page->MusicCountLabel->text(), QStringLiteral("3 tracks found"));
    // The record lists the library, with a trailing slash, among the folders that take in their
    // sub-folders.
    EXPECT_EQ(Saver->Record.MusicSubFolderEntries, QStringList{library + QLatin1Char('/')});
}

// The user's own saver has no readme of its own: its page says what the
// saver does, where its settings are and how to run it.
TEST_F(DialogTest, OwnSaverReadmeSaysWhatItIsWhereItsSettingsAreAndHowToRunIt)
{
    // A saver at config/imagesaver/imagesaver, under the test's XDG_CONFIG_HOME, is taken as the
    // user's own saver.
    const QString own = Dir.filePath(QStringLiteral("config/imagesaver/imagesaver"));
    WriteFile(own + QStringLiteral(".002"), "[Set]\nImageInterval=9\n");
    settings::TSaverOpening ownSaver = settings::OpenSaver(own, settings::TPictureListing::Complete(test::ProgramPictureExtensions()));
    ASSERT_TRUE(ownSaver.Saver);
    // A form built on its own saver, beside the fixture's form.
    TDistributeConfigForm form(*ownSaver.Saver);
    form.show();
    const QString help = form.Memo1->toPlainText();
    // The help names the slide show, the settings file's full path, the command that runs the show
    // and the xscreensaver setup option.
    for (const QString& part : {QStringLiteral("slide show"), own + QStringLiteral(".002"), QStringLiteral("imagesaver /s"),
                                QStringLiteral("--xscreensaver-setup")})
        EXPECT_TRUE(help.contains(part)) << part.toStdString() << " in\n" << help.toStdString();

    // A package without a readme keeps its page empty.
    Open(QStringLiteral("[Set]\nImageInterval=4\n"));
    EXPECT_EQ(Form->Memo1->toPlainText(), QString());
}

// A track or folder the settings file cannot list is not added: the page
// names it and why, music is not turned on for it, and OK saves the rest
// without a false failure.
TEST_F(DialogTest, EntriesTheFileCannotListAreToldAndTurnNoMusicOn)
{
    // A line break cannot be part of a key in the line-based settings file, so both names are
    // refused.
    const QString track = Dir.filePath(QStringLiteral("two\nlines.mp3"));
    const QString folder = Dir.filePath(QStringLiteral("line\nbreak"));
    WriteFile(track, "ID3");
    QDir().mkpath(folder);
    Open(QStringLiteral("[Set]\nPlayMusic=0\nImageInterval=4\n"));
    TMediaPage* page = Form->MediaPage;
    // Replaces the file chooser with one that answers the track.
    page->ChooseFiles = [&](const QString&, const QString&, const QString&) { return QStringList{track}; };
    page->AddTracksButton->click();
    page->ChooseFolder = [&](const QString&, const QString&) { return folder; };
    page->AddMusicFolderButton->click();
    // The same folder offered for pictures is refused too, making three refusals: the track, the
    // music folder and the picture folder.
    page->AddPictureFolderButton->click();
    ASSERT_EQ(NotKept.size(), 3) << NotKept.join('|').toStdString();
    EXPECT_TRUE(NotKept[0].startsWith(track + QStringLiteral(": "))) << NotKept[0].toStdString();
    // The reason names the line break.
    EXPECT_TRUE(NotKept[0].contains(QStringLiteral("line break")));
    EXPECT_EQ(page->MusicList->count(), 0);
    EXPECT_EQ(page->PictureList->count(), 0);
    // Music stays off, since no track was added.
    EXPECT_TRUE(Form->PlayMusicCheck->isHidden());
    Form->_BtnOK->click();
    // OK saves the other settings without reporting a failure.
    EXPECT_EQ(SaveFailures, QStringList());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Number("Set", "PlayMusic"), 0);
    EXPECT_EQ(Number("Set", "ImageInterval"), 4);
}

// One rule says what a listed entry is: the show and the dialog's page find
// the same pictures and tracks however the entry is written.
TEST_F(DialogTest, ShowAndPageFindTheSameMediaHoweverAnEntryIsWritten)
{
    const QString media = Dir.filePath(QStringLiteral("Media"));
    for (const char* name : {"a.jpg", "b.gif", "c.bmp", "d.png", "1.mp3", "2.ogg", "3.wav"})
        WriteFile(media + QLatin1Char('/') + QString::fromLatin1(name), "x");
    WriteFile(Dir.filePath(QStringLiteral("beside.jpg")), "x");
    // HOME and a [Drives] entry D= pointing at the test folder let "~", "$HOME" and "D:\" entries
    // resolve there; HOME is restored at the end.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(Dir.path()));
    const QString store = Dir.filePath(QStringLiteral("config/imagesaver/registry.ini"));
    QFile storeFile(store);
    ASSERT_TRUE(storeFile.open(QIODevice::Append));
    storeFile.write("[Drives]\nD=" + QFile::encodeName(Dir.path()) + "\n");
    storeFile.close();

    struct Row {
        QString Entry;
        int Pictures;
        int Tracks;
    };
    // The same folder written with and without slashes, in upper case, through ~, through $HOME or
    // through a drive letter gives the same counts. A single file counts as one picture and one
    // track, whatever its type. A relative name is found in the test folder, beside the program.
    // Missing paths and web addresses count nothing. For the folder, three of the four picture
    // files and all three audio files count.
    const Row rows[] = {
        {media + QLatin1Char('/'), 3, 3},
        {media, 3, 3},
        {media + QStringLiteral("//"), 3, 3},
        {Dir.filePath(QStringLiteral("MEDIA")), 3, 3},
        {QStringLiteral("~/Media"), 3, 3},
        {QStringLiteral("$HOME/Media/"), 3, 3},
        {QStringLiteral("D:\\Media"), 3, 3},
        {QStringLiteral("D:\\Media\\"), 3, 3},
        {media + QStringLiteral("/a.jpg"), 1, 1},
        {QStringLiteral("beside.jpg"), 1, 1},
        {media + QStringLiteral("/gone/"), 0, 0},
        {media + QStringLiteral("/gone"), 0, 0},
        {QStringLiteral("http://example.com/x.jpg"), 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Entry.toStdString());
        // The same entry goes into both sections.
        Open(QStringLiteral("[Pictures]\n%1=1\n[Music]\n%1=1\n").arg(row.Entry));
        int showPictures = 0;
        // Counts pictures as the show would: the entries that are files.
        for (const QString& entry : std::as_const(Saver->Record.PictureList))
            showPictures += QFileInfo(entry).isFile() ? 1 : 0;
        int showTracks = 0;
        for (const QString& entry : std::as_const(Saver->Record.MusicList))
            showTracks += music::IsMusicFolderEntry(entry) ? music::MusicFilesInFolder(entry).size() : QFileInfo(entry).isFile() ? 1 : 0;
        EXPECT_EQ(showPictures, row.Pictures);
        EXPECT_EQ(showTracks, row.Tracks);
        WaitForCounts(*Form->MediaPage);
        // The page's labels must match the show's counts, worded by the page's own text functions.
        EXPECT_EQ(Form->MediaPage->PictureCountLabel->text(), TMediaPage::PictureCountText(row.Pictures));
        EXPECT_EQ(Form->MediaPage->MusicCountLabel->text(), TMediaPage::TrackCountText(row.Tracks));
    }
    qputenv("HOME", home);
}

// Every text shows in full: with the fonts of this machine, at the scale this
// run uses (the suite runs it at 1 and at 2).
TEST(DialogLayout, NoTextIsCutOffAndNoControlsOverlap)
{
    // A saver without a settings file.
    settings::TSaver saver;
    // An empty path gives a saver without a settings file.
    saver.File = std::make_unique<settings::TSettingsFile>(QString());
    // One track and caption position 1 make the music and caption boxes show, so their texts are
    // measured too.
    saver.Record.MusicList = QStringList{QStringLiteral("a.mp3")};
    saver.Record.Position = 1;
    TDistributeConfigForm form(saver);
    // Clicks open nothing.
    form.OpenUrl = [](const QUrl&) {};
    form.show();
    // The user's own saver shows one page more.
    form.PageControl1->setTabVisible(form.PageControl1->indexOf(form.TabSheet7), true);

    const QList<QWidget*> all = form.findChildren<QWidget*>();
    for (QWidget* widget : all) {
        const auto* formLabel = qobject_cast<TFormLabel*>(widget);
        // The title, author and website labels shorten their text to a fixed width, so their size
        // hints are not compared.
        const bool fixedWidth = formLabel
                                && (formLabel == form.title_label || formLabel == form.AuthorLabel
                                    || formLabel == form.WebsiteLabel);
        const bool text = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget);
        // Only buttons and labels are checked; children of the tab bar are skipped.
        if (!text || fixedWidth || qobject_cast<QTabBar*>(widget->parentWidget()))
            continue;
        const QSize hint = widget->sizeHint();
        EXPECT_LE(hint.width(), widget->width()) << widget->objectName().toStdString();
        // Height gets two pixels of slack; width gets none.
        EXPECT_LE(hint.height(), widget->height() + 2) << widget->objectName().toStdString();
        // Inside its parent; all pages have the size of the one shown.
        QWidget* parent = widget->parentWidget();
        if (parent == form.TabSheet4 || parent == form.TabSheet2 || parent == form.TabSheet7)
            parent = form.TabSheet1;
        EXPECT_TRUE(QRect(QPoint(0, 0), parent->size()).contains(widget->geometry()))
            << widget->objectName().toStdString();
    }
    // The tab bar's hint must fit, including the idle tab made visible above.
    EXPECT_LE(form.PageControl1->tabBar()->sizeHint().width(), form.PageControl1->width());

    // Controls side by side in the same box do not overlap.
    const QList<QWidget*> rows[] = {
        {form.Label5, form.BackcolorCb},      {form.Label6, form.IntervalEdit}, {form.Label7, form.SpeedEdit},
        {form.OriginalRadio, form.StretchRadio}, {form.NormalizeRadio, form.RandomizeRadio},
        {form._Textnimbus, form._TextWebsite}, {form.CaptionLabel, form.title_label},
        {form.IdlePage->StartCheck, form.IdlePage->StartMinutesEdit}, {form.IdlePage->StartMinutesEdit, form.IdlePage->StartUnitLabel},
        {form.IdlePage->LockCheck, form.IdlePage->LockMinutesEdit}, {form.IdlePage->LockMinutesEdit, form.IdlePage->LockUnitLabel},
    };
    for (const QList<QWidget*>& row : rows)
        EXPECT_FALSE(row[0]->geometry().intersects(row[1]->geometry()))
            << row[0]->objectName().toStdString() << " / " << row[1]->objectName().toStdString();
    // Each group box's title, plus 20 pixels, must fit within its width.
    for (QGroupBox* box : form.findChildren<QGroupBox*>())
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->title()) + 20, box->width());

    // Every colour's name shows in full beside its swatch in the closed box.
    for (int i = 0; i < form.BackcolorCb->count(); ++i)
        EXPECT_EQ(form.BackcolorCb->ShownName(form.BackcolorCb->itemText(i), form.BackcolorCb->NameWidth()),
                  form.BackcolorCb->itemText(i));
}

// The user's own saver's page "Idle": it shows what idle.ini and the
// session hold, and OK writes the settings, puts the watcher into the
// desktop's autostart or takes it out, and starts, reloads or ends the
// watcher. The watcher is played by this test on the session bus.
TEST_F(DialogTest, IdlePageStartsReloadsAndEndsTheWatcher)
{
    const QString own = Dir.filePath(QStringLiteral("config/imagesaver/imagesaver"));
    WriteFile(own + QStringLiteral(".002"), "[Set]\nImageInterval=9\n");
    const QString autostart = Dir.filePath(QStringLiteral("config/autostart/imagesaver-idle.desktop"));
    QStringList started;
    // Opens the own saver afresh each time. StartWatcher is replaced by a recorder that reports
    // success, so no process is started.
    const auto openOwn = [&] {
        Form.reset();
        Form = std::make_unique<TDistributeConfigForm>(OpenSaverAt(own));
        Form->TellSaveFailed = [this](const QString& reason) { SaveFailures.append(reason); };
        Form->IdlePage->StartWatcher = [&](const QString& program) {
            started.append(program);
            return true;
        };
        Form->show();
    };
    TIdlePage* page = nullptr;

    // Nothing set up yet: the defaults, unticked, the fields off.
    openOwn();
    page = Form->IdlePage;
    ASSERT_TRUE(Form->PageControl1->isTabVisible(Form->PageControl1->indexOf(Form->TabSheet7)));
    EXPECT_FALSE(page->StartCheck->isChecked());
    // The defaults: start after 5 minutes, lock after 10.
    EXPECT_EQ(page->StartMinutesEdit->Value(), 5);
    EXPECT_EQ(page->LockMinutesEdit->Value(), 10);
    EXPECT_FALSE(page->StartMinutesEdit->isEnabled());
    EXPECT_FALSE(page->LockCheck->isEnabled());
    EXPECT_FALSE(page->MusicCheck->isEnabled());

    // Ticked and set: written, in the autostart, and started now.
    page->StartCheck->click();
    TypeInto(page->StartMinutesEdit, QStringLiteral("7"));
    // The lock field stays disabled until its box is ticked.
    EXPECT_FALSE(page->LockMinutesEdit->isEnabled());
    page->LockCheck->click();
    TypeInto(page->LockMinutesEdit, QStringLiteral("900"));
    page->MusicCheck->click();
    Form->_BtnOK->click();
    EXPECT_EQ(SaveFailures, QStringList());
    // Stored as typed, except that the 900 typed for locking is stored as 720.
    EXPECT_EQ(settings::ReadIdleSettings(), (settings::TIdleSettings{7, true, 720, true}));
    // The program itself runs the watcher, not the saver's path it was started as.
    EXPECT_EQ(started, QStringList{QCoreApplication::applicationFilePath()});
    QFile entry(autostart);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The autostart file must be byte for byte the entry built for the program itself.
    EXPECT_EQ(entry.readAll(), platform::IdleAutostartEntry(QCoreApplication::applicationFilePath()));

    // With a watcher on the bus: reopened as stored; a change reloads it,
    // OK without a change says nothing, unticking ends it.
    platform::IdleWatcherControl watcher;
    // This test registers the watcher's service on the session bus, so the dialog finds a watcher
    // running.
    ASSERT_TRUE(watcher.Register(QDBusConnection::sessionBus()));
    QStringList asked;
    QObject::connect(&watcher, &platform::IdleWatcherControl::ReloadAsked, [&] { asked.append(QStringLiteral("Reload")); });
    QObject::connect(&watcher, &platform::IdleWatcherControl::QuitAsked, [&] { asked.append(QStringLiteral("Quit")); });
    // Lets events run until the given method has arrived, or for at most 30 seconds.
    const auto waitForAsked = [&](const QString& method) {
        QElapsedTimer waited;
        waited.start();
        while (!asked.contains(method) && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    // With the autostart entry removed, the box still shows ticked, because a watcher answers on
    // the bus.
    QFile::remove(autostart);
    openOwn();
    page = Form->IdlePage;
    EXPECT_TRUE(page->StartCheck->isChecked()) << "a running watcher shows as ticked";
    EXPECT_EQ(page->StartMinutesEdit->Value(), 7);
    EXPECT_TRUE(page->LockMinutesEdit->isEnabled());
    TypeInto(page->StartMinutesEdit, QStringLiteral("9"));
    // A change while a watcher runs asks it to reload and writes the autostart entry again, and no
    // second watcher is started.
    Form->_BtnOK->click();
    waitForAsked(QStringLiteral("Reload"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Reload")});
    EXPECT_EQ(settings::ReadIdleSettings().StartAfterMinutes, 9);
    EXPECT_TRUE(QFileInfo::exists(autostart));
    EXPECT_EQ(started.size(), 1);

    openOwn();
    Form->_BtnOK->click();  // nothing changed: nothing asked
    openOwn();
    // Unticking asks the watcher to quit and removes the autostart entry, but keeps the idle
    // settings.
    Form->IdlePage->StartCheck->click();
    Form->_BtnOK->click();
    waitForAsked(QStringLiteral("Quit"));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Reload"), QStringLiteral("Quit")}));
    EXPECT_FALSE(QFileInfo::exists(autostart));
    EXPECT_EQ(settings::ReadIdleSettings().StartAfterMinutes, 9);
    // Frees the bus name, so later tests find no watcher.
    QDBusConnection::sessionBus().unregisterService(QStringLiteral("invalid.imagesaver.IdleWatcher"));

    // An autostart folder that cannot be made: told, and the dialog stays.
    QDir(Dir.filePath(QStringLiteral("config/autostart"))).removeRecursively();
    // A plain file where the autostart folder should be makes creating that folder fail.
    WriteFile(Dir.filePath(QStringLiteral("config/autostart")), "not a folder");
    openOwn();
    Form->IdlePage->StartCheck->click();
    Form->_BtnOK->click();
    ASSERT_EQ(SaveFailures.size(), 1);
    EXPECT_TRUE(Form->isVisible());

    // A saver package has no such page: starting by itself is the user's.
    Open(QStringLiteral("[Set]\nImageInterval=4\n"));
    // Only the user's own saver shows the idle page.
    EXPECT_FALSE(Form->PageControl1->isTabVisible(Form->PageControl1->indexOf(Form->TabSheet7)));
}

namespace {

// The user's own saver lives beside the user's settings: a save refused
// there (a read-only ~/.config) is the user's business, and told.
TEST_F(DialogTest, AFailedSaveOfTheUsersOwnSaverIsToldWhateverTheCause)
{
    const QString own = Dir.filePath(QStringLiteral("config/imagesaver/imagesaver"));
    // The fixture's Number reads SettingsPath, so it is pointed at the own saver's file.
    SettingsPath = own + QStringLiteral(".002");
    WriteFile(SettingsPath, "[Set]\nImageInterval=9\n");
    // The body runs inside RunUnprivileged with the test folder, so the read-only file and folder
    // below can refuse the save.
    RunUnprivileged(Dir.path(), [&] {
        settings::TSaverOpening ownSaver = settings::OpenSaver(own, settings::TPictureListing::Complete(test::ProgramPictureExtensions()));
        ASSERT_TRUE(ownSaver.Saver);
        TDistributeConfigForm form(*ownSaver.Saver);
        QStringList told;
        form.TellSaveFailed = [&](const QString& reason) { told.append(reason); };
        const QString folder = QFileInfo(own).path();
        QFile::setPermissions(SettingsPath, QFileDevice::ReadOwner);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        form.IntervalEdit->SetValue(20);
        form._BtnOK->click();
        // Write permission is restored before the checks, so the temporary folder can still be
        // deleted.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Unlike a package's, the own saver's failure is told, once, naming the file.
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.front().contains(SettingsPath)) << told.front().toStdString();
        // The file still holds 9.
        EXPECT_EQ(Number("Set", "ImageInterval"), 9);
    });
}

}  // namespace

}  // namespace imagesaver::dialog
