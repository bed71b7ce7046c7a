// What the picture walk leaves out of a folder, and how a folder's options
// hold the user's exclude patterns.
#include <gtest/gtest.h>

#include "settings/folder_exclusion.h"
#include "settings/folder_options.h"

namespace imagesaver::settings {

namespace {

TEST(FolderExclusion, NamesTheWalkLeavesOut)
{
    const TFolderExclusion none;
    const TFolderExclusion user({QStringLiteral("Old Scans"), QStringLiteral("*.TMP"), QStringLiteral("draft?")});
    struct TCase {
        const char* Name;
        bool FolderSkippedByDefault;  // without patterns
        bool FolderSkipped;           // with the user's patterns
        bool Excluded;                // a file of this name, with the user's patterns
    };
    const TCase cases[] = {
        {"@eaDir", true, true, false},            // Synology's thumbnails
        {"#recycle", true, true, false},          // NAS shares' recycle bins
        {"@Recycle", true, true, false},          // QNAP
        {"#snapshot", true, true, false},
        {"$RECYCLE.BIN", true, true, false},      // Windows
        {"System Volume Information", true, true, false},
        {"lost+found", true, true, false},
        {".@__thumb", true, true, false},         // hidden: QNAP's thumbnails
        {".thumbnails", true, true, false},
        {".Trash-1000", true, true, false},
        {"eaDir", false, false, false},           // near misses are the user's
        {"@eaDir2", false, false, false},
        {"recycle", false, false, false},
        {"Holidays", false, false, false},
        {"old scans", false, true, true},         // case ignored
        {"Old Scans 2", false, false, false},     // a name, not a prefix
        {"photo.tmp", false, true, true},
        {"photo.tmp.jpg", false, false, false},
        {"drafts", false, true, true},
        {"draft", false, false, false},
    };
    for (const TCase& c : cases) {
        const QString folded = QString::fromUtf8(c.Name).toCaseFolded();
        EXPECT_EQ(none.SkipsFolder(folded), c.FolderSkippedByDefault) << c.Name;
        EXPECT_EQ(user.SkipsFolder(folded), c.FolderSkipped) << c.Name;
        EXPECT_EQ(user.Excludes(folded), c.Excluded) << c.Name;
        EXPECT_FALSE(none.Excludes(folded)) << c.Name;
    }
}

TEST(FolderExclusion, PatternsAsTyped)
{
    EXPECT_EQ(SplitExcludePatterns(QStringLiteral(" Old scans ;*.tmp;; OLD SCANS; ")),
              (QStringList{"Old scans", "*.tmp"}));
    EXPECT_EQ(SplitExcludePatterns(QStringLiteral(" ; ")), QStringList());
    EXPECT_EQ(MergedExcludePatterns({"a", "B"}, {"b", "c"}), (QStringList{"a", "B", "c"}));
}

// The options of a folder as [Folder Options] holds them: the patterns come
// last and take the rest of the value, blanks and all.
TEST(FolderOptions, ReadAndWrittenWithExcludePatterns)
{
    struct TCase {
        const char* Value;
        TFolderOptions Options;
        const char* Written;
    };
    const TCase cases[] = {
        {"", {}, ""},
        {"all-formats subfolders", {true, true, {}}, "all-formats subfolders"},
        {"SubFolders  bogus", {false, true, {}}, "subfolders"},
        {"subfolders exclude=Old scans; *.tmp", {false, true, {"Old scans", "*.tmp"}}, "subfolders exclude=Old scans;*.tmp"},
        {"exclude=@eaDir subfolders", {false, false, {"@eaDir subfolders"}}, "exclude=@eaDir subfolders"},
        {"all-formats EXCLUDE=a;b", {true, false, {"a", "b"}}, "all-formats exclude=a;b"},
        {"all-formats exclude=", {true, false, {}}, "all-formats"},
        {"all-formats noexclude=a", {true, false, {}}, "all-formats"},
    };
    for (const TCase& c : cases) {
        const TFolderOptions options = ParseFolderOptions(QString::fromUtf8(c.Value));
        EXPECT_EQ(options, c.Options) << c.Value;
        EXPECT_EQ(FormatFolderOptions(options), QString::fromUtf8(c.Written)) << c.Value;
        EXPECT_EQ(ParseFolderOptions(FormatFolderOptions(options)), options) << c.Value;
    }
}

}  // namespace

}  // namespace imagesaver::settings
