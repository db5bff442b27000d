/*
 * Turns the text typed for a server entry into either a normalised list or one sentence saying
 * what is wrong. CheckServerList cuts the text at commas, trims each piece and passes it to
 * itemProblem, which returns an empty string for a good item. The host part is judged here by
 * character and length rules, and ParseServerAddress then has to accept the whole item. The first
 * problem ends the check, so later items go unexamined.
 */
#include "options/serverlist.h"

#include "client/protocol.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// Compares against ASCII on purpose: QChar::isDigit would also accept digits of other scripts.
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Four numbers 0..255 between dots.
bool isDottedNumber(const QString& host) {
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        // split keeps empty parts, so "1..2.3" has four parts and is refused here. The
        // three-character limit also keeps toInt far from overflow.
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar c : part)
            if (!isAsciiDigit(c))
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

// A host name as the resolver takes it: labels of letters, digits and inner hyphens.
bool isHostName(const QString& host) {
    if (host.isEmpty() || host.size() > 253)
        return false;
    const QStringList labels = host.split(u'.');
    for (const QString& label : labels) {
        // A trailing dot leaves an empty last label, so "host." is refused.
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label)
            if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'-')
                return false;
    }
    // A name whose last label is all digits would be taken for a malformed number.
    for (const QChar c : labels.back())
        if (!isAsciiDigit(c))
            return true;
    // Reached only when the last label is all digits: "srv.12" fails, while "12.srv" has already
    // returned true at its "s".
    return false;
}

bool allDigitsAndDots(const QString& host) {
    for (const QChar c : host)
        if (!isAsciiDigit(c) && c != u'.')
            return false;
    return true;
}

QString quoted(const QString& item) {
    return QStringLiteral("«%1»").arg(item);
}

// The problem of one item, or nothing.
QString itemProblem(const QString& item) {
    for (const QChar c : item)
        if (c.isSpace())
            return QCoreApplication::translate("ServerList", "%1: пробел внутри адреса")
                .arg(quoted(item));
    // Must come before the cut at the first colon: "::1" would otherwise give an empty host and
    // the message about a missing name.
    if (item.count(u':') > 1)
        return QCoreApplication::translate(
                   "ServerList", "%1: адреса IPv6 не поддерживаются, укажите имя или адрес IPv4")
            .arg(quoted(item));
    const qsizetype colon = item.indexOf(u':');
    const QString host = colon < 0 ? item : item.left(colon);
    if (host.isEmpty())
        return QCoreApplication::translate("ServerList", "%1: нет имени или адреса перед портом")
            .arg(quoted(item));
    if (allDigitsAndDots(host) ? !isDottedNumber(host) : !isHostName(host))
        return QCoreApplication::translate("ServerList", "%1: неверное имя или IP-адрес")
            .arg(quoted(item));
    // The client's own reading of the item is the last word, the port included.
    if (!ParseServerAddress(item))
        return QCoreApplication::translate("ServerList",
                                           "%1: порт должен быть числом от 1 до 65535")
            .arg(quoted(item));
    return {};
}

} // namespace

ServerListCheck CheckServerList(const QString& typed) {
    ServerListCheck check;
    QStringList items;
    for (const QString& raw : typed.split(u',')) {
        const QString item = raw.trimmed();
        if (item.isEmpty()) {
            // Separates a wholly blank box from a stray comma, as in "a,,b" or "a,".
            if (typed.trimmed().isEmpty())
                check.problem =
                    QCoreApplication::translate("ServerList", "Укажите хотя бы один адрес сервера");
            else
                check.problem =
                    QCoreApplication::translate("ServerList", "Пустой адрес между запятыми");
            return check;
        }
        check.problem = itemProblem(item);
        if (!check.ok())
            return check;
        items.append(item);
    }
    check.list = items.join(u',');
    // Measured after trimming, so typed blanks around items do not count. A list that is too long
    // stays in `list`, so callers must ask ok() first.
    if (check.list.size() > kServerListMaxLength)
        check.problem =
            QCoreApplication::translate("ServerList", "Список адресов длиннее %1 знаков")
                .arg(kServerListMaxLength);
    return check;
}
