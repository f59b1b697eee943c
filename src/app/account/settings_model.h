#pragma once

#include "account/managed_user_group.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

// The edits of the settings dialog: the seven stored settings and the
// dialog's own copies of the workgroup tab order and hidden tabs. Nothing
// is written before save(); clearCache() is the one action that acts at once.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    explicit SettingsModel(QObject *parent = nullptr);

    // Placeholders until load() has read the stored values.
    QString userDirection = QStringLiteral("Vertical");
    QString userMode = QStringLiteral("Single");
    QString defaultTitle = QStringLiteral("filename");
    bool creatorName = false;
    bool autoDownload = false;
    bool compress = false;
    QString quality;
    // The online document preview service's address as typed ("" for none).
    QString previewService;
    QStringList ignoreTabs;
    std::vector<ManagedUserGroup> tabs;
    bool loaded = false;

    QCoro::Task<> load();
    // The choices of the direction and mode rows; "Single" and "Vertical"
    // never result together.
    void chooseVertical();
    void chooseHorizontal();
    void chooseSingle();
    void chooseMultiple();
    // Back from a sub-pane: the tab edits are dropped.
    void resetTabs();

    // The size text of the signed-in user's view cache ("0B" when missing).
    static QString cacheSize();
    static QCoro::Task<> clearCache();

    // Whether the typed preview service is empty or an http(s) address.
    bool previewServiceValid() const;
    // Writes the rows and hands the live values to the configuration. An
    // invalid preview service address is not written (the dialog says so).
    QCoro::Task<> save();

    static QString defaultTitleLabel(const QString &value);
    static QStringList defaultTitleValues();
    static QString directionLabel(const QString &value);
    static QString modeLabel(const QString &value);
    static QString qualityLabel(const QString &value);

signals:
    void changed();
};
