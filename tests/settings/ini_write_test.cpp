// Writing rules: only the value written changes, new keys and sections go
// where a reader expects them, the file is replaced whole or not at all.
#include <QDirIterator>

#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <utime.h>

#include "settings/settings_file.h"
#include "../support/unprivileged.h"
#include "temp_tree.h"

namespace imagesaver::settings {

namespace {

// Section that most tests read and write; section names are matched without regard to case, as the
// "set" case below shows.
const QString S = QStringLiteral("Set");

// Lists hidden entries too, so a dot-named temporary file left beside the settings file shows up
// in a comparison; "." and ".." are left out.
QStringList FolderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

// Only the value bytes change. "ImageInterval = 3  \n" becomes "ImageInterval =12\n": the name and
// everything up to '=' stay, the blanks and the old value go, and the LF stays. The quotes around
// "quoted" go with the value, and the second [Set] keeps its 99.
TEST(IniWriting, ChangesOnlyTheBytesOfTheValue)
{
    TTempTree tree;
    // One file mixes CRLF, LF and a lone CR, so each line must keep its own line end.
    const QByteArray before = "; made by hand\r\n[Set]\r\nImageInterval = 3  \nName=\"quoted\"\r[Caption]\r\nX=1\r\n"
                              "[Set]\r\nImageInterval=99\r\n";
    const QString path = tree.Write(QStringLiteral("a.002"), before);
    TSettingsFile file(path);
    // The key is asked for in lower case yet updates "ImageInterval", so key lookup ignores case.
    ASSERT_TRUE(file.WriteNumber(S, QStringLiteral("imageinterval"), 12));
    ASSERT_TRUE(file.WriteText(S, QStringLiteral("Name"), QStringLiteral("plain")));
    EXPECT_EQ(TTempTree::Read(path), "; made by hand\r\n[Set]\r\nImageInterval =12\nName=plain\r[Caption]\r\nX=1\r\n"
                                     "[Set]\r\nImageInterval=99\r\n");
    // 12, not the 99 of the later duplicate [Set]: the first section of a name is the one read and
    // written.
    EXPECT_EQ(file.ReadNumber(S, QStringLiteral("ImageInterval"), 0), 12);
}

// Each case writes k=v into Section and compares the whole file. The new line takes the line end
// the file already uses, or CRLF where the file has none to copy.
TEST(IniWriting, NewKeysAndSections)
{
    struct Case {
        const char* Name;
        QByteArray Before;
        const char* Section;
        QByteArray After;
    };
    // In "into the first of two sections", the second [Set] already holds k=old, yet k=v is added
    // to the first one. The two sections are found through "set", which differs from "[Set]" only
    // in case.
    const Case cases[] = {
        {"after the section's last line, before blank lines", "[Set]\r\na=1\r\n\r\n[B]\r\nb=2\r\n", "Set",
         "[Set]\r\na=1\r\nk=v\r\n\r\n[B]\r\nb=2\r\n"},
        {"last section without a final line end", "[B]\nb=2\n[Set]\na=1", "Set", "[B]\nb=2\n[Set]\na=1\nk=v\n"},
        {"empty section", "[Set]\r\n[B]\r\n", "Set", "[Set]\r\nk=v\r\n[B]\r\n"},
        {"header alone at the end", "[Set]", "Set", "[Set]\r\nk=v\r\n"},
        {"missing section, LF file", "[B]\nb=2", "Set", "[B]\nb=2\n[Set]\nk=v\n"},
        {"missing section, CR file", "[B]\rb=2\r", "Set", "[B]\rb=2\r[Set]\rk=v\r"},
        {"into the first of two sections", "[Set]\r\na=1\r\n[Set]\r\nk=old\r\n", "set",
         "[Set]\r\na=1\r\nk=v\r\n[Set]\r\nk=old\r\n"},
        {"empty file", "", "Set", "[Set]\r\nk=v\r\n"},
    };
    TTempTree tree;
    for (const Case& c : cases) {
        // The same name is rewritten for every case, so each write starts from that case's own
        // Before bytes.
        const QString path = tree.Write(QStringLiteral("new.ini"), c.Before);
        ASSERT_TRUE(TSettingsFile(path).WriteText(QString::fromLatin1(c.Section), QStringLiteral("k"), QStringLiteral("v")))
            << c.Name;
        EXPECT_EQ(TTempTree::Read(path), c.After) << c.Name;
    }
    // A missing file is created.
    const QString created = tree.Path(QStringLiteral("created.ini"));
    // A flag is written as its number: true becomes "1", in a new [Set] with CRLF line ends.
    ASSERT_TRUE(TSettingsFile(created).WriteFlag(S, QStringLiteral("On"), true));
    EXPECT_EQ(TTempTree::Read(created), "[Set]\r\nOn=1\r\n");
}

// Removal takes " k =1" (blanks around the name) and "K=3" (other case, with its LF). It keeps
// ";k=2", which is a comment. Only the first section named Set is touched, so [Other] and [set]
// keep their k.
TEST(IniWriting, RemovesEveryLineOfAKeyInItsSection)
{
    TTempTree tree;
    const QString path = tree.Write(QStringLiteral("a.002"),
                                    "[Set]\r\n k =1\r\n;k=2\r\nK=3\nj=4\r\n[Other]\r\nk=5\r\n[set]\r\nk=6\r\n");
    TSettingsFile file(path);
    ASSERT_TRUE(file.RemoveKey(S, QStringLiteral("k")));
    // Removing a key that is not there still reports success and leaves the bytes as they were.
    ASSERT_TRUE(file.RemoveKey(S, QStringLiteral("absent")));
    EXPECT_EQ(TTempTree::Read(path), "[Set]\r\n;k=2\r\nj=4\r\n[Other]\r\nk=5\r\n[set]\r\nk=6\r\n");
    // False although the later [set] still holds k=6, since only the first matching section
    // counts.
    EXPECT_FALSE(file.HasKey(S, QStringLiteral("k")));

    // Nothing to remove from a missing file: none is created.
    TSettingsFile missing(tree.Path(QStringLiteral("none.002")));
    // Success means nothing is left to remove, even when the file does not exist.
    EXPECT_TRUE(missing.RemoveKey(S, QStringLiteral("k")));
    EXPECT_FALSE(QFile::exists(tree.Path(QStringLiteral("none.002"))));
}

TEST(IniWriting, KeepsTheEncodingOfEachValue)
{
    TTempTree tree;
    // A Windows-1252 file stays Windows-1252; a UTF-8 value stays UTF-8.
    const QString path = tree.Write(QStringLiteral("e.ini"), "[S]\nw=M\xfcnchen\nu=\xc3\xa9t\xc3\xa9\n");
    TSettingsFile file(path);
    // "w" held Windows-1252 bytes, so Zürich is written as Z\xfcrich.
    ASSERT_TRUE(file.WriteText(QStringLiteral("S"), QStringLiteral("w"), QStringLiteral("Zürich")));
    // "u" held UTF-8, so Genève is written as the two bytes C3 A8 for è.
    ASSERT_TRUE(file.WriteText(QStringLiteral("S"), QStringLiteral("u"), QStringLiteral("Genève")));
    ASSERT_TRUE(file.WriteText(QStringLiteral("S"), QStringLiteral("n"), QStringLiteral("Bär")));
    EXPECT_EQ(TTempTree::Read(path), "[S]\nw=Z\xfcrich\nu=Gen\xc3\xa8ve\nn=B\xe4r\n");
    EXPECT_EQ(file.ReadText(QStringLiteral("S"), QStringLiteral("n"), QString()), QStringLiteral("Bär"));
    // Text whose Windows-1252 bytes form UTF-8 ("Ü–" is DC 96, U+0716) would
    // read back as another name: refused, as key, value or section, and the
    // file stays as it was.
    const QByteArray before = TTempTree::Read(path);
    const QString changing = QStringLiteral("/p/T\u00dc\u2013Sommer/");
    QString error;
    // A refused write returns false and puts the offending text in the error.
    EXPECT_FALSE(file.WriteText(QStringLiteral("S"), QStringLiteral("w"), changing, &error));
    EXPECT_TRUE(error.contains(changing)) << error.toStdString();
    EXPECT_FALSE(file.WriteFlag(QStringLiteral("S"), changing, true));
    EXPECT_FALSE(file.WriteFlag(changing, QStringLiteral("k"), true));
    EXPECT_EQ(TTempTree::Read(path), before);
    // A value that starts with U+FEFF keeps it (a decoder would take it for a
    // byte order mark).
    const QString marked = QChar(0xFEFF) + QStringLiteral("x");
    // The leading U+FEFF must survive both the write and the read back, not be dropped as a byte
    // order mark.
    ASSERT_TRUE(file.WriteText(QStringLiteral("S"), QStringLiteral("b"), marked));
    EXPECT_EQ(file.ReadText(QStringLiteral("S"), QStringLiteral("b"), QString()), marked);

    // UTF-16 files of either byte order are read, and written back in it.
    const auto utf16 = [](const QString& text, bool bigEndian) {
        // Builds UTF-16 bytes: the byte order mark, then each code unit's two bytes in the chosen
        // order. For example é (U+00E9) becomes E9 00 in little-endian and 00 E9 in big-endian.
        QByteArray bytes = bigEndian ? QByteArray("\xfe\xff") : QByteArray("\xff\xfe");
        for (const QChar c : text) {
            const char low = static_cast<char>(c.unicode() & 0xFF), high = static_cast<char>(c.unicode() >> 8);
            bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
        }
        return bytes;
    };
    // For each byte order, an existing value is replaced and a new section [T] is added. The whole
    // file must come back in the same encoding and with the file's CRLF line ends.
    for (const bool bigEndian : {false, true}) {
        const QString wide = tree.Write(QStringLiteral("w.ini"), utf16(QStringLiteral("[S]\r\nk=v\u00e9\r\n"), bigEndian));
        TSettingsFile file(wide);
        EXPECT_EQ(file.ReadText(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("v\u00e9"));
        ASSERT_TRUE(file.WriteText(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("x\u20ac")));
        ASSERT_TRUE(file.WriteText(QStringLiteral("T"), QStringLiteral("n"), QStringLiteral("1")));
        EXPECT_EQ(TTempTree::Read(wide), utf16(QStringLiteral("[S]\r\nk=x\u20ac\r\n[T]\r\nn=1\r\n"), bigEndian))
            << (bigEndian ? "UTF-16BE" : "UTF-16LE");
    }
}

// Each refused write carries text that would change the file's structure: a value with line breaks
// and a new header, a key holding '=', a section name holding ']', a key starting with ';', and an
// empty key. The file stays as it was.
TEST(IniWriting, RefusesTextThatWouldBreakTheLayout)
{
    TTempTree tree;
    const QByteArray before = "[Set]\r\na=1\r\n";
    const QString path = tree.Write(QStringLiteral("r.ini"), before);
    TSettingsFile file(path);
    QString error;
    EXPECT_FALSE(file.WriteText(S, QStringLiteral("a"), QStringLiteral("1\r\n[Set]\r\nInjected=1"), &error));
    // Here the error names the file's path.
    EXPECT_TRUE(error.contains(path));
    EXPECT_FALSE(file.WriteText(S, QStringLiteral("k=x"), QStringLiteral("1")));
    EXPECT_FALSE(file.WriteText(QStringLiteral("A]B"), QStringLiteral("k"), QStringLiteral("1")));
    EXPECT_FALSE(file.WriteText(S, QStringLiteral(";k"), QStringLiteral("1")));
    EXPECT_FALSE(file.WriteText(S, QString(), QStringLiteral("1")));
    EXPECT_EQ(TTempTree::Read(path), before);
}

TEST(IniWriting, FailsWhereNoFileCanBe)
{
    TTempTree tree;
    tree.Write(QStringLiteral("plain"), "x");
    QString error;
    // Writing fails because the parent "folder" is a plain file; the error must name the path.
    const QString path = tree.Path(QStringLiteral("plain/s.002"));  // its "folder" is a file
    EXPECT_FALSE(TSettingsFile(path).WriteText(S, QStringLiteral("a"), QStringLiteral("1"), &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    // A folder at the file's path makes the write fail, and the folder stays a folder.
    const QString folder = tree.Folder(QStringLiteral("folder.002"));  // a folder where the file should be
    EXPECT_FALSE(TSettingsFile(folder).WriteText(S, QStringLiteral("a"), QStringLiteral("1")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(IniWriting, FailsWithoutTouchingAProtectedFile)
{
    TTempTree tree;
    const QByteArray before = "[Set]\r\na=1\r\n";
    const QString path = tree.Write(QStringLiteral("ro/r.002"), before);
    RunUnprivileged(tree.Path(), [&] {
        ::chmod(QFile::encodeName(path).constData(), 0444);
        TSettingsFile file(path);
        QString error;
        // With the file at mode 0444 the write fails, and the file's bytes are unchanged.
        EXPECT_FALSE(file.WriteText(S, QStringLiteral("a"), QStringLiteral("2"), &error));
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_EQ(TTempTree::Read(path), before);

        // A writable file in a folder that is not: nothing changes either.
        ::chmod(QFile::encodeName(path).constData(), 0644);
        ::chmod(QFile::encodeName(tree.Path(QStringLiteral("ro"))).constData(), 0555);
        // The file is writable but its folder at 0555 is not, so no new file can be made beside
        // it. The write fails, and no temporary file is left in the folder.
        EXPECT_FALSE(file.WriteText(S, QStringLiteral("a"), QStringLiteral("2"), &error));
        EXPECT_EQ(TTempTree::Read(path), before);
        EXPECT_EQ(FolderEntries(tree.Path(QStringLiteral("ro"))), QStringList{QStringLiteral("r.002")});
        ::chmod(QFile::encodeName(tree.Path(QStringLiteral("ro"))).constData(), 0755);
    });
}

// The new contents are written to another file that is renamed over the old one. That is why the
// inode number differs afterwards, and why only a.002 remains in the folder.
TEST(IniWriting, ReplacesTheFileWholeAndLeavesNothingBeside)
{
    TTempTree tree;
    const QString path = tree.Write(QStringLiteral("f/a.002"), "[Set]\r\na=1\r\n");
    struct stat before {};
    ::stat(QFile::encodeName(path).constData(), &before);
    TSettingsFile file(path);
    ASSERT_TRUE(file.WriteText(S, QStringLiteral("a"), QStringLiteral("2")));
    struct stat after {};
    ::stat(QFile::encodeName(path).constData(), &after);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed into place
    EXPECT_EQ(FolderEntries(tree.Path(QStringLiteral("f"))), QStringList{QStringLiteral("a.002")});
}

TEST(IniWriting, UpdateWritesOnceAndKeepsWritesBeforeAFailure)
{
    TTempTree tree;
    const QString path = tree.Write(QStringLiteral("u.ini"), "[Set]\r\na=1\r\n");
    TSettingsFile file(path);
    // Between BeginUpdate and EndUpdate, writes are kept in memory: reads see them, and the file
    // is written only when the update ends.
    file.BeginUpdate();
    ASSERT_TRUE(file.WriteText(S, QStringLiteral("a"), QStringLiteral("2")));
    EXPECT_EQ(file.ReadText(S, QStringLiteral("a"), QString()), QStringLiteral("2"));  // reads see the update
    EXPECT_EQ(TTempTree::Read(path), "[Set]\r\na=1\r\n");                               // the file not yet
    ASSERT_TRUE(file.WriteText(S, QStringLiteral("b"), QStringLiteral("3")));
    // This write is refused for its line break, which makes the rest of the update fail.
    EXPECT_FALSE(file.WriteText(S, QStringLiteral("c"), QStringLiteral("bad\nvalue")));
    // The failure ends the update: a later write that would succeed does
    // not, and the update as a whole reports the failure.
    QString error;
    EXPECT_FALSE(file.WriteText(S, QStringLiteral("d"), QStringLiteral("4")));
    EXPECT_FALSE(file.EndUpdate(&error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    // Only a=2 and b=3, written before the failure, reach the file; neither c nor d is in it.
    EXPECT_EQ(TTempTree::Read(path), "[Set]\r\na=2\r\nb=3\r\n");

    // The next update starts afresh.
    file.BeginUpdate();
    EXPECT_TRUE(file.WriteText(S, QStringLiteral("d"), QStringLiteral("4")));
    EXPECT_TRUE(file.EndUpdate());
    EXPECT_EQ(TTempTree::Read(path), "[Set]\r\na=2\r\nb=3\r\nd=4\r\n");
}

// A save that is part of a larger one (the dialog's pictures and settings)
// writes nothing until the larger one ends, and then writes once.
TEST(IniWriting, NestedUpdatesWriteOnce)
{
    TTempTree tree;
    const QString path = tree.Write(QStringLiteral("n.ini"), "[Set]\r\na=1\r\n");
    TSettingsFile file(path);
    file.BeginUpdate();
    file.BeginUpdate();
    ASSERT_TRUE(file.WriteText(QStringLiteral("Pictures"), QStringLiteral("/p/"), QStringLiteral("1")));
    // The inner EndUpdate reports success but writes nothing, since the outer update is still
    // open.
    EXPECT_TRUE(file.EndUpdate());
    EXPECT_EQ(TTempTree::Read(path), "[Set]\r\na=1\r\n");
    file.BeginUpdate();
    ASSERT_TRUE(file.WriteText(S, QStringLiteral("a"), QStringLiteral("2")));
    EXPECT_TRUE(file.EndUpdate());
    EXPECT_EQ(TTempTree::Read(path), "[Set]\r\na=1\r\n");
    // Only the outermost EndUpdate writes, once, with both changes; the new [Pictures] section
    // goes at the end with CRLF.
    EXPECT_TRUE(file.EndUpdate());
    EXPECT_EQ(TTempTree::Read(path), "[Set]\r\na=2\r\n[Pictures]\r\n/p/=1\r\n");
}

// Another program's change between the read and the replacement is kept:
// the save's own changes are made again to the text it wrote.
TEST(IniWriting, KeepsWhatAnotherProgramWroteMeanwhile)
{
    TTempTree tree;
    const QString path = tree.Write(QStringLiteral("m.ini"), "[Set]\r\na=1\r\n");
    TSettingsFile file(path);
    file.BeginUpdate();
    ASSERT_TRUE(file.WriteText(S, QStringLiteral("a"), QStringLiteral("2")));
    ASSERT_TRUE(file.WriteText(S, QStringLiteral("b"), QStringLiteral("3")));
    // Same size, rewritten in place: only the bytes tell.
    {
        QFile other(path);
        ASSERT_TRUE(other.open(QIODevice::ReadWrite));
        // The other program's 12 bytes replace 12 bytes, changing only a=1 to a=7.
        other.write("[Set]\r\na=7\r\n");
    }
    ASSERT_TRUE(file.EndUpdate());
    // The save's own a=2 is made again over the other program's a=7, and b=3 is added.
    EXPECT_EQ(TTempTree::Read(path), "[Set]\r\na=2\r\nb=3\r\n");
    tree.Write(QStringLiteral("m.ini"), "[Other]\r\nx=9\r\n[Set]\r\na=5\r\n");
    file.BeginUpdate();
    ASSERT_TRUE(file.WriteText(S, QStringLiteral("b"), QStringLiteral("4")));
    tree.Write(QStringLiteral("m.ini"), "[Other]\r\nx=10\r\n[Set]\r\na=5\r\n");  // a new file, renamed in
    ASSERT_TRUE(file.EndUpdate());
    // The other program's x=10, written after BeginUpdate, is kept, and b=4 is added to its text.
    EXPECT_EQ(TTempTree::Read(path), "[Other]\r\nx=10\r\n[Set]\r\na=5\r\nb=4\r\n");
}

// The access list (ACL) and other extended attributes of the file outlive its
// replacement, as they do an editor's save.
TEST(IniWriting, KeepsTheAccessListAndExtendedAttributes)
{
    TTempTree tree;
    const QString path = tree.Write(QStringLiteral("x.ini"), "[Set]\r\na=1\r\n");
    const QByteArray native = QFile::encodeName(path);
    const QByteArray comment = "holiday saver";
    // The test is skipped when the file system refuses extended attributes.
    if (::setxattr(native.constData(), "user.xdg.comment", comment.constData(), comment.size(), 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    // user::rw- user:65534:r-- group::r-- mask::r-- other::---, as the kernel
    // stores an access list.
    struct TAclEntry {
        uint16_t Tag, Permissions;
        uint32_t Id;
    };
    struct {
        uint32_t Version = 2;
        TAclEntry Entries[5] = {{0x01, 6, ~0u}, {0x02, 4, 65534}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
    } acl;
    // The access list is optional: the test goes on without it when the file system does not
    // support it.
    const bool aclSet = ::setxattr(native.constData(), "system.posix_acl_access", &acl, sizeof acl, 0) == 0;
    ASSERT_TRUE(aclSet || errno == EOPNOTSUPP) << std::strerror(errno);
    ::chmod(native.constData(), aclSet ? 0640 : 0600);  // a chmod changes the list's mask and owner entries too

    // Reads up to 256 bytes of an attribute. A missing attribute gives an empty array, so a lost
    // attribute fails the comparison instead of erroring.
    auto attribute = [&](const char* name) {
        QByteArray value(256, '\0');
        const ssize_t length = ::getxattr(native.constData(), name, value.data(), value.size());
        return length < 0 ? QByteArray() : value.left(length);
    };
    const QByteArray aclBefore = attribute("system.posix_acl_access");
    ASSERT_TRUE(TSettingsFile(path).WriteText(S, QStringLiteral("a"), QStringLiteral("2")));
    EXPECT_EQ(TTempTree::Read(path), "[Set]\r\na=2\r\n");
    EXPECT_EQ(attribute("user.xdg.comment"), comment);
    // The list is compared as read after the chmod, so the replacement file must carry the same
    // entries.
    EXPECT_EQ(attribute("system.posix_acl_access"), aclBefore);
    if (aclSet) {
        EXPECT_FALSE(aclBefore.isEmpty());
    }
}

// A save killed between making its temporary file and renaming it leaves
// ".NAME.new-*" behind; later saves remove such files once no save can still
// be writing them, and nothing else.
TEST(IniWriting, RemovesStaleTemporaryFilesOfItsOwnNaming)
{
    TTempTree tree;
    const QString path = tree.Write(QStringLiteral("t/s.002"), "[Set]\r\na=1\r\n");
    // Every name except ".s.002.new-fresh1" is backdated by an hour below. The other names differ
    // from ".s.002.new-3k9zq1" in their suffix (upper case, or empty), in the file name, or in the
    // leading dot.
    const QStringList names{".s.002.new-3k9zq1", ".s.002.new-fresh1", ".s.002.new-ABC", ".s.002.new-", ".other.new-3k9zq1",
                            "s.002.new-3k9zq1"};
    for (const QString& name : names) {
        const QString file = tree.Write(QStringLiteral("t/") + name, "x");
        if (name == QLatin1String(".s.002.new-fresh1"))
            continue;
        const utimbuf old{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
        ::utime(QFile::encodeName(file).constData(), &old);
    }
    ASSERT_TRUE(TSettingsFile(path).WriteText(S, QStringLiteral("a"), QStringLiteral("2")));
    // Of all the names, only the first, old and of the save's own pattern, is expected to be gone;
    // the settings file itself remains.
    QStringList expected = names.mid(1);
    expected << QStringLiteral("s.002");
    expected.sort();
    QStringList left = FolderEntries(tree.Path(QStringLiteral("t")));
    left.sort();
    EXPECT_EQ(left, expected);
}

TEST(IniWriting, ReadsSeeChangesMadeByOthers)
{
    TTempTree tree;
    const QString path = tree.Write(QStringLiteral("c.ini"), "[captions]\r\na.jpg=one\r\n");
    // A const file object still sees each new state on disk, so reads do not keep a copy from the
    // first read.
    const TSettingsFile file(path);
    EXPECT_EQ(file.ReadText(QStringLiteral("captions"), QStringLiteral("a.jpg"), QString()), QStringLiteral("one"));
    tree.Write(QStringLiteral("c.ini"), "[captions]\r\na.jpg=two\r\n");
    EXPECT_EQ(file.ReadText(QStringLiteral("captions"), QStringLiteral("a.jpg"), QString()), QStringLiteral("two"));
    QFile::remove(path);
    // After the file is removed, the default is returned.
    EXPECT_EQ(file.ReadText(QStringLiteral("captions"), QStringLiteral("a.jpg"), QStringLiteral("gone")),
              QStringLiteral("gone"));
}

TEST(IniWriting, KeepsPermissionsAndLinks)
{
    TTempTree tree;
    const QString target = tree.Write(QStringLiteral("real/s.002"), "[Set]\r\na=1\r\n");
    ::chmod(QFile::encodeName(target).constData(), 0640);
    const QString link = tree.Path(QStringLiteral("s.002"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    // The write goes through a symbolic link. The link stays a link, and the target gets the new
    // contents while keeping its 0640 mode.
    ASSERT_TRUE(TSettingsFile(link).WriteText(S, QStringLiteral("a"), QStringLiteral("2")));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(TTempTree::Read(target), "[Set]\r\na=2\r\n");
    struct stat info {};
    ::stat(QFile::encodeName(target).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

}  // namespace imagesaver::settings
