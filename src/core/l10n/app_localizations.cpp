#include "l10n/app_localizations.h"

#include <algorithm>

#include <QMutex>

#include <stdexcept>
#include <vector>

namespace {
QMutex mutex;
std::shared_ptr<AppLocalizations> active;
// get() hands out references: every localisation ever loaded stays alive
// (there are at most a handful per run).
std::vector<std::shared_ptr<AppLocalizations>> retained;
}

QString AppLocalizations::selected(int n, const char *one, const char *other, const char *jaNone,
                                   const char *jaSome) const
{
    if (isJapanese()) {
        if (n == 0)
            return QString::fromUtf8(jaNone);
        return QString::number(n) + QString::fromUtf8(jaSome);
    }
    return QString::number(n) + QString::fromUtf8(n == 0 || n == 1 ? one : other);
}

QString AppLocalizations::item_select(int n) const
{
    return selected(n, " Item Selected", " Items Selected", "アイテムが選択されていません",
                    " アイテムが選択されています");
}

QString AppLocalizations::book_select(int n) const
{
    return selected(n, " Book Selected", " Books Selected", "ブックが選択されていません",
                    " ブックが選択されています");
}

QString AppLocalizations::section_select(int n) const
{
    return selected(n, " Section Selected", " Sections Selected", "セクションが選択されていません",
                    " セクションが選択されています");
}

QString AppLocalizations::copy_progress(qint64 done, qint64 total) const
{
    const int percent = total > 0 ? int(std::min<qint64>(100, done * 100 / total)) : 100;
    return isJapanese() ? QStringLiteral("コピー中… %1%").arg(percent) : QStringLiteral("Copying… %1%").arg(percent);
}

QString AppLocalizations::sort_list(const QString &key) const
{
    struct Row {
        const char *key, *en, *ja;
    };
    static const Row rows[] = {
        {"Manually", "Manually", "手動"},
        {"Name", "Name", "名前順"},
        {"SectionName", "Section Name", "セクション名前順"},
        {"BookCreation", "Book Creation Date", "ブック作成順"},
        {"SectionCreation", "Section Creation Date", "セクション作成順"},
        {"Updated", "Updated Date", "更新日順"},
        {"BookSize", "Book Size", "ブックサイズ"},
        {"SectionSize", "Section Size", "セクションサイズ"},
    };
    for (const Row &r : rows)
        if (key == QLatin1String(r.key))
            return QString::fromUtf8(isJapanese() ? r.ja : r.en);
    return QStringLiteral("Others");
}

QString AppLocalizations::questionType(const QString &type) const
{
    struct Row {
        const char *key, *en, *ja;
    };
    static const Row rows[] = {
        {"FillBlank", "Fill in the blank", "穴埋め"},
        {"Order", "Sorting", "並べ替え"},
        {"Point", "Pin-Point", "位置選択"},
        {"Connect", "Connect", "接続"},
        {"SelPic", "Select Picture", "画像選択"},
        {"Select", "Multiple Choice", "選択"},
        {"FreeText", "Text Area", "フリーテキスト"},
        {"Scale", "10-Point Scale", "10点評価の質問"},
        {"Selective", "Selective", "選択質問"},
    };
    for (const Row &r : rows)
        if (type == QLatin1String(r.key))
            return QString::fromUtf8(isJapanese() ? r.ja : r.en);
    return QStringLiteral(" ");
}

std::shared_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale)
{
    const QString code = QLocale::languageToCode(locale.language());
    if (code == QLatin1String("en"))
        return std::make_shared<AppLocalizationsEn>();
    if (code == QLatin1String("ja"))
        return std::make_shared<AppLocalizationsJa>();
    if (code == QLatin1String("zh"))
        return std::make_shared<AppLocalizationsZh>();
    throw std::invalid_argument(
        ("AppLocalizations.delegate failed to load unsupported locale \"" + locale.name() + "\"")
            .toStdString());
}

bool AppLocalizationsDelegate::isSupported(const QLocale &locale)
{
    return L10n::supportedLocales().contains(QLocale::languageToCode(locale.language()));
}

std::shared_ptr<AppLocalizations> AppLocalizationsDelegate::load(const QLocale &locale)
{
    return lookupAppLocalizations(locale);
}

std::shared_ptr<AppLocalizations> L10n::current()
{
    QMutexLocker lock(&mutex);
    return active;
}

const AppLocalizations &L10n::get()
{
    static const AppLocalizationsEn english;
    QMutexLocker lock(&mutex);
    if (active)
        return *active;
    return english;
}

void L10n::load(const QLocale &locale)
{
    auto loaded = AppLocalizationsDelegate::load(locale);
    QMutexLocker lock(&mutex);
    retained.push_back(loaded);
    active = std::move(loaded);
}

QStringList L10n::supportedLocales()
{
    return {QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("zh")};
}

QString L10n::resolve(const QLocale &deviceLocale)
{
    const QString language = QLocale::languageToCode(deviceLocale.language());
    const QString chosen = supportedLocales().contains(language) ? language : QStringLiteral("en");
    load(QLocale(chosen));
    return chosen;
}

bool L10n::isJapanese()
{
    QMutexLocker lock(&mutex);
    return active && active->isJapanese();
}

QString L10n::text(const QString &en, const QString &ja)
{
    return isJapanese() ? ja : en;
}

void L10n::resetForTest()
{
    QMutexLocker lock(&mutex);
    active.reset();
}
