#pragma once
// A private temporary folder with small helpers to lay out files, and an
// environment in which the per-user store and the Wine prefix are the
// folder's own.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

class TTempTree {
public:
    TTempTree()
    {
        EXPECT_TRUE(dir_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("config")));
        qputenv("WINEPREFIX", QFile::encodeName(Path("no-wine")));
    }
    QString Path(const QString& relative = QString()) const
    {
        return relative.isEmpty() ? dir_.path() : dir_.path() + QLatin1Char('/') + relative;
    }
    QString Write(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = Path(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
        return path;
    }
    QString Folder(const QString& relative) const
    {
        const QString path = Path(relative);
        QDir().mkpath(path);
        return path + QLatin1Char('/');
    }
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The per-user store's text.
    void Store(const QByteArray& text) const { Write(QStringLiteral("config/imagesaver/registry.ini"), text); }

private:
    QTemporaryDir dir_;
};
