// The settings file reader and writer: a file is read, one key is written,
// and the result is read again. The write must change only the value written
// (or add one line or one section): every other key reads as before and every
// byte outside the changed line stays as it was.
//
// The same file is then saved on disk the way the settings record saves it:
// several writes grouped into one update, stopping at the first refused one.
// The file must end up exactly as the writes made it in memory, and a save
// whose every write was refused must leave it byte for byte as it was.
#include "fuzz_input.h"
#include "platform/ini_document.h"
#include "settings/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QPair>
#include <QTemporaryDir>

namespace {

// Section names as they stand in the text, found by a plain scan (the
// document has no list of them), the empty name first for keys before any
// section. Bounded so a file of many sections stays fast.
QStringList SectionNames(const QByteArray& text)
{
    QStringList names{QString()};
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith('['))
            continue;
        const qsizetype end = trimmed.indexOf(']');
        names.append(imagesaver::platform::DecodeIniText(trimmed.constData() + 1, (end < 0 ? trimmed.size() : end) - 1).trimmed());
        if (names.size() > 64)
            break;
    }
    return names;
}

using Snapshot = QHash<QPair<QString, QString>, std::optional<QString>>;

Snapshot Read(const imagesaver::platform::TIniDocument& document, const QStringList& sections)
{
    Snapshot values;
    for (const QString& section : sections) {
        document.HasSection(section);
        for (const QString& key : document.Keys(section))
            values.insert({section.trimmed().toCaseFolded(), key.toCaseFolded()}, document.Value(section, key));
    }
    return values;
}

bool HasLineBreak(const QByteArray& bytes) { return bytes.contains('\n') || bytes.contains('\r'); }

// The value as a read gives it back: blanks around it dropped, then one
// matching pair of quotes.
QString AsRead(const QString& value)
{
    QString text = value;
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\v'; };
    while (!text.isEmpty() && blank(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
        text = text.mid(1, text.size() - 2);
    return text;
}

void CheckSingleWrite(const QByteArray& text, const QString& section, const QString& key, const QString& value)
{
    imagesaver::platform::TIniDocument document(text);
    const QByteArray before = document.Bytes();
    QStringList sections = SectionNames(text);
    sections.append(section);
    const Snapshot old = Read(document, sections);
    if (!document.Writable())
        return;

    QString error;
    const bool written = document.SetValue(section, key, value, &error);
    const QByteArray after = document.Bytes();
    if (!written) {
        FUZZ_CHECK(after == before);
        FUZZ_CHECK(!error.isEmpty());
        return;
    }

    // Only one stretch of one line changed, or text was added.
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix
           && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    // (UTF-16 text is checked by its keys only: its bytes hold 0x0A and 0x0D
    // inside other characters.)
    const bool utf16 = before.startsWith("\xFF\xFE") || before.startsWith("\xFE\xFF");
    FUZZ_CHECK(utf16 || !HasLineBreak(before.mid(prefix, before.size() - prefix - suffix)));

    // The written value reads back; every other key is unchanged.
    const imagesaver::platform::TIniDocument reread(after);
    const std::optional<QString> stored = reread.Value(section, key);
    FUZZ_CHECK(stored.has_value());
    FUZZ_CHECK(*stored == AsRead(value));
    const Snapshot now = Read(reread, sections);
    const QPair<QString, QString> writtenKey{section.trimmed().toCaseFolded(), key.trimmed().toCaseFolded()};
    for (auto it = old.begin(); it != old.end(); ++it) {
        if (it.key() == writtenKey)
            continue;
        FUZZ_CHECK(now.value(it.key()) == it.value());
    }
}

void CheckGroupedSave(const QByteArray& text, const QString& section, const QString& key, const QString& value)
{
    // In memory where the system offers it: each save syncs the file to disk.
    static const QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                          ? QStringLiteral("/dev/shm/imagesaver-fuzz-XXXXXX")
                                          : QDir::tempPath() + QStringLiteral("/imagesaver-fuzz-XXXXXX"));
    const QString path = folder.path() + QStringLiteral("/saver.002");
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(text) == text.size());
    }
    struct Write {
        QString Section, Key, Value;
    };
    // The fuzzed write between two of the record's own, as a save meets it.
    const Write writes[] = {
        {QStringLiteral("Set"), QStringLiteral("ImageInterval"), QStringLiteral("30")},
        {section, key, value},
        {QStringLiteral("Caption"), QStringLiteral("FontName"), value},
    };
    imagesaver::settings::TSettingsFile file(path);
    imagesaver::platform::TIniDocument expected(text);
    bool anyWritten = false;
    bool allWritten = true;
    file.BeginUpdate();
    for (const Write& write : writes) {
        const bool written = file.WriteText(write.Section, write.Key, write.Value);
        FUZZ_CHECK(written == expected.SetValue(write.Section, write.Key, write.Value));
        if (!written) {
            allWritten = false;
            break;
        }
        anyWritten = true;
    }
    // A refused write ends the update and the update reports it; the writes
    // before it are still saved.
    FUZZ_CHECK(file.EndUpdate() == allWritten);
    QFile saved(path);
    FUZZ_CHECK(saved.open(QIODevice::ReadOnly));
    FUZZ_CHECK(saved.readAll() == (anyWritten ? expected.Bytes() : text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1 << 20))
        return 0;
    FuzzFields input = SplitFuzzInput(data, size, 3, '\x01');
    QString section = QStringLiteral("Settings");
    QString key = QStringLiteral("Interval");
    QString value = QStringLiteral("12");
    if (!input.Fields.empty()) {
        section = imagesaver::platform::DecodeIniText(input.Fields[0].constData(), input.Fields[0].size());
        key = imagesaver::platform::DecodeIniText(input.Fields[1].constData(), input.Fields[1].size());
        value = imagesaver::platform::DecodeIniText(input.Fields[2].constData(), input.Fields[2].size());
    }
    CheckSingleWrite(input.Rest, section, key, value);
    CheckGroupedSave(input.Rest, section, key, value);
    return 0;
}
