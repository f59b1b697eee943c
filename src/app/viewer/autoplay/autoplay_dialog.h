#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "app/viewer/autoplay/autoplay_dialog_state.h"

#include <QCoroTask>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The "Auto Play" dialog of a book: the playable entries to choose, repeat,
// image durations, and Play, which saves the choices and starts the slide
// show over the dialog (the dialog shows again when the run ends).
class AutoplayDialog : public BaseDialog {
    Q_OBJECT
public:
    AutoplayDialog(BookPtr book, AutoPlayPorts host, QWidget *parent = nullptr);

    // Opens the dialog over the navigator's page; completes when closed.
    static QCoro::Task<> open(BookPtr book, AutoPlayPorts host, Navigator *navigator = nullptr);

    AutoplayDialogState *state() const { return _state; }
    QPushButton *closeButton() const { return _close; }
    QPushButton *selectionButton() const { return _selection; }
    QPushButton *playButton() const { return _play; }
    QCheckBox *repeatSwitch() const { return _repeat; }
    QCheckBox *sameDurationSwitch() const { return _same; }
    QLineEdit *generalInput() const { return _general; }
    QLabel *emptyLabel() const { return _empty; }
    // The row widgets of the entries, in order.
    const std::vector<QWidget *> &entryRows() const { return _rows; }
    QLineEdit *entryInput(int index) const;

    // Play: save, then start the run (tests await it).
    QCoro::Task<> play();

private:
    void rebuildRows();
    void refresh();

    AutoplayDialogState *_state;
    QPushButton *_close = nullptr;
    QPushButton *_selection = nullptr;
    QPushButton *_play = nullptr;
    QLabel *_empty = nullptr;
    QWidget *_settings = nullptr;
    QCheckBox *_repeat = nullptr;
    QCheckBox *_same = nullptr;
    QWidget *_durationRow = nullptr;
    QLineEdit *_general = nullptr;
    QVBoxLayout *_rowsLayout = nullptr;
    QScrollArea *_entries = nullptr;
    std::vector<QWidget *> _rows;
};
