#pragma once

#include <QLocale>
#include <QString>

#include <memory>

// The program speaks English and Japanese. Texts are written in English at the
// call site through Qt's translation functions (tr(), QCoreApplication::
// translate()); the Japanese ones come from the catalogue compiled into the
// resources, which L10n::load() installs with the locale. The few
// parameterised messages live here. A Chinese locale is accepted and gets the
// English texts.
class AppLocalizations {
public:
    explicit AppLocalizations(QString localeName) : localeName(std::move(localeName)) {}
    virtual ~AppLocalizations() = default;

    const QString localeName;

    virtual bool isJapanese() const { return false; }

    QString item_select(int n) const;
    QString book_select(int n) const;
    QString section_select(int n) const;
    QString sort_list(const QString &key) const;
    QString questionType(const QString &type) const;
    // The busy overlay's status while files are copied.
    QString copy_progress(qint64 done, qint64 total) const;
};

class AppLocalizationsEn : public AppLocalizations {
public:
    AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {}
};

class AppLocalizationsJa : public AppLocalizations {
public:
    AppLocalizationsJa() : AppLocalizations(QStringLiteral("ja")) {}
    bool isJapanese() const override { return true; }
};

class AppLocalizationsZh : public AppLocalizations {
public:
    AppLocalizationsZh() : AppLocalizations(QStringLiteral("zh")) {}
};

// By the locale's language code; throws std::invalid_argument for a language
// the program does not support.
std::shared_ptr<AppLocalizations> lookupAppLocalizations(const QLocale &locale);

// The program's localisation delegate.
struct AppLocalizationsDelegate {
    static bool isSupported(const QLocale &locale);
    static std::shared_ptr<AppLocalizations> load(const QLocale &locale);
    static bool shouldReload() { return false; }
};

class L10n {
public:
    // The active localisation; null until the first load().
    static std::shared_ptr<AppLocalizations> current();
    // The active localisation, English when none was loaded yet.
    static const AppLocalizations &get();
    static void load(const QLocale &locale);
    // The supported locales, in order: "en", "ja", "zh".
    static QStringList supportedLocales();
    // Resolves the device locale to one the program supports ("en" when the
    // language is not supported), loads it and returns its name.
    static QString resolve(const QLocale &deviceLocale);

    static bool isJapanese();
};
