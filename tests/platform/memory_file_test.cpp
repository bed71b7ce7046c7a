// Files in memory that libraries open by name: both kinds read back whole by
// their name, cannot be changed once finished, and leave nothing behind.
#include "platform/memory_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <thread>

#include <gtest/gtest.h>

namespace {

using imagesaver::platform::TMemoryFile;

TEST(MemoryFile, ReadsBackWholeByItsNameAndLeavesNothingBehind)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // memfd_create refuses a name longer than 249 bytes: such a label gets
    // the private temporary file.
    for (const QString& label : {QStringLiteral("imagesaver-track"), QString(250, QLatin1Char('x'))}) {
        const bool inMemory = label.size() < 250;
        SCOPED_TRACE(inMemory ? "memfd" : "temporary file");
        std::unique_ptr<TMemoryFile> file = TMemoryFile::Create(label);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->InMemory(), inMemory);
        const QByteArray piece(300 * 1024, 'a');
        ASSERT_TRUE(file->Append(piece.constData(), piece.size()));
        ASSERT_TRUE(file->Append("end", 3));
        ASSERT_TRUE(file->Finish());
        EXPECT_EQ(file->Size(), piece.size() + 3);
        const QString path = file->Path();

        // Read by its name on another thread, as a media library's own
        // thread reads it.
        QByteArray read;
        std::thread([&] {
            QFile reader(path);
            if (reader.open(QIODevice::ReadOnly))
                read = reader.readAll();
        }).join();
        EXPECT_EQ(read, piece + "end");

        if (inMemory) {
            QFile writer(path);
            EXPECT_FALSE(writer.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)
                         && writer.write("more") != -1);
        } else {
            EXPECT_EQ(QFileInfo(path).path(), runtime.path());
            EXPECT_EQ(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        }
        file.reset();
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    EXPECT_TRUE(QDir(runtime.path()).isEmpty());
    qunsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
