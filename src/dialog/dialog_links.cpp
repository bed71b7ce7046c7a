#include "dialog/dialog_links.h"

QUrl SafeLinkUrl(const QString& target)
{
    const QString text = target.trimmed();
    if (text.isEmpty())
        return {};
    QString address;
    if (text.startsWith(u"http:", Qt::CaseInsensitive) || text.startsWith(u"https:", Qt::CaseInsensitive)
        || text.startsWith(u"mailto:", Qt::CaseInsensitive))
        address = text;
    else if (text.startsWith(u"www.", Qt::CaseInsensitive))
        address = QStringLiteral("http://") + text;
    else
        return {};

    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        if (url.host().isEmpty())
            return {};
        return url;
    }
    if (scheme == u"mailto" && !url.path().isEmpty())
        return url;
    return {};
}
