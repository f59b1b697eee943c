#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "platform/file_picker.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

class ImportFileDialogState;
class Navigator;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QTimer;

// The rows of the import dialog: one per picked file.
class ImportFileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ImportFileListModel(ImportFileDialogState *state, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Rows are drawn again and measured again (a failure adds a line).
    void refresh();
    ImportFileDialogState *state() const { return _state; }

private:
    ImportFileDialogState *_state;
};

// Paints a row: the file's name, then its result icon, the busy indicator
// of the file being imported, or nothing while it waits; a failure adds its
// message on a second line.
class ImportFileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ImportFileDelegate(ImportFileDialogState *state, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The turn of the busy indicator, advanced by the dialog's timer.
    int angle = 0;

private:
    ImportFileDialogState *_state;
};

// Imports the picked book archives one after another and shows a row per
// file with its outcome. It closes only through its button, which stops the
// run while it goes ("Cancel Import") and closes the dialog once it is done.
class ImportFileDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit ImportFileDialog(QList<PickedFile> files, QWidget *parent = nullptr);

    // Shows the dialog, runs the imports and completes when it is closed.
    static QCoro::Task<> open(QList<PickedFile> files, Navigator *navigator = nullptr);
    // Starts the run (open() does; tests and the gallery may drive it).
    void start();

    ImportFileDialogState *state() const { return _state; }
    QLabel *title() const { return _title; }
    QProgressBar *bar() const { return _bar; }
    QListView *list() const { return _list; }
    QPushButton *button() const { return _button; }

    static constexpr int dialogWidth = 460;
    static constexpr int dialogHeight = 620;

private:
    void rebuild();

    ImportFileDialogState *_state;
    ImportFileListModel *_model;
    ImportFileDelegate *_delegate;
    QLabel *_title;
    QProgressBar *_bar;
    QListView *_list;
    QPushButton *_button;
    QTimer *_spin;
    bool _started = false;
};
