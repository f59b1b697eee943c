#pragma once

#include "messages/message_model.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class LoadFailureBar;
class QLabel;
class QLineEdit;
class QListView;
class FlowLayout;
class QScrollArea;
class ReceiverChip;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;

// One tab's shown list: the rows of the model's received or sent messages
// that match the tab's search, in the model's order.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::DisplayRole, DateRole = Qt::UserRole, UnreadRole, CheckedRole, SelectedRole, IdRole };

    MessageListModel(MessageModel &model, MessageState tab, QObject *parent = nullptr);
    // Filters again with the tab's search text. False when the rows are
    // the same messages as before, which the model then leaves as they are
    // (no reset, no change signal): the caller redraws its view.
    bool rebuild();
    int messageIndex(int row) const { return _rows.at(size_t(row)); }
    // The clock for the dates (tests fix it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    MessageModel &_model;
    MessageState _tab;
    std::vector<int> _rows;
    // What the rows were found for.
    bool _filtered = false;
    QString _search;
    quint64 _revision = 0;
    bool _japanese = false;
};

// The body of the main window while Messages is chosen: the received and
// sent lists with their reading pane, and composing a message. Message texts
// are shown as plain text only.
class MessagesPage : public QWidget {
    Q_OBJECT
public:
    // The page owns its model.
    MessagesPage(MessagePorts ports, QWidget *parent = nullptr);
    ~MessagesPage() override;

    MessageModel &model() { return *_model; }
    MessageListModel &receivedList() { return *_receivedList; }
    MessageListModel &sentList() { return *_sentList; }

    // Draws the page from the model; starts the load when the model is not
    // the signed-in user's (one load at a time).
    void refresh();

    // Actions behind the controls (tests press them through these too).
    void selectRow(MessageState tab, int row);
    void toggleSentMark(int row);
    void setSearchText(const QString &text);
    void startCompose();
    QCoro::Task<> send();
    QCoro::Task<> deleteMarked();
    // The confirmation's default: an alert whose OK deletes and closes it
    // only once the deletion went through.
    static QCoro::Task<> askBeforeDeleting(std::function<QCoro::Task<bool>()> confirmed);
    void pickReceivers();
    void chooseCandidate(int index);
    void removeReceiver(int index);

    QLineEdit *titleField() const { return _titleField; }
    QPlainTextEdit *contentField() const { return _contentField; }
    QLineEdit *receiverSearchField() const { return _receiverSearch; }
    QPushButton *sendButton() const { return _sendButton; }
    QToolButton *deleteButton() const { return _deleteButton; }
    QPlainTextEdit *readingPane() const { return _reading; }
    QLabel *emptyLabel() const { return _empty; }
    // Why the last load failed, with a button to load again.
    LoadFailureBar *failureBar() const { return _failure; }
    // The chips of the receiver search's candidates, in order.
    QList<ReceiverChip *> candidateChips() const;
    // The chosen receivers' chips of the compose view and of the reading pane.
    QList<ReceiverChip *> composeChips() const;
    QList<ReceiverChip *> readingChips() const;
    QLabel *senderLabel() const { return _fromLabel; }
    // The candidates shown by the receiver search.
    const std::vector<MessageRules::ReceiverModel> &candidates() const { return _shownCandidates; }

    // Opens the group picker (tests answer it); default: the dialog.
    std::function<std::optional<std::vector<MessageRules::ReceiverModel>>(const std::vector<MessageRules::ReceiverModel> &,
                                                                        const std::vector<Receiver> &)>
        pickGroups;
    // Shows a failure text; default: an alert.
    std::function<void(QString)> showFailure;
    // Asks before deleting and, on OK, runs `confirmed`; the question stays
    // open until `confirmed` answers true (the deletion went through) or the
    // user cancels. Default: the confirmation dialog.
    std::function<QCoro::Task<>(std::function<QCoro::Task<bool>()> confirmed)> confirmDelete;

signals:
    void menuRequested();

private:
    // The deletion the confirmation runs: false, with the failure shown,
    // when it did not go through.
    static QCoro::Task<bool> deleteConfirmed(QPointer<MessagesPage> self, QStringList ids);
    QWidget *buildViewBar();
    QWidget *buildComposeBar();
    QWidget *buildViewBody();
    QWidget *buildComposeBody();
    void startLoad();
    void userChanged();
    void reload();
    void drawView();
    void drawCompose();
    void drawChips();
    void updateSend();
    void backPressed();
    void showMessage(MessageState tab);

    std::unique_ptr<MessageModel> _model;
    MessageListModel *_receivedList = nullptr;
    MessageListModel *_sentList = nullptr;
    QStackedWidget *_bars = nullptr;
    QStackedWidget *_bodies = nullptr;
    QWidget *_tabs = nullptr;
    LoadFailureBar *_failure = nullptr;
    QPushButton *_receivedTab = nullptr;
    QPushButton *_sentTab = nullptr;
    QToolButton *_deleteButton = nullptr;
    QToolButton *_backButton = nullptr;
    QWidget *_searchRow = nullptr;
    QLineEdit *_searchField = nullptr;
    QStackedWidget *_listArea = nullptr;
    QLabel *_empty = nullptr;
    QListView *_receivedView = nullptr;
    QListView *_sentView = nullptr;
    QStackedWidget *_lists = nullptr;
    QWidget *_fromRow = nullptr;
    QLabel *_fromLabel = nullptr;
    QWidget *_fromDivider = nullptr;
    // What the reading pane shows of the selected message; hidden while
    // none is shown.
    QWidget *_paneContent = nullptr;
    QWidget *_readingChips = nullptr;
    QString _readingReceiversKey;
    QPlainTextEdit *_reading = nullptr;
    // The text the reading pane was last given.
    QString _readingText;
    QPushButton *_sendButton = nullptr;
    QWidget *_chips = nullptr;
    FlowLayout *_chipsLayout = nullptr;
    QLineEdit *_receiverSearch = nullptr;
    QWidget *_composeFields = nullptr;
    QScrollArea *_candidates = nullptr;
    QWidget *_candidateChips = nullptr;
    QLineEdit *_titleField = nullptr;
    QPlainTextEdit *_contentField = nullptr;
    std::vector<MessageRules::ReceiverModel> _shownCandidates;
    bool _drawing = false;
};
