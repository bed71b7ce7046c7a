// The executable's path as the settings lookup sees it.
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/executable_path.h"
#include "temp_tree.h"

namespace imagesaver::platform {

TEST(ExecutablePath, AbsoluteRelativeAndFromPath)
{
    TTempTree tree;
    const QString bin = tree.Folder(QStringLiteral("bin"));
    const QString other = tree.Folder(QStringLiteral("other"));
    tree.Write(QStringLiteral("bin/Sunset"), "#!/bin/sh\n");
    ::chmod(QFile::encodeName(bin + QStringLiteral("Sunset")).constData(), 0755);
    tree.Write(QStringLiteral("other/Sunset"), "not executable");
    // A link keeps its own name and folder.
    ::symlink(QFile::encodeName(bin + QStringLiteral("Sunset")).constData(),
              QFile::encodeName(other + QStringLiteral("Beaches")).constData());

    const QString cwd = tree.Path(QStringLiteral("other"));
    const QString path = other + QStringLiteral(":") + bin;
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/opt/x/./saver"), QStringLiteral("/opt/x/saver")},
        {QStringLiteral("/opt//x/../saver"), QStringLiteral("/opt/x/../saver")},
        {QStringLiteral("./Beaches"), other + QStringLiteral("Beaches")},
        {QStringLiteral("../bin/Sunset"), tree.Path(QStringLiteral("other/../bin/Sunset"))},
        {QStringLiteral("Sunset"), bin + QStringLiteral("Sunset")},      // the non-executable one is passed over
        {QStringLiteral("Beaches"), other + QStringLiteral("Beaches")},  // the link, not its target
        {QStringLiteral("Nowhere"), other + QStringLiteral("Nowhere")},
        {QString(), QString()},
    };
    for (const auto& [argv0, expected] : cases)
        EXPECT_EQ(ResolveExecutablePath(argv0, cwd, path), expected) << argv0.toStdString();
    // An empty PATH entry is the current folder.
    EXPECT_EQ(ResolveExecutablePath(QStringLiteral("Beaches"), cwd, QStringLiteral(":/nonexistent")),
              other + QStringLiteral("Beaches"));

    EXPECT_EQ(ExecutablePath(bin + QStringLiteral("Sunset")), bin + QStringLiteral("Sunset"));
}

}  // namespace imagesaver::platform
