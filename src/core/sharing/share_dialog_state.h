#pragma once

#include "net/records/sharing_book.h"
#include "net/records/sharing_duration.h"
#include "sharing/sharing_ports.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class ShareModel;

// The share dialog's state and rules, without widgets: one book's sharing
// (opened with the book's id) or the same settings for several books (opened
// without, first picking books that are not yet shared). The dialog draws
// this state and hands every input here; changed() asks it to redraw.
class ShareDialogState : public QObject {
    Q_OBJECT
public:
    enum class Pane { BookList, Settings, Add };
    // The single-book mode's fetch of the book's sharing. Only a fetched
    // record (or the server's "nothing shared") may be saved: saving after
    // a failed fetch would send an empty record and wipe the sharing.
    enum class Fetch { NotNeeded, Pending, Loaded, Failed };

    ShareDialogState(ShareModel &model, std::optional<QString> uuid, std::optional<QString> title,
                     QObject *parent = nullptr);
    ~ShareDialogState() override;

    // Asks for the candidate groups and, for one book, its sharing; each
    // answer is applied when it arrives.
    void start();

    ShareModel &model() const { return _model; }
    const std::optional<QString> &uuid() const { return _uuid; }
    const std::optional<QString> &title() const { return _title; }
    bool multiBook() const { return !_uuid; }
    Pane pane() const { return _pane; }
    Fetch fetch() const { return _fetch; }

    // ---- what is edited ----
    SharingBook book;
    AccessCode accessCode;
    SharingDuration sharingDuration;
    // The permissions given to the next user and groups added.
    Permission userPermission;
    Permission groupPermission;
    std::vector<SharedGroups> candidateGroups;
    std::vector<SharedGroups> selectedGroups;
    // Ticked on the book list, in the order ticked.
    std::vector<SharingBook> selectedBooks;
    // Shown under "Sharing Book" on the settings pane.
    std::vector<SharingBook> targetBooks;

    // ---- book list pane ----
    bool isSelected(const SharingBook &entry) const;
    void toggleBook(const SharingBook &entry);
    // Nothing when no book is ticked; otherwise the settings pane for them.
    bool next();
    // Multi-book mode: back to the list, ticks and settings kept.
    void backToBookList();

    // ---- settings pane ----
    void removeUser(const SharingUsers &user);
    void removeGroup(const SharedGroups &group);
    // On: every user and group goes (a book is shared either by code or by
    // members). Off: the code goes.
    void setAccessCodeEnabled(bool on);
    void setAccessCode(const std::optional<QString> &code);
    void setSharableTo(const QString &value);
    void setPeriodEnabled(bool on);
    // Opening the add pane starts afresh and switches the access code off.
    void openAddPane();
    void closeAddPane();

    // ---- add pane ----
    // Candidate groups the book is not yet shared with.
    std::vector<SharedGroups> offeredGroups() const;
    bool isGroupSelected(const SharedGroups &group) const;
    void toggleGroup(const SharedGroups &group);
    // Adds the named user (replacing an entry of the same name, first in the
    // list) and the ticked groups (the last ticked first), then returns to
    // the settings pane. A blank name adds no user. Sharing with oneself is
    // refused with the returned alert, adding nothing.
    std::optional<QString> add(const QString &name);

    // ---- Done ----
    struct Saved {
        // Set when Done is refused; the dialog stays open.
        std::optional<QString> alert;
        // One book: its record. Several: the settings first, then each
        // ticked book in the order ticked.
        std::vector<SharingBook> result;
    };
    Saved save();

    // ---- the access code ----
    // Asks the server for a new code and takes it; nothing changes when
    // none comes (the server client has told the user).
    QCoro::Task<> generateCode();

    // The sharable-to menu: the workgroups among the candidates, then
    // "Unlimited" ("all").
    struct Choice {
        QString label;
        QString value;
    };
    std::vector<Choice> sharableChoices() const;
    QString sharableLabel() const;

    // The candidates for a typed name: none asked for blank text.
    QCoro::Task<QStringList> candidates(QString text) const;
    // Where the typed text first occurs in a suggestion, ignoring case
    // (-1: nowhere), for the highlight.
    static qsizetype matchAt(const QString &suggestion, const QString &text);

    // The texts of the refusals.
    static QString selfShareText();
    static QString noCodeText();
    static QString noScopeText();
    static QString emptyPeriodText();
    static QString fetchFailedText();
    static QString fetchPendingText();

    // A switched-off access code holds no code, view only and no scope.
    void normalizeAccessCode();

signals:
    void changed();

private:
    QCoro::Task<> loadGroups();
    QCoro::Task<> loadSharing();
    void apply(const std::optional<SharingBook> &fetched);

    ShareModel &_model;
    const std::optional<QString> _uuid;
    const std::optional<QString> _title;
    Pane _pane;
    Fetch _fetch = Fetch::NotNeeded;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
