/*
 * Decides by name alone which entries a picture walk skips. Patterns are case-folded once when the
 * object is built, so callers pass names already folded and every test compares folded text with
 * folded text. SkipsFolder adds hidden and housekeeping folders to the pattern test.
 * SplitExcludePatterns and MergedExcludePatterns build the pattern lists from typed text.
 */
#include "settings/folder_exclusion.h"

#include <QSet>

#include "settings/wildcard_mask.h"

namespace imagesaver::settings {

TFolderExclusion::TFolderExclusion(const QStringList& patterns)
{
    // Folded here once so that each Excludes call does no case work; an empty list excludes
    // nothing.
    for (const QString& pattern : patterns)
        foldedPatterns_ << pattern.toCaseFolded();
}

bool TFolderExclusion::Excludes(const QString& foldedName) const
{
    for (const QString& pattern : foldedPatterns_)
        if (MatchesFoldedMask(foldedName, pattern))
            return true;
    return false;
}

bool TFolderExclusion::SkipsFolder(const QString& foldedName) const
{
    // The cheapest test comes first, and any name starting with "." counts as hidden, so
    // ".@__thumb" never reaches the table.
    return foldedName.startsWith(QLatin1Char('.')) || IsHousekeepingFolder(foldedName) || Excludes(foldedName);
}

bool IsHousekeepingFolder(const QString& foldedName)
{
    // Folded names, in a constant table: a walk still running at exit reads
    // nothing that exit destroys. Hidden ones (".@__thumb", ".thumbnails",
    // ".Trash-1000") go with every hidden folder.
    static constexpr const char* kNames[] = {"@eadir", "@recycle", "#recycle", "#snapshot", "@recently-snapshot",
                                             "@sharebin", "@tmp", "@__thumb", "$recycle.bin",
                                             "system volume information", "lost+found"};
    for (const char* name : kNames)
        if (foldedName == QLatin1String(name))
            return true;
    return false;
}

QStringList SplitExcludePatterns(const QString& text)
{
    QStringList patterns;
    QSet<QString> seen;
    for (const QString& part : text.split(QLatin1Char(';'))) {
        const QString pattern = part.trimmed();
        // Repeats are judged on the folded form, but the first spelling is the one kept: "Old;old;
        // OLD" gives only "Old".
        if (!pattern.isEmpty() && !seen.contains(pattern.toCaseFolded())) {
            seen.insert(pattern.toCaseFolded());
            patterns << pattern;
        }
    }
    return patterns;
}

QStringList MergedExcludePatterns(const QStringList& first, const QStringList& more)
{
    // Joining and splitting again keeps the order of `first` and drops from `more` every pattern
    // that equals one already taken, without regard to case.
    return SplitExcludePatterns((first + more).join(QLatin1Char(';')));
}

}  // namespace imagesaver::settings
