// The dialog's building blocks: link filtering, readme decoding, the integer
// fields and the colour box.
#include "dialog/caption_page.h"
#include "dialog/dialog_links.h"
#include "dialog/flat_color_combo_box.h"
#include "dialog/flat_spin_edit.h"
#include "dialog/readme_text.h"
#include "settings/bgr_color.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QSignalSpy>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace imagesaver::dialog {

// The caption page shows the chosen caption for the first picture of the
// list, read beside the user interface, and gives back what it was given.
TEST(CaptionPage, ExampleFollowsTheChoiceOnTheFirstPicture)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("IMG_20180714_153012.png"));
    QImage(8, 8, QImage::Format_RGB32).save(photo);
    TCaptionPage page;
    page.Load(QString(), 0);
    EXPECT_EQ(page.Template(), QString());
    page.SetExamplePicture(photo);
    QSignalSpy shown(&page, &TCaptionPage::ExampleShown);
    ASSERT_TRUE(shown.wait(60000));
    page.ChoiceBox->setCurrentIndex(TCaptionPage::ckDate);
    const QString date = QLocale().toString(QDate(2018, 7, 14), QLocale::LongFormat);
    EXPECT_EQ(page.ExampleText(), date);
    page.ChoiceBox->setCurrentIndex(TCaptionPage::ckDatePlace);
    EXPECT_EQ(page.ExampleText(), date);  // no place known: it drops out with its dot
    page.ChoiceBox->setCurrentIndex(TCaptionPage::ckCustom);
    page.TemplateEdit->setText(QStringLiteral("{file} ({camera})"));
    emit page.TemplateEdit->textEdited(page.TemplateEdit->text());
    EXPECT_EQ(page.ExampleText(), QStringLiteral("IMG_20180714_153012"));
    EXPECT_EQ(page.Template(), QStringLiteral("{file} ({camera})"));

    for (const auto& [stored, seconds] : {std::pair{QStringLiteral("{date} \u00B7 {place}"), 0},
                                          std::pair{QStringLiteral("{title}"), 7}, std::pair{QString(), 0}}) {
        page.Load(stored, seconds);
        EXPECT_EQ(page.Template(), stored);
        EXPECT_EQ(page.Seconds(), seconds);
    }
}

TEST(SafeLinkUrl, OpensOnlyWebAndMailAddresses)
{
    struct Case {
        const char* Target;
        const char* Expected;  // "" = never opened
    };
    const Case cases[] = {
        {"http://www.example.com/a?b=c", "http://www.example.com/a?b=c"},
        {"HTTP://Example.com", "http://example.com"},
        {"https://example.com/x", "https://example.com/x"},
        {"mailto:jane@example.com", "mailto:jane@example.com"},
        {"www.example.com", "http://www.example.com"},
        {"  www.example.com/path  ", "http://www.example.com/path"},
        {"WWW.Example.com", "http://www.example.com"},
        {"", ""},
        {"example.com", ""},
        {"file:///etc/passwd", ""},
        {"/usr/bin/xterm", ""},
        {"C:\\Windows\\notepad.exe", ""},
        {"javascript:alert(1)", ""},
        {"ftp://example.com/file", ""},
        {"smb://server/share", ""},
        {"http://", ""},
        {"mailto:", ""},
        {"httpx://example.com", ""},
        // Mail header fields other than the plain ones are dropped: mail
        // programs have attached the files an "attach" field names.
        {"mailto:jane@example.com?subject=Hi&attach=/home/jane/.ssh/id_rsa", "mailto:jane@example.com?subject=Hi"},
        {"mailto:jane@example.com?attachment=~/.gnupg/secring.gpg", "mailto:jane@example.com"},
        {"mailto:jane@example.com?%61ttach=/etc/passwd&Body=a%26b&cc=x@example.com",
         "mailto:jane@example.com?Body=a%26b&cc=x@example.com"},
        {"mailto:?attach=/etc/passwd", ""},
    };
    for (const Case& c : cases) {
        const QUrl url = SafeLinkUrl(QString::fromUtf8(c.Target));
        if (*c.Expected == 0)
            EXPECT_FALSE(url.isValid()) << c.Target << " -> " << url.toString().toStdString();
        else
            EXPECT_EQ(url.toString().toStdString(), c.Expected) << c.Target;
    }
}

TEST(ReadmeText, DecodesUtf8OrWindows1252AndAllLineBreaks)
{
    EXPECT_EQ(DecodeWindowsText("a\r\nb\rc\nd"), QStringLiteral("a\nb\nc\nd"));
    EXPECT_EQ(DecodeWindowsText("caf\xc3\xa9 \xe2\x82\xac"), QStringLiteral("caf\u00e9 \u20ac"));
    EXPECT_EQ(DecodeWindowsText("\xef\xbb\xbfhi"), QStringLiteral("hi"));
    // Not valid UTF-8: Windows-1252, euro sign and curly quotes included.
    EXPECT_EQ(DecodeWindowsText("caf\xe9 \x80 \x93\x94"), QStringLiteral("caf\u00e9 \u20ac \u201c\u201d"));
    EXPECT_EQ(DecodeWindowsText(QByteArray("a\0b", 3)), QStringLiteral("ab"));
}

TEST(ReadmeText, FindsTheFileWithoutRegardToCaseAndToleratesNoFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(LoadReadmeText(dir.path()), QString());
    EXPECT_EQ(LoadReadmeText(QString()), QString());
    EXPECT_EQ(LoadReadmeText(dir.filePath(QStringLiteral("missing/"))), QString());

    QFile file(dir.filePath(QStringLiteral("ReadMe.TXT")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<b>Hello</b>\r\nsecond line\r\n");
    file.close();
    EXPECT_EQ(LoadReadmeText(dir.path() + u'/'), QStringLiteral("<b>Hello</b>\nsecond line"));
}

TEST(ReadmeText, CutsAHugeFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("readme.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(MaxReadmeBytes + 1000, 'x'));
    file.close();
    EXPECT_EQ(LoadReadmeText(dir.path()).size(), MaxReadmeBytes);
}

namespace {

QString Shown(TFlatSpinEdit& edit)
{
    return edit.findChild<QLineEdit*>()->text();
}

void Type(TFlatSpinEdit& edit, const QString& text)
{
    QLineEdit* line = edit.findChild<QLineEdit*>();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, text);
}

void Leave(TFlatSpinEdit& edit)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &out);
}

}  // namespace

TEST(FlatSpinEdit, SettingClampsAndReadingParses)
{
    TFlatSpinEdit edit(1, 1000, 3);
    EXPECT_EQ(Shown(edit), QStringLiteral("3"));
    const std::pair<int, const char*> sets[] = {{5000, "1000"}, {0, "1"}, {-7, "1"}, {999, "999"}};
    for (const auto& [value, shown] : sets) {
        edit.SetValue(value);
        EXPECT_EQ(Shown(edit), QString::fromLatin1(shown)) << value;
    }

    edit.show();
    // Typing accepts digits and a leading sign only.
    Type(edit, QStringLiteral("12ab3"));
    EXPECT_EQ(Shown(edit), QStringLiteral("123"));

    // What is read is a number in range even before the field is left; text
    // that is not a number reads as the minimum.
    const std::pair<const char*, int> reads[] = {{"5000", 1000}, {"", 1}, {"-", 1}, {"+42", 42}, {"-5", 1}};
    for (const auto& [typed, value] : reads) {
        Type(edit, QString::fromLatin1(typed));
        EXPECT_EQ(edit.Value(), value) << typed;
    }

    // Leaving the field clamps what it shows.
    Type(edit, QStringLiteral("5000"));
    Leave(edit);
    EXPECT_EQ(Shown(edit), QStringLiteral("1000"));
    Type(edit, QString());
    Leave(edit);
    EXPECT_EQ(Shown(edit), QStringLiteral("1"));
}

TEST(FlatSpinEdit, StepsStopAtTheRange)
{
    TFlatSpinEdit edit(1, 5, 4);
    edit.stepBy(1);
    EXPECT_EQ(edit.Value(), 5);
    edit.stepBy(1);
    EXPECT_EQ(edit.Value(), 5);
    edit.stepBy(-10);
    EXPECT_EQ(edit.Value(), 1);
}

TEST(FlatColorComboBox, ListsSixteenColoursAndCustom)
{
    TFlatColorComboBox box;
    ASSERT_EQ(box.count(), 17);
    EXPECT_EQ(box.itemText(0), QStringLiteral("Black"));
    EXPECT_EQ(box.itemText(4), QStringLiteral("Navy"));
    EXPECT_EQ(box.itemData(4).toInt(), 0x800000);
    EXPECT_EQ(box.itemText(9), QStringLiteral("Red"));
    EXPECT_EQ(box.itemData(9).toInt(), 0x0000FF);
    EXPECT_EQ(box.itemText(15), QStringLiteral("White"));
    EXPECT_EQ(box.itemText(16), QStringLiteral("Custom"));
    EXPECT_EQ(box.Value(), 0);

    // A colour no entry holds shows as "Custom" with its own swatch and is
    // kept as it is; a listed one selects its entry again.
    for (const std::int32_t own : {0x123456, -1}) {
        box.SetValue(own);
        EXPECT_EQ(box.currentIndex(), TFlatColorComboBox::CustomIndex());
        EXPECT_EQ(box.Value(), own);
        const QImage swatch = box.itemIcon(TFlatColorComboBox::CustomIndex()).pixmap(12, 12).toImage();
        EXPECT_EQ(swatch.pixelColor(6, 6), settings::ColorFromBgr(own));
    }
    box.SetValue(0x800000);
    EXPECT_EQ(box.currentText(), QStringLiteral("Navy"));
    EXPECT_EQ(box.Value(), 0x800000);
}

TEST(FlatColorComboBox, CustomAsksForAColour)
{
    TFlatColorComboBox box;
    QColor answer;
    QColor offered;
    box.PickColor = [&](const QColor& initial, QWidget*) {
        offered = initial;
        return answer;
    };
    box.SetValue(0x008000);  // Green

    // Cancelled: the previous value stays.
    answer = QColor();
    emit box.activated(TFlatColorComboBox::CustomIndex());
    EXPECT_EQ(offered, QColor(0, 0x80, 0));
    EXPECT_EQ(box.currentText(), QStringLiteral("Green"));
    EXPECT_EQ(box.Value(), 0x008000);

    // A colour of the list shows under its name.
    answer = QColor(255, 0, 0);
    box.setCurrentIndex(TFlatColorComboBox::CustomIndex());
    emit box.activated(TFlatColorComboBox::CustomIndex());
    EXPECT_EQ(box.currentText(), QStringLiteral("Red"));
    EXPECT_EQ(box.Value(), 0x0000FF);

    // Any other colour is held by "Custom", stored as 0x00BBGGRR.
    answer = QColor(0x12, 0x34, 0x56);
    box.setCurrentIndex(TFlatColorComboBox::CustomIndex());
    emit box.activated(TFlatColorComboBox::CustomIndex());
    EXPECT_EQ(box.currentIndex(), TFlatColorComboBox::CustomIndex());
    EXPECT_EQ(box.Value(), 0x563412);
}

}  // namespace imagesaver::dialog
