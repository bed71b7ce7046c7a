#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace imagesaver::platform {

// Where the sections and keys of INI text lie (the rules are those of
// platform/ini_document.h). Sections are found when the index is made, the
// keys of a section when they are first asked for. Names are kept folded
// (FoldIniName). The index holds positions only: it is made afresh whenever
// the text changes, and every call gets the text it was made from.
class TIniIndex {
public:
    struct TSection {
        qsizetype BodyStart;  // first line after the header
        qsizetype End;        // start of the next header line, or the text's end
    };
    struct TKeyLine {
        qsizetype LineStart;
        qsizetype Equals;  // position of the first "="
        qsizetype LineEnd;
    };
    struct TKeys {
        QHash<QString, TKeyLine> ByName;  // folded name -> first line
        QStringList Order;                // names as written, in file order
    };

    explicit TIniIndex(const QByteArray& text);

    // The first section of that name; null when there is none.
    const TSection* Section(const QByteArray& text, const QString& folded);
    // The keys of that section; null when there is no such section.
    const TKeys* KeysOf(const QByteArray& text, const QString& folded);
    // The text's first line break, used for lines that are added ("\r\n"
    // in a text without one).
    const QByteArray& LineBreak() const { return lineBreak_; }

private:
    void FindBeyondIndex(const QByteArray& text, const QString& folded);

    QHash<QString, TSection> sections_;   // folded name -> first occurrence
    bool sectionsTruncated_ = false;      // more names than the index holds
    QHash<QString, bool> searched_;       // names looked up beyond the index
    QHash<QString, TKeys> keysBySection_;  // built on first use
    QByteArray lineBreak_ = QByteArrayLiteral("\r\n");
};

// Section and key names compare without regard to letter case.
QString FoldIniName(const QString& name);

}  // namespace imagesaver::platform
