// Loading and saving the settings record.
#include <sys/stat.h>
#include <unistd.h>

#include "settings/settings_file.h"
#include "../support/unprivileged.h"
#include "located_saver.h"

namespace imagesaver::settings {

namespace {

// A saver "s" in its own folder, opened as the program opens it.
class SettingsRecord : public ::testing::Test {
protected:
    // Writes the given text as the settings file of a saver in the tree's "bin" folder and opens
    // it, keeping the file's path so tests can compare raw bytes after a save; the looping tests
    // call it once per case to start from fresh text.
    void Locate(const QByteArray& settingsText) { path = saver.Open(tree, QStringLiteral("bin"), settingsText); }
    TTempTree tree;
    QString path;
    TTestSaver saver;
};

// Collects the indexes of the set bits in ascending order, so a set with bits 1 and 127 gives {1,
// 127}.
std::vector<int> Members(const std::bitset<128>& set)
{
    std::vector<int> styles;
    for (int n = 0; n < 128; ++n)
        if (set.test(static_cast<size_t>(n)))
            styles.push_back(n);
    return styles;
}

}  // namespace

TEST_F(SettingsRecord, EmptyFileGivesTheDefaults)
{
    Locate("");
    const TSaverSetting defaults;
    for (const TSettingKey& key : SettingKeys()) {
        // The background folder default is resolved against the install folder, so it is checked
        // on its own below rather than against a bare default record.
        if (qstrcmp(key.Key, "Back_Image_Path") == 0)
            continue;
        EXPECT_EQ(SettingValue(saver.Record(), key), SettingValue(defaults, key)) << key.Key;
    }
    EXPECT_EQ(saver.Record().Back_Image_Path, saver.Saver->Place.InstallFolder + QStringLiteral("background/"));
    EXPECT_EQ(saver.Record().FontName, QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(saver.Record().FontColor, 16777215);
    EXPECT_TRUE(saver.Record().RandomImage);
    const auto styles = Members(saver.Record().EnabledTransitions);
    // Of the 128 styles, the five checked below (0, 119, 120, 121 and 122) are off by default,
    // leaving 128 - 5 = 123 enabled.
    EXPECT_EQ(styles.size(), 123u);
    EXPECT_EQ(styles.front(), 1);
    EXPECT_EQ(styles.back(), 127);
    for (int off : {0, 119, 120, 121, 122})
        EXPECT_FALSE(saver.Record().EnabledTransitions.test(static_cast<size_t>(off)));
    // Adding or removing a key in the table changes this count, so the check makes any such change
    // show up here.
    EXPECT_EQ(SettingKeys().size(), 85u);
}

TEST_F(SettingsRecord, TransitionsSectionOnlyDisables)
{
    struct Case {
        const char* Lines;
        std::vector<int> Off;  // styles disabled beyond the default ones
    };
    // As the expectations show, a key's number divided by three, rounded down, names the style:
    // 30, 31 and 32 all reach style 10, and 381 reaches 127. A value of 1 or 2 leaves the style
    // alone, while "yes" or an empty value disables it. A "$", "x" or "X" prefix reads hex, so
    // "$1E" is 30 and gives style 10, but "0x" matches nothing. Keys at or past 384, negative
    // keys, and any value that enables a style change nothing.
    const Case cases[] = {
        {"30=0", {10}},      {"31=0", {10}},       {"32=0\r\n33=1", {10}},
        {"30=1", {}},        {"120=1", {}},        {"360=0", {}},
        {"abc=0\r\n6=0", {2}}, {"0=0\r\n2=0", {}}, {"381=0", {127}},
        {"384=0\r\n-3=0", {}}, {"9=yes\r\n12=\r\n15=2", {3, 4}},
        {"0x1E=0\r\n0X21=0", {}}, {"$1E=0\r\nx21=0\r\nX24=0", {10, 11, 12}},
    };
    // Each case starts from the default set, so one case's disabled styles never carry into the
    // next.
    for (const Case& c : cases) {
        Locate(QByteArray("[Transitions]\r\n") + c.Lines + "\r\n");
        std::bitset<128> expected = DefaultEnabledTransitions();
        for (int style : c.Off)
            expected.reset(static_cast<size_t>(style));
        EXPECT_EQ(saver.Record().EnabledTransitions, expected) << c.Lines;
    }
}

TEST_F(SettingsRecord, Normalisations)
{
    // A position of 7 or more, a negative one, or a non-number all fall back to 0, while 5 further
    // down is kept.
    for (const char* position : {"7", "-1", "256", "x"}) {
        Locate(QByteArray("[Caption]\r\nPosition=") + position + "\r\n");
        EXPECT_EQ(saver.Record().Position, 0) << position;
    }
    // "yes", "-1" and "0x1" all load as true, and a relative background name with a backslash is
    // resolved under the install folder with a forward slash.
    Locate("[Caption]\r\nPosition=5\r\n[Set]\r\nRandomImage=yes\r\nStetchImage=-1\r\nMouseMove=0x1\r\n"
           "Back_Image_Filename=background\\sky.jpg\r\nBack_Image_Path=\r\nMediaPlayerMp3=1\r\nImageInterval=100000\r\n");
    EXPECT_EQ(saver.Record().Position, 5);
    EXPECT_TRUE(saver.Record().RandomImage);
    EXPECT_TRUE(saver.Record().StetchImage);
    EXPECT_TRUE(saver.Record().MouseMove);
    EXPECT_EQ(saver.Record().Back_Image_Filename, saver.Saver->Place.InstallFolder + QStringLiteral("background/sky.jpg"));
    EXPECT_EQ(saver.Record().Back_Image_Path, QString());  // present and empty wins over the default
    EXPECT_TRUE(saver.Record().MediaPlayerMp3);
    EXPECT_EQ(saver.Record().ImageInterval, 100000);  // not bounded on load

    // A path with a drive letter is not resolved and is kept exactly as stored.
    Locate("[Set]\r\nRandomImage=0\r\nBack_Image_Filename=Z:\\bg.jpg\r\nMediaPlayerMp3=0\r\n");
    EXPECT_FALSE(saver.Record().RandomImage);
    EXPECT_EQ(saver.Record().Back_Image_Filename, QStringLiteral("Z:\\bg.jpg"));  // drive Z is not mapped here
    EXPECT_FALSE(saver.Record().MediaPlayerMp3);
}

TEST_F(SettingsRecord, BackgroundPictureFoundWithoutRegardToCase)
{
    // The names stored below differ from these files only in letter case, so finding them proves
    // each part of the path is matched regardless of case.
    const QString sky = tree.Write(QStringLiteral("support/Background/Sky.JPG"), "x");
    const QString own = tree.Write(QStringLiteral("Pics/Own.bmp"), "x");
    const struct {
        QByteArray Stored;
        QString Found;
    } cases[] = {
        {"background\\sky.jpg", sky},
        {"BACKGROUND/SKY.jpg", sky},
        {QFile::encodeName(tree.Path(QStringLiteral("pics/own.BMP"))), own},
    };
    for (const auto& c : cases) {
        Locate("[Set]\r\nBack_Image_Filename=" + c.Stored + "\r\n");
        EXPECT_EQ(saver.Record().Back_Image_Filename, c.Found) << c.Stored.constData();
        // Saving writes the resolved path, not the stored text, so the next load reads the same
        // file directly.
        saver.Save();  // the file then holds the path found
        EXPECT_EQ(saver.File().ReadText(QStringLiteral("Set"), QStringLiteral("Back_Image_Filename"), QString()), c.Found);
    }
}

TEST_F(SettingsRecord, SaveWritesSeventyFiveKeysInOrderAndKeepsTheRest)
{
    // The comment line, the [captions] and [Pictures] sections and the unknown Author key must all
    // survive the save, and the out-of-range Position=9 is written back as 0.
    Locate("; authoring tool\r\n[Transitions]\r\n30=0\r\n[Caption]\r\nPosition=9\r\n[Set]\r\nAuthor=Me\r\n"
           "Back_Image_Filename=bg.jpg\r\n[captions]\r\na.jpg=Hello\r\n[Pictures]\r\nC:\\a.jpg=1\r\n");
    saver.Record().ImageInterval = 42;
    saver.Save();
    const QString text = QString::fromUtf8(TTempTree::Read(path));
    EXPECT_TRUE(text.startsWith(QStringLiteral("; authoring tool\r\n[Transitions]\r\n30=0\r\n[Caption]\r\nPosition=0\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[captions]\r\na.jpg=Hello\r\n[Pictures]\r\nC:\\a.jpg=1\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nAuthor=Me\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nScrName=Screensaver Setting\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nImageInterval=42\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nBack_Image_Filename=") + saver.Saver->Place.InstallFolder + QStringLiteral("bg.jpg\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nFontName=MS Sans Serif\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nBuildName=\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("\r\nWebsite=")));

    // Each saved key appears once, in the order of the table within its section.
    QStringList setKeys, captionKeys;
    saver.File().ListKeys(QStringLiteral("Set"), setKeys);
    saver.File().ListKeys(QStringLiteral("Caption"), captionKeys);
    // 75 keys come from the table, plus the Author key kept from the file.
    EXPECT_EQ(setKeys.size() + captionKeys.size(), 75 + 1);  // and Author
    QStringList expectedSet{QStringLiteral("Author")}, expectedCaption;
    for (const TSettingKey& key : SettingKeys()) {
        // Keys that are never saved are skipped, and so are keys written only once set, because
        // this file never held them.
        if (!key.Saved || key.OnlyOnceSet)
            continue;
        (qstrcmp(key.Section, "Set") == 0 ? expectedSet : expectedCaption).append(QString::fromLatin1(key.Key));
    }
    // A key already in the file keeps its place, so Position stays first in Caption, and in Set
    // Back_Image_Filename stays right after Author. Every other key follows in table order.
    expectedCaption.removeOne(QStringLiteral("Position"));
    expectedCaption.prepend(QStringLiteral("Position"));
    expectedSet.removeOne(QStringLiteral("Back_Image_Filename"));
    expectedSet.insert(1, QStringLiteral("Back_Image_Filename"));
    EXPECT_EQ(setKeys, expectedSet);
    EXPECT_EQ(captionKeys, expectedCaption);

    // Loading what was saved gives the same record.
    const TSaverSetting saved = saver.Record();
    // The record is cleared first so that any value equal after the reload must have come from the
    // file.
    saver.Record() = TSaverSetting();
    saver.Reload();
    for (const TSettingKey& key : SettingKeys())
        EXPECT_EQ(SettingValue(saver.Record(), key), SettingValue(saved, key)) << key.Key;
}

TEST_F(SettingsRecord, KeysAddedLaterAreWrittenOnlyOnceSet)
{
    // A saver package's file gains no caption template it never had...
    Locate("[Caption]\r\nPosition=3\r\n");
    ASSERT_TRUE(saver.Save());
    EXPECT_FALSE(saver.File().HasKey(QStringLiteral("Caption"), QStringLiteral("CaptionTemplate")));
    EXPECT_FALSE(saver.File().HasKey(QStringLiteral("Caption"), QStringLiteral("CaptionSeconds")));
    EXPECT_FALSE(saver.File().HasKey(QStringLiteral("Set"), QStringLiteral("Layout")));
    EXPECT_FALSE(saver.File().HasKey(QStringLiteral("Set"), QStringLiteral("FillCrop")));
    EXPECT_FALSE(saver.File().HasKey(QStringLiteral("Set"), QStringLiteral("SlowMotion")));
    // ...until its user chooses one, which is read back as chosen...
    saver.Record().CaptionTemplate = QStringLiteral("{date} \u00B7 {place}");
    saver.Record().CaptionSeconds = 5;
    ASSERT_TRUE(saver.Save());
    // Clearing the record before reloading shows the chosen template and seconds were read back
    // from the file.
    saver.Record() = TSaverSetting();
    saver.Reload();
    EXPECT_EQ(saver.Record().CaptionTemplate, QStringLiteral("{date} \u00B7 {place}"));
    EXPECT_EQ(saver.Record().CaptionSeconds, 5);
    // ...and going back to the saver's own captions is written too.
    saver.Record().CaptionTemplate.clear();
    ASSERT_TRUE(saver.Save());
    // Setting a non-empty value before reloading shows that the empty template now stored in the
    // file is read back.
    saver.Record().CaptionTemplate = QStringLiteral("x");
    saver.Reload();
    EXPECT_EQ(saver.Record().CaptionTemplate, QString());
}

TEST_F(SettingsRecord, SaveOnAProtectedFileChangesNothing)
{
    Locate("[Set]\r\nImageInterval=5\r\n");
    // The user is switched because root can write a file even when its mode is 0444.
    RunUnprivileged(tree.Path(), [&] {
        ::chmod(QFile::encodeName(path).constData(), 0444);
        saver.Record().ImageInterval = 6;
        saver.Save();
        // The failed save must leave the file byte for byte as it was.
        EXPECT_EQ(TTempTree::Read(path), "[Set]\r\nImageInterval=5\r\n");
    });
}

TEST_F(SettingsRecord, HostileFileGivesDefaults)
{
    QByteArray garbage = "[Set]\r\nImageInterval=\0\x01\x02" + QByteArray(300000, '[') + "\n[Caption\nPosition=\xff\xfe\n";
    Locate(garbage);
    // Every unreadable value falls back to its default, for example an interval of 3 and a
    // position of 0.
    EXPECT_EQ(saver.Record().ImageInterval, 3);
    EXPECT_EQ(saver.Record().Position, 0);
    EXPECT_EQ(saver.Record().EnabledTransitions, DefaultEnabledTransitions());
}

}  // namespace imagesaver::settings
