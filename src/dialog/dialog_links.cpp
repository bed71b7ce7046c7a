#include "dialog/dialog_links.h"

#include <QUrlQuery>

namespace imagesaver::dialog {

namespace {

// The mail header fields a link may fill in. Mail programs have taken other
// fields of a "mailto:" address, such as "attach", as files to attach to the
// new message: a link from the settings file could attach the user's own
// files to a mail to its author. Every other field is dropped.
bool IsPlainMailField(const QString& key)
{
    for (const char* field : {"to", "cc", "bcc", "subject", "body"})
        if (key.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QUrl WithPlainMailFields(QUrl url)
{
    if (!url.hasQuery())
        return url;
    const QUrlQuery query(url);
    QUrlQuery kept;
    for (const auto& item : query.queryItems(QUrl::FullyEncoded))
        if (IsPlainMailField(QUrl::fromPercentEncoding(item.first.toLatin1())))
            kept.addQueryItem(item.first, item.second);
    if (kept.isEmpty())
        url.setQuery(QString());
    else
        url.setQuery(kept.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

}  // namespace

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
        return WithPlainMailFields(url);
    return {};
}

}  // namespace imagesaver::dialog
