/*
 * Matches file names against "*" and "?" masks without regard to case, folding each name character
 * as it is read and comparing it with a mask folded once beforehand. The matcher remembers only
 * the last "*" seen as its single back-tracking point.
 */
#include "settings/wildcard_mask.h"

namespace imagesaver::settings {

namespace {

// Folds one character at a time, so that matching allocates nothing.
QChar FoldChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return QChar(u >= 'A' && u <= 'Z' ? static_cast<char16_t>(u + 32) : u);
    return c.toCaseFolded();
}

}  // namespace

bool MatchesFoldedMask(const QString& name, const QString& foldedMask)
{
    const qsizetype n = name.size(), m = foldedMask.size();
    // starP is the last "*" in the mask; starT is the name position that star currently stops
    // before.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < n) {
        const QChar c = FoldChar(name[t]);
        if (p < m && (foldedMask[p] == QLatin1Char('?') || foldedMask[p] == c)) {
            ++t;
            ++p;
        } else if (p < m && foldedMask[p] == QLatin1Char('*')) {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            // On a mismatch, the last star absorbs one more name character and matching resumes
            // just after it.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of a name.
    while (p < m && foldedMask[p] == QLatin1Char('*'))
        ++p;
    return p == m;
}

bool MatchesMask(const QString& name, const QString& mask)
{
    return MatchesFoldedMask(name, mask.toCaseFolded());
}

}  // namespace imagesaver::settings
