#include "settings/listed_entry.h"

#include "platform/path_mapping.h"
#include "settings/settings_location.h"

namespace imagesaver::settings {

TListedEntry ResolveListedEntry(const QString& listed)
{
    TListedEntry entry;
    entry.Path = listed;
    if (!ResolveListedPath(entry.Path))
        return entry;
    if (entry.Path.contains(QStringLiteral("://"))) {
        entry.Kind = TListedEntryKind::Address;
        return entry;
    }
    // ResolveListedPath ends every folder it accepts in a separator, also one
    // found without it; whatever else it accepts is an existing file.
    const QChar last = entry.Path.back();
    if (last == QLatin1Char('/') || last == QLatin1Char('\\')) {
        entry.Kind = TListedEntryKind::Folder;
        while (entry.Path.endsWith(QStringLiteral("//")))
            entry.Path.chop(1);
        entry.Exists = IsExistingFolder(entry.Path);
        return entry;
    }
    entry.Kind = TListedEntryKind::File;
    entry.Exists = true;
    return entry;
}

}  // namespace imagesaver::settings
