#include "account/account_rules.h"

#include <QRegularExpression>

namespace AccountRules {

bool passwordLengthOk(const QString &password) { return password.size() >= 8 && password.size() <= 32; }

bool emailFormOk(const QString &email)
{
    // \A and \z: "$" would also match before a final line break.
    static const QRegularExpression pattern(QStringLiteral("\\A[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}\\z"));
    return pattern.match(email).hasMatch();
}

QString emailKey(const QString &email) { return email.toLower(); }

} // namespace AccountRules
