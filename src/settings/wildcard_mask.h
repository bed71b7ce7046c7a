#pragma once
#include <QString>

namespace imagesaver::settings {

// File-name masks as Windows writes them ("*.jpg", "Sunset~?.002"): "*"
// stands for any run of characters, "?" for any one character, and letters
// match without regard to case.
bool MatchesMask(const QString& name, const QString& mask);

// MatchesMask with a mask already case-folded (QString::toCaseFolded), for
// matching many names against one mask. Never exponential: one back-tracking
// point, and nothing allocated.
bool MatchesFoldedMask(const QString& name, const QString& foldedMask);

}  // namespace imagesaver::settings
