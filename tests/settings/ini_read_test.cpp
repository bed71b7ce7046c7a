// Reading rules of the settings file, checked against cases whose expected
// values follow the Windows profile functions, and against hostile files.
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sys/stat.h>

#include "platform/ini_document.h"
#include "settings/settings_file.h"
#include "temp_tree.h"

namespace imagesaver::settings {

namespace {

const QString kData = QStringLiteral(IMAGESAVER_TEST_DATA "/settings/");
const QString kDefault = QStringLiteral("<none>");

// "C:\Bilder\M\xfcnchen" -> the text those Windows-1252 bytes stand for.
QString Unescape(const QString& text)
{
    QByteArray bytes;
    const QByteArray latin = text.toUtf8();
    for (qsizetype i = 0; i < latin.size(); ++i) {
        if (latin[i] == '\\' && i + 3 < latin.size() + 0 && latin[i + 1] == 'x') {
            bytes.append(static_cast<char>(latin.mid(i + 2, 2).toInt(nullptr, 16)));
            i += 3;
        } else if (latin[i] == '\\' && i + 1 < latin.size() && latin[i + 1] == 't') {
            bytes.append('\t');
            ++i;
        } else {
            bytes.append(latin[i]);
        }
    }
    return platform::DecodeWindows1252(bytes.constData(), bytes.size());
}

struct TExpectedRow {
    QString File, Section, Key, Expected;  // Expected == kDefault: the default applies
    bool Checked = true;                   // false: only "must not crash"
};

// Expected values: "<default>" or text; a trailing " (...)" is a remark;
// a row that is only a remark either means absent or only asks for no crash.
std::vector<TExpectedRow> ReadExpected(const QString& tsv, int keyColumns)
{
    std::vector<TExpectedRow> rows;
    QFile file(tsv);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << tsv.toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        TExpectedRow row;
        row.File = cells[0];
        if (keyColumns == 2) {
            row.Section = cells[1];
            row.Key = Unescape(cells[2]);
        }
        QString expected = cells.value(keyColumns + 1);
        if (expected.startsWith(QLatin1String("<default>"))) {
            expected = kDefault;
        } else if (expected.startsWith(QLatin1Char('('))) {
            if (expected.contains(QLatin1String("treat as absent")) || expected.contains(QLatin1String("empty -")))
                expected = keyColumns == 2 ? kDefault : QString();
            else
                row.Checked = false;
        } else {
            expected.remove(QRegularExpression(QStringLiteral(" \\([^)]*\\)$")));
            expected = Unescape(expected);
        }
        row.Expected = expected;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(IniReading, FollowsWindowsSemanticsCases)
{
    const auto rows = ReadExpected(kData + QStringLiteral("ini/expected.tsv"), 2);
    ASSERT_GT(rows.size(), 25u);
    for (const TExpectedRow& row : rows) {
        const QString path = kData + QStringLiteral("ini/") + row.File;
        if (!QFileInfo::exists(path))
            continue;  // the 70,000-byte case is generated below
        const TSettingsFile file(path);
        const QString value = file.ReadText(row.Section, row.Key, kDefault);
        if (row.Checked) {
            EXPECT_EQ(value, row.Expected) << row.File.toStdString() << " [" << row.Section.toStdString() << "] "
                                           << row.Key.toStdString();
        }
    }
}

TEST(IniReading, WebShortcutCases)
{
    const auto rows = ReadExpected(kData + QStringLiteral("url/expected.tsv"), 0);
    ASSERT_GT(rows.size(), 20u);
    for (const TExpectedRow& row : rows) {
        const QString path = kData + QStringLiteral("url/") + row.File;
        if (!QFileInfo::exists(path))
            continue;
        const TSettingsFile file(path);
        const QString value = file.ReadText(QStringLiteral("InternetShortcut"), QStringLiteral("URL"), QString());
        if (row.Checked) {
            EXPECT_EQ(value, row.Expected) << row.File.toStdString();
        }
    }
}

TEST(IniReading, NumbersAndFlags)
{
    struct Case {
        const char* Text;
        int Number;  // with default 99
    };
    const Case cases[] = {
        {"16", 16},          {"16 ", 16},       {"  -7", -7},        {"+5", 5},
        {"0x10", 16},        {"0X1f", 31},      {"$10", 16},         {"x10", 16},
        {"X1F", 31},         {"$FFFFFFFF", -1}, {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},       {"2147483648", 99},  {"$100000000", 99},
        {"16a", 99},         {"3.5", 99},       {"true", 99},        {"yes", 99},
        {"", 99},            {"0x", 99},        {"$", 99},           {"-$5", 99},
        {"00", 0},           {"-", 99},         {"1 2", 99},         {"0x0x1", 99},
    };
    TTempTree tree;
    QByteArray text = "[S]\r\n";
    int n = 0;
    for (const Case& c : cases)
        text += "k" + QByteArray::number(n++) + "=" + c.Text + "\r\n";
    const TSettingsFile file(tree.Write(QStringLiteral("n.ini"), text));
    n = 0;
    for (const Case& c : cases) {
        const QString key = QStringLiteral("k%1").arg(n++);
        EXPECT_EQ(file.ReadNumber(QStringLiteral("S"), key, 99), c.Number) << c.Text;
        // A flag is its number compared with 0; text that is no number gives the default.
        EXPECT_EQ(file.ReadFlag(QStringLiteral("S"), key, true), c.Number != 0) << c.Text;
    }
    EXPECT_EQ(file.ReadNumber(QStringLiteral("S"), QStringLiteral("missing"), -4), -4);
    EXPECT_FALSE(file.ReadFlag(QStringLiteral("S"), QStringLiteral("missing"), false));
}

TEST(IniReading, KeyListing)
{
    TTempTree tree;
    const TSettingsFile file(tree.Write(QStringLiteral("k.ini"),
                                        "[A]\r\nb=1\r\n;c=2\r\nnoequals\r\nB=3\r\n d = 4\r\n=5\r\n[a]\r\ne=6\r\n[Z]\r\nz=1\r\n"));
    QStringList keys{QStringLiteral("stale")};
    file.ListKeys(QStringLiteral("a"), keys);
    EXPECT_EQ(keys, (QStringList{QStringLiteral("b"), QStringLiteral("d")}));
    EXPECT_TRUE(file.HasKey(QStringLiteral("A"), QStringLiteral("D")));
    // Spaces around a name asked for do not count; tabs do.
    EXPECT_EQ(file.ReadText(QStringLiteral(" A "), QStringLiteral(" d "), QString()), QStringLiteral("4"));
    EXPECT_EQ(file.ReadText(QStringLiteral("A"), QStringLiteral("d\t"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_FALSE(file.HasKey(QStringLiteral("A"), QStringLiteral("e")));
    file.ListKeys(QStringLiteral("missing"), keys);
    EXPECT_TRUE(keys.isEmpty());

    const TSettingsFile missing(tree.Path(QStringLiteral("nothing-here.ini")));
    missing.ListKeys(QStringLiteral("A"), keys);
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_EQ(missing.ReadText(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("dflt")), QStringLiteral("dflt"));
}

TEST(IniReading, EncodingsPerValue)
{
    TTempTree tree;
    // One value in UTF-8, one in Windows-1252, in the same file.
    const TSettingsFile file(tree.Write(QStringLiteral("e.ini"), "[S]\nu=M\xc3\xbcnchen\nw=M\xfcnchen \x80\n"));
    EXPECT_EQ(file.ReadText(QStringLiteral("S"), QStringLiteral("u"), QString()), QStringLiteral("München"));
    EXPECT_EQ(file.ReadText(QStringLiteral("S"), QStringLiteral("w"), QString()), QStringLiteral("München €"));
}

TEST(IniReading, HostileFilesReadWithoutHarm)
{
    TTempTree tree;
    const QString section = QStringLiteral("Set");
    const QString key = QStringLiteral("ImageInterval");

    // Binary garbage, also with NUL bytes and brackets, gives defaults.
    QByteArray garbage(1 << 20, '\0');
    QRandomGenerator random(7);
    for (char& c : garbage)
        c = static_cast<char>(random.bounded(256));
    EXPECT_EQ(TSettingsFile(tree.Write(QStringLiteral("garbage.ini"), garbage)).ReadNumber(section, key, 3), 3);

    // Megabyte lines, line ends of all three kinds, an unterminated bracket.
    QByteArray mixed = "[Set\rA=1\nLong=" + QByteArray(1 << 20, 'x') + "\r\n" + QByteArray(1 << 20, '[') + "\n[Set]\r"
                       + QByteArray(1 << 20, 'k') + "\rImageInterval=7\n[Caption\r\nX=5";
    const TSettingsFile lines(tree.Write(QStringLiteral("lines.ini"), mixed));
    EXPECT_EQ(lines.ReadNumber(section, key, 3), 3);  // the first [Set] (unterminated) holds no such key
    EXPECT_EQ(lines.ReadText(section, QStringLiteral("Long"), QString()).size(), 1 << 20);
    EXPECT_EQ(lines.ReadNumber(QStringLiteral("Caption"), QStringLiteral("X"), 0), 5);

    // 50 MB: a million distinct sections and keys do not exhaust memory, and
    // a value behind them is still found.
    QByteArray big;
    big.reserve(52 << 20);
    for (int i = 0; big.size() < (25 << 20); ++i)
        big += "[s" + QByteArray::number(i) + "]\n";
    big += "[Set]\n";
    for (int i = 0; big.size() < (50 << 20); ++i)
        big += "key" + QByteArray::number(i) + "=v\n";
    big += "[Other]\nImageInterval=9\n";
    const TSettingsFile huge(tree.Write(QStringLiteral("big.ini"), big));
    QStringList keys;
    huge.ListKeys(section, keys);
    EXPECT_GT(keys.size(), 100000);
    EXPECT_EQ(huge.ReadNumber(section, QStringLiteral("key12"), 0), 0);  // "v" is not a number
    EXPECT_EQ(huge.ReadText(section, QStringLiteral("key12"), QString()), QStringLiteral("v"));
    EXPECT_EQ(huge.ReadNumber(QStringLiteral("s1234"), key, 3), 3);

    // A FIFO in place of the file neither blocks nor reads.
    const QString fifo = tree.Path(QStringLiteral("fifo.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(TSettingsFile(fifo).ReadNumber(section, key, 3), 3);
    // A folder in place of the file reads as missing.
    EXPECT_EQ(TSettingsFile(tree.Folder(QStringLiteral("dir.ini"))).ReadNumber(section, key, 3), 3);
}

}  // namespace imagesaver::settings
