/*
 * Holds the process-wide language state and turns counts, sort keys and question types into
 * display text. L10n::load() builds the localisation object for a locale, swaps the installed Qt
 * catalogue and then makes the object active; get(), current() and isJapanese() read that object
 * under the same mutex. Translated messages come from QCoreApplication::translate(), so their
 * language follows the installed catalogue and not the object they are called on.
 */
#include "l10n/app_localizations.h"

#include <algorithm>

#include <QCoreApplication>
#include <QMutex>
#include <QTranslator>

#include <stdexcept>
#include <vector>

namespace {
// Guards active and retained. The translator is changed outside it, in installCatalogue(), so
// calls of load() must not overlap.
QMutex mutex;
std::shared_ptr<AppLocalizations> active;
// get() hands out references: every localisation ever loaded stays alive
// (there are at most a handful per run).
std::vector<std::shared_ptr<AppLocalizations>> retained;
// The catalogue of the active language, installed in the application.
std::unique_ptr<QTranslator> translator;

// English and Chinese read the English catalogue, which holds only the plural
// forms; Japanese its own.
QString catalogueFor(const QString &localeName)
{
    const QString language = localeName == QLatin1String("ja") ? localeName : QStringLiteral("en");
    return QStringLiteral(":/i18n/folvanex_") + language + QStringLiteral(".qm");
}

// Installs the catalogue of the language in place of the previous one. Only
// an application object can hold translators; without one the texts stay in
// English.
void installCatalogue(const QString &localeName)
{
    if (!QCoreApplication::instance())
        return;
    if (translator)
        QCoreApplication::removeTranslator(translator.get());
    // The old catalogue goes before the new one is read, so a failed load leaves none installed
    // and the texts appear as written in the source.
    translator.reset();
    auto next = std::make_unique<QTranslator>();
    if (!next->load(catalogueFor(localeName)))
        return;
    // Qt keeps only the pointer, so translator has to own the object for as long as it is
    // installed; the move below does not change its address.
    QCoreApplication::installTranslator(next.get());
    translator = std::move(next);
}
}

// The counts of the selection bar. Japanese has one form for every number, so
// "none selected" is a message of its own rather than a plural form.
QString AppLocalizations::item_select(int n) const
{
    // The last argument replaces %n and picks the plural form from the catalogue. With no
    // catalogue, 3 gives "3 Item(s) Selected".
    return n == 0 ? QCoreApplication::translate("AppLocalizations", "0 Item Selected")
                  : QCoreApplication::translate("AppLocalizations", "%n Item(s) Selected", nullptr, n);
}

QString AppLocalizations::book_select(int n) const
{
    return n == 0 ? QCoreApplication::translate("AppLocalizations", "0 Book Selected")
                  : QCoreApplication::translate("AppLocalizations", "%n Book(s) Selected", nullptr, n);
}

QString AppLocalizations::section_select(int n) const
{
    return n == 0 ? QCoreApplication::translate("AppLocalizations", "0 Section Selected")
                  : QCoreApplication::translate("AppLocalizations", "%n Section(s) Selected", nullptr, n);
}

QString AppLocalizations::copy_progress(qint64 done, qint64 total) const
{
    // Multiplying before the integer division keeps the fraction: 1 of 3 gives 100 / 3 = 33. A
    // total of zero or less counts as finished, and done beyond total is capped at 100.
    const int percent = total > 0 ? int(std::min<qint64>(100, done * 100 / total)) : 100;
    return QCoreApplication::translate("AppLocalizations", "Copying… %1%").arg(percent);
}

QString AppLocalizations::sort_list(const QString &key) const
{
    struct Row {
        const char *key, *text;
    };
    // QT_TRANSLATE_NOOP only marks the text for extraction. The static table holds English sources
    // and the translation happens at each call, so it follows a later change of language.
    static const Row rows[] = {
        {"Manually", QT_TRANSLATE_NOOP("AppLocalizations", "Manually")},
        {"Name", QT_TRANSLATE_NOOP("AppLocalizations", "Name")},
        {"SectionName", QT_TRANSLATE_NOOP("AppLocalizations", "Section Name")},
        {"BookCreation", QT_TRANSLATE_NOOP("AppLocalizations", "Book Creation Date")},
        {"SectionCreation", QT_TRANSLATE_NOOP("AppLocalizations", "Section Creation Date")},
        {"Updated", QT_TRANSLATE_NOOP("AppLocalizations", "Updated Date")},
        {"BookSize", QT_TRANSLATE_NOOP("AppLocalizations", "Book Size")},
        {"SectionSize", QT_TRANSLATE_NOOP("AppLocalizations", "Section Size")},
    };
    for (const Row &r : rows)
        if (key == QLatin1String(r.key))
            return QCoreApplication::translate("AppLocalizations", r.text);
    // Shown as it is in every language.
    return QStringLiteral("Others");
}

QString AppLocalizations::questionType(const QString &type) const
{
    struct Row {
        const char *key, *text;
    };
    static const Row rows[] = {
        {"FillBlank", QT_TRANSLATE_NOOP("AppLocalizations", "Fill in the blank")},
        {"Order", QT_TRANSLATE_NOOP("AppLocalizations", "Sorting")},
        {"Point", QT_TRANSLATE_NOOP("AppLocalizations", "Pin-Point")},
        {"Connect", QT_TRANSLATE_NOOP("AppLocalizations", "Connect")},
        {"SelPic", QT_TRANSLATE_NOOP("AppLocalizations", "Select Picture")},
        {"Select", QT_TRANSLATE_NOOP("AppLocalizations", "Multiple Choice")},
        {"FreeText", QT_TRANSLATE_NOOP("AppLocalizations", "Text Area")},
        {"Scale", QT_TRANSLATE_NOOP("AppLocalizations", "10-Point Scale")},
        {"Selective", QT_TRANSLATE_NOOP("AppLocalizations", "Selective")},
    };
    for (const Row &r : rows)
        if (type == QLatin1String(r.key))
            return QCoreApplication::translate("AppLocalizations", r.text);
    // An unknown type, including one that differs only in case, yields a single space rather than
    // an empty string.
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
    // This list and the branches of lookupAppLocalizations() must name the same languages, or
    // resolve() could pick one that makes load() throw.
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
    // Throws for an unsupported language before anything is changed, so the previous catalogue and
    // active object stay in use.
    auto loaded = AppLocalizationsDelegate::load(locale);
    // Done before the lock is taken: Qt can send a LanguageChange event from inside this call, and
    // a handler that asks get() would deadlock on the non-recursive mutex. Such a handler still
    // sees the previous active object.
    installCatalogue(loaded->localeName);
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

