#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ini_document.h"
#include "platform/whole_file_write.h"

namespace imagesaver::settings {

// The access layer of a settings file in the INI layout (reading rules in
// platform/ini_document.h). Every read sees the file in its present state: the
// parsed file is kept only while the file's size, times and inode stay the
// same. A missing file reads as empty: every read gives its default.
//
// Writes change only the bytes of the value written (or add one line or one
// section) and replace the file as a whole: a complete new file is written
// beside it and renamed into place, so the file is never half written, also
// when the process is killed. A write fails, with a message naming the file,
// when the file or its folder is not writable, when the disk is full or the
// write fails otherwise (the old file then stays as it was), when the
// existing file cannot be read back whole, when the path is the program
// itself (a link named like the settings file), or when a name or value
// cannot be stored in one line.
class TSettingsFile {
public:
    // `programPath`: the program file of the saver whose settings these are
    // (its link, as started); the file is never read or written as settings
    // when it is that file or the running program.
    explicit TSettingsFile(QString path, QString programPath = QString());
    ~TSettingsFile();

    const QString& FileName() const { return path_; }

    QString ReadText(const QString& section, const QString& key, const QString& defaultValue) const;
    std::int32_t ReadNumber(const QString& section, const QString& key, std::int32_t defaultValue) const;
    bool ReadFlag(const QString& section, const QString& key, bool defaultValue) const;
    // Empties `list`, then adds the section's key names in file order.
    void ListKeys(const QString& section, QStringList& list) const;
    bool HasKey(const QString& section, const QString& key) const;
    // The value as the file held it when it was read last, without looking
    // at the file again (none when it was never read): for a reader that must
    // not wait for a share that stopped answering, such as the show's
    // captions, at the cost of a change made since by another program.
    std::optional<QString> LastReadValue(const QString& section, const QString& key) const;

    // Each returns true on success; on failure false and, when `error` is
    // given, a message that names the file.
    bool WriteText(const QString& section, const QString& key, const QString& value,
                   QString* error = nullptr);
    bool WriteNumber(const QString& section, const QString& key, std::int32_t value,
                     QString* error = nullptr);
    bool WriteFlag(const QString& section, const QString& key, bool value, QString* error = nullptr);
    // Whether WriteText(section, key, value) would be taken, without writing
    // anything; `why` says why not (a line break, text the file's encoding
    // cannot hold exactly, a file that is only read).
    bool WouldAccept(const QString& section, const QString& key, const QString& value, QString* why = nullptr) const;

    // Removes the key's lines from the section; true also when it had none.
    bool RemoveKey(const QString& section, const QString& key, QString* error = nullptr);

    // Groups writes into one replacement of the file: between BeginUpdate and
    // EndUpdate writes change the file's text in memory only, and EndUpdate
    // writes it once. Updates nest: an inner pair (a part of a larger save)
    // only reports whether its writes so far succeeded, and the outermost
    // EndUpdate writes the file. The first write that fails ends the update: every later
    // write of it fails at once with the same error. Writes that succeeded
    // before it are kept and written; when no write succeeded, EndUpdate
    // leaves the file untouched. EndUpdate returns false (and the error) when
    // a write of the update failed or the file cannot be replaced; in the
    // latter case the file stays as it was.
    void BeginUpdate();
    bool EndUpdate(QString* error = nullptr);

    // Whether the last failed replacement of the file failed because the
    // place may not be written (read-only media, a protected file or
    // folder), rather than during the write (a full disk, an I/O error).
    bool RefusedByPermissions() const { return refusedByPermissions_; }

private:
    // One change to the file's text, kept so that it can be made again to a
    // text another program wrote meanwhile.
    using TEdit = std::function<bool(platform::TIniDocument&, QString*)>;
    const platform::TIniDocument* Current() const;
    bool Apply(const QString& section, const QString& key, const QString& value, QString* error);
    bool Edit(const TEdit& change, QString* error);
    std::optional<platform::TIniDocument> LoadForEdit(QString* why);
    bool Store(platform::TIniDocument document, QString* error);

    QString path_;
    QString programPath_;
    struct Cache;
    std::unique_ptr<Cache> cache_;
    std::optional<platform::TIniDocument> pending_;  // the text of an update in progress
    bool pendingChanged_ = false;  // some write of the update succeeded
    int updating_ = 0;        // depth of nested updates
    QString updateFailure_;  // the first failed write of the update in progress
    std::vector<TEdit> edits_;  // the changes of the write or update in progress
    std::optional<platform::TFileBasis> basis_;  // the file as its text was read for them
    bool refusedByPermissions_ = false;
};

// Strict number rule of the settings file and of window ids on the command
// line: optional leading blanks, then an optional "+" or "-" and decimal
// digits (signed 32-bit range), or "$", "x" or "X" and hexadecimal digits (a
// 32-bit pattern, so $FFFFFFFF is -1). Anything else, also a character left
// over, is invalid. "0x" with at least one more character counts as "$".
std::optional<std::int32_t> ParseStrictInt32(const QString& text);
// The same rule without the "0x" form ("$", "x" and "X" still mark
// hexadecimal): how a key of section "Transitions" names a style, so "0x1E"
// is no number there.
std::optional<std::int32_t> ParseStrictInt32NoZeroX(const QString& text);

}  // namespace imagesaver::settings
