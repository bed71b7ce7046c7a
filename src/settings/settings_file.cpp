/*
 * Reads and writes a saver's INI settings file through TSettingsFile. Reads go through Current. It
 * answers from the cached parsed document while the file's stamp is unchanged and reparses it
 * otherwise. During an update, it answers from the update's pending in-memory text instead. Each
 * write goes through Edit, which reads the whole file as a basis and applies one recorded change.
 * The result is then either kept pending between BeginUpdate and EndUpdate, or handed to Store.
 * Store replaces the file whole; if the file changed since it was read, Store rereads it and
 * replays the recorded edits, up to three times. The strict 32-bit number parser used for numeric
 * values lives here too.
 */
#include "settings/settings_file.h"

#include <QFile>

#include <utility>

#include <cerrno>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

#include "platform/debug_log.h"
#include "platform/file_stamp.h"
#include "platform/whole_file_write.h"

namespace imagesaver::settings {

namespace {

// A saver named like its own settings file (a link "N.002") would read the
// program as its settings and write into it. `program`: the saver's program
// file as it was started (a link to the program, or the program).
bool IsProgramItself(const QString& path, const QString& program)
{
    // The running program's own file is refused first. The two paths are then compared by device
    // and inode, so another name or a link for the same file is caught as well.
    if (platform::IsRunningProgramFile(path))
        return true;
    struct stat file {}, started {};
    // An empty program path, or a stat failure on either path, counts as not the program.
    return !program.isEmpty() && ::stat(QFile::encodeName(path).constData(), &file) == 0
           && ::stat(QFile::encodeName(program).constData(), &started) == 0 && file.st_dev == started.st_dev
           && file.st_ino == started.st_ino;
}

bool IsBlankChar(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Gives the value 0..15 of one hexadecimal digit, and -1 for any other character; for example 'C'
// gives 12.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

}  // namespace

namespace {

// Shared by both public parsers: zeroXIsHex decides whether a leading "0x" marks hexadecimal.
std::optional<std::int32_t> ParseInt32(const QString& input, bool zeroXIsHex)
{
    qsizetype i = 0;
    const qsizetype n = input.size();
    while (i < n && IsBlankChar(input[i]))
        ++i;
    // The skip needs at least one character after "0x". With only "0x" left, it is not taken, and
    // the decimal loop below rejects the x.
    if (zeroXIsHex && n - i > 2 && input[i] == QLatin1Char('0')
        && (input[i + 1] == QLatin1Char('x') || input[i + 1] == QLatin1Char('X')))
        ++i;  // "0x" reads as "$": skip the 0, the x below is the hexadecimal mark
    if (i >= n)
        return std::nullopt;
    // Hexadecimal: "$1F", "x1F", or "0x1F" once its 0 has been skipped; all give 31.
    if (input[i] == QLatin1Char('$') || input[i] == QLatin1Char('x') || input[i] == QLatin1Char('X')) {
        ++i;
        if (i >= n)
            return std::nullopt;
        // The value is accumulated in 64 bits, so the check against 0xFFFFFFFF runs before
        // anything can overflow. Leading zeros do not count against the limit.
        std::uint64_t value = 0;
        for (; i < n; ++i) {
            const int digit = HexDigit(input[i]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        // The 32-bit pattern is read as signed: $FFFFFFFF gives -1 and $80000000 gives
        // -2147483648.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }
    bool negative = false;
    if (input[i] == QLatin1Char('+') || input[i] == QLatin1Char('-')) {
        negative = input[i] == QLatin1Char('-');
        ++i;
    }
    if (i >= n)
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < n; ++i) {
        const char16_t u = input[i].unicode();
        if (u < '0' || u > '9')
            return std::nullopt;
        value = value * 10 + (u - '0');
        // The magnitude may reach 2147483648 so that "-2147483648" parses. The range check after
        // negation then rejects "+2147483648".
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL || value < -2147483648LL)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<std::int32_t> ParseStrictInt32(const QString& text) { return ParseInt32(text, true); }

std::optional<std::int32_t> ParseStrictInt32NoZeroX(const QString& text) { return ParseInt32(text, false); }

// Current is const yet refreshes these fields. It can do so because they live behind the cache_
// pointer.
struct TSettingsFile::Cache {
    platform::TFileStampCache Stamp;
    platform::TIniDocument Document;
};

TSettingsFile::TSettingsFile(QString path, QString programPath)
    : path_(std::move(path)), programPath_(std::move(programPath)), cache_(std::make_unique<Cache>())
{
}

TSettingsFile::~TSettingsFile() = default;

// During an update with pending text, reads see the update's own unwritten changes. Otherwise they
// get the cached document while the stamp is unchanged, or a fresh load.
const platform::TIniDocument* TSettingsFile::Current() const
{
    if (updating_ > 0 && pending_)
        return &*pending_;
    if (!cache_->Stamp.Changed(path_))
        return &cache_->Document;
    const platform::TFileStamp& stamp = cache_->Stamp.Stamp();
    QString error;
    std::optional<platform::TIniDocument> loaded;
    // A file that is the program itself, or that fails to load, leaves an empty document, so every
    // read gives its default. A missing file does the same without a log entry.
    if (stamp.Exists && IsProgramItself(path_, programPath_))
        error = QStringLiteral("%1: it is the program itself").arg(path_);
    else if (stamp.Exists)
        loaded = platform::TIniDocument::Load(path_, &error);
    if (!loaded && stamp.Exists)
        platform::DebugLog("settings", QStringLiteral("cannot read %1").arg(error));
    cache_->Document = loaded ? std::move(*loaded) : platform::TIniDocument();
    return &cache_->Document;
}

QString TSettingsFile::ReadText(const QString& section, const QString& key, const QString& defaultValue) const
{
    return Current()->Value(section, key).value_or(defaultValue);
}

std::int32_t TSettingsFile::ReadNumber(const QString& section, const QString& key, std::int32_t defaultValue) const
{
    // The empty default makes a missing key fail the strict parse and yield defaultValue. A
    // present but malformed value yields the default too.
    const QString text = ReadText(section, key, QString());
    return ParseStrictInt32(text).value_or(defaultValue);
}

bool TSettingsFile::ReadFlag(const QString& section, const QString& key, bool defaultValue) const
{
    // Any nonzero number is true. Text such as "yes" is no number, so it falls back to the
    // default.
    return ReadNumber(section, key, defaultValue ? 1 : 0) != 0;
}

std::optional<QString> TSettingsFile::LastReadValue(const QString& section, const QString& key) const
{
    // Never calls Current, so it neither checks nor rereads the file. After a successful Store, it
    // answers from the document just written.
    return cache_->Document.Value(section, key);
}

void TSettingsFile::ListKeys(const QString& section, QStringList& list) const
{
    list = Current()->Keys(section);
}

bool TSettingsFile::HasKey(const QString& section, const QString& key) const
{
    QStringList keys;
    ListKeys(section, keys);
    // Key names match without regard to case.
    for (const QString& name : std::as_const(keys))
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Checks the write against basis_, the bytes the edits started from. LoadForEdit must therefore
// have set basis_ before this is called.
bool TSettingsFile::Store(platform::TIniDocument document, QString* error)
{
    QString why;
    // Reset on each call, so RefusedByPermissions describes only the latest replacement.
    refusedByPermissions_ = false;
    // Another program may rewrite the file between its read and its
    // replacement; its text is then read again and this save's changes
    // made to it, a few times at most.
    for (int attempt = 0; why.isEmpty(); ++attempt) {
        if (IsProgramItself(path_, programPath_)) {
            why = QStringLiteral("it is the program itself");
            break;
        }
        bool changed = false;
        if (platform::ReplaceFileWhole(path_, document.Bytes(), &why, &refusedByPermissions_, &*basis_, &changed)) {
            cache_->Stamp.Forget();
            cache_->Document = std::move(document);  // what LastReadValue answers from
            return true;
        }
        // Only a failure caused by a change to the file is retried, and only while attempt is
        // below 3. That allows at most four replacements.
        if (!changed || attempt == 3)
            break;
        platform::DebugLog("settings", QStringLiteral("%1 changed while it was saved; its new text gets the changes")
                                           .arg(path_));
        why.clear();
        // Also replaces basis_, so the next attempt is checked against the bytes just read.
        std::optional<platform::TIniDocument> fresh = LoadForEdit(&why);
        if (!fresh)
            break;
        // Every recorded edit is replayed in its original order on the fresh text. The first one
        // that fails stops the replay.
        for (const TEdit& edit : edits_) {
            if (!edit(*fresh, &why))
                break;
        }
        if (!why.isEmpty())
            break;
        document = std::move(*fresh);
    }
    // Reached on every failure: the program itself, a write failure not caused by a change, the
    // retry limit, or a failed reload or replay.
    const QString message = QStringLiteral("Cannot write the settings file %1: %2").arg(path_, why);
    platform::DebugLog("settings", message);
    if (error)
        *error = message;
    return false;
}

std::optional<platform::TIniDocument> TSettingsFile::LoadForEdit(QString* why)
{
    // The new file carries every byte of the old one, so it must be read
    // whole; a file that cannot be read is not replaced.
    basis_ = platform::ReadFileBasis(path_, platform::TIniDocument::kMaxFileSize, why);
    if (!basis_)
        return std::nullopt;
    // A missing file gives an empty document for the edits to start from.
    return basis_->Stamp.Exists ? platform::TIniDocument(basis_->Bytes) : platform::TIniDocument();
}

bool TSettingsFile::Apply(const QString& section, const QString& key, const QString& value, QString* error)
{
    // The lambda captures copies of section, key and value, so Store can replay it after the
    // caller's strings are gone.
    return Edit([section, key, value](platform::TIniDocument& document, QString* why) {
        return document.SetValue(section, key, value, why);
    },
                error);
}

bool TSettingsFile::Edit(const TEdit& change, QString* error)
{
    auto fail = [&](const QString& why) {
        const QString message = QStringLiteral("Cannot write the settings file %1: %2").arg(path_, why);
        platform::DebugLog("settings", message);
        if (error)
            *error = message;
        // Only the first failure of an update is kept; later messages never replace it.
        if (updating_ > 0 && updateFailure_.isEmpty())
            updateFailure_ = message;
        return false;
    };
    // The first failure ends an update: a later write that succeeded would
    // hide it (a missing key in a file reported as written).
    if (updating_ > 0 && !updateFailure_.isEmpty()) {
        if (error)
            *error = updateFailure_;
        return false;
    }
    std::optional<platform::TIniDocument> document;
    QString why;
    // After an update's first write, its pending text is taken over instead of rereading the file,
    // so the writes accumulate in memory.
    if (updating_ > 0 && pending_) {
        document = std::move(pending_);
        pending_.reset();
    } else {
        // A plain write, or an update's first write, drops earlier edits and rereads the file.
        // This also sets the basis_ that Store needs.
        edits_.clear();
        document = LoadForEdit(&why);
        if (!document)
            return fail(why);
    }
    const bool changed = change(*document, &why);
    // Only successful changes are recorded for replay.
    if (changed)
        edits_.push_back(change);
    if (updating_ > 0) {
        pending_ = std::move(document);
        pendingChanged_ = pendingChanged_ || changed;
        // Even a failed change goes back into pending_, so the writes that succeeded before it
        // survive.
        return changed ? true : fail(why);
    }
    if (!changed)
        return fail(why);
    return Store(std::move(*document), error);
}

bool TSettingsFile::WouldAccept(const QString& section, const QString& key, const QString& value, QString* why) const
{
    const platform::TIniDocument* current = Current();
    // A document whose text cannot be written back byte for byte is refused before the change is
    // tried.
    if (!current->Writable()) {
        if (why)
            *why = QStringLiteral("the file's text cannot be written back unchanged");
        return false;
    }
    // The change is tried on a copy built from the current bytes, so nothing is written or cached.
    platform::TIniDocument trial(current->Bytes());
    return trial.SetValue(section, key, value, why);
}

bool TSettingsFile::WriteText(const QString& section, const QString& key, const QString& value, QString* error)
{
    return Apply(section, key, value, error);
}

bool TSettingsFile::WriteNumber(const QString& section, const QString& key, std::int32_t value, QString* error)
{
    return WriteText(section, key, QString::number(value), error);
}

bool TSettingsFile::WriteFlag(const QString& section, const QString& key, bool value, QString* error)
{
    return WriteText(section, key, value ? QStringLiteral("1") : QStringLiteral("0"), error);
}

bool TSettingsFile::RemoveKey(const QString& section, const QString& key, QString* error)
{
    // A missing key succeeds without touching the file. Inside an update, HasKey reads the pending
    // text through Current.
    if (!HasKey(section, key))
        return true;
    return Edit([section, key](platform::TIniDocument& document, QString* why) { return document.RemoveKey(section, key, why); },
                error);
}

void TSettingsFile::BeginUpdate()
{
    // Only the outermost BeginUpdate resets the update's state; a nested call only deepens the
    // count.
    if (updating_++ > 0)
        return;  // part of an update in progress
    pending_.reset();
    pendingChanged_ = false;
    updateFailure_.clear();
    edits_.clear();
}

bool TSettingsFile::EndUpdate(QString* error)
{
    auto failed = [&](const QString& failure) {
        if (error)
            *error = failure;
        return false;
    };
    // An inner EndUpdate lowers the depth and reports whether any write so far failed; it writes
    // nothing.
    if (updating_ > 1) {
        --updating_;
        return updateFailure_.isEmpty() ? true : failed(updateFailure_);
    }
    // The outermost EndUpdate clears the depth first, so the reads and writes of Store below run
    // outside the update.
    updating_ = 0;
    const QString failure = std::exchange(updateFailure_, QString());
    // An update whose every write was refused leaves the file alone: storing
    // the text read would rewrite it, and a file whose text cannot be written
    // back unchanged (UTF-16 with an odd byte or a lone surrogate) would lose
    // bytes that were never asked to change.
    if (!pending_ || !pendingChanged_) {
        pending_.reset();
        return failure.isEmpty() ? true : failed(failure);
    }
    // The pending text is taken out before Store, so a failed Store leaves no stale update behind.
    platform::TIniDocument document = std::move(*pending_);
    pending_.reset();
    // The writes before a failure are stored all the same.
    if (!Store(std::move(document), error))
        return false;
    return failure.isEmpty() ? true : failed(failure);
}

}  // namespace imagesaver::settings
