#pragma once

#include "app/kit/thumbnails/default_cover_grid.h"
#include "app/kit/dialogs/dialog_frame.h"
#include "app/studio/books/question_book_basic_state.h"

#include <QCoroTask>
#include <QImage>

#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

// The live preview of the header dialog: the book's tile as the grid will
// draw it, with the cover, type badge, title and time line.
class QuestionBookTilePreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int previewWidth = 355;
    static constexpr int previewHeight = 278;

    explicit QuestionBookTilePreview(QWidget *parent = nullptr);

    // A picture file (decoded again only when its path or time changes), or
    // a built-in cover by name.
    void setCover(const std::optional<UpdateFileImage> &file, const QString &defaultCover);
    void setTexts(const QString &badge, const QString &title, const QString &line);

    std::optional<UpdateFileImage> shownFile() const { return _file; }
    QString shownDefaultCover() const { return _default; }
    QString shownTitle() const { return _title; }
    QString shownLine() const { return _line; }
    QString shownBadge() const { return _badge; }
    QSize sizeHint() const override { return {previewWidth, previewHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<UpdateFileImage> _file;
    QString _default;
    QString _badge;
    QString _title;
    QString _line;
    QImage _decoded;
    QString _decodedKey;
};

// Creates a question book (given its type) or edits the header of one:
// title, time limit, the two settings and the cover (a built-in cover or a
// picture from the disk), with a live preview of the tile. Two panes: the
// header and the built-in covers. Save writes the cover file and fills the
// record; the opener stores it.
class QuestionBookBasicDialog : public SwitchBaseDialog {
    Q_OBJECT
public:
    // `book` null: a new book of `type`.
    QuestionBookBasicDialog(QuestionBookPtr book, QString type, QWidget *parent = nullptr);
    ~QuestionBookBasicDialog() override;

    // Opens the dialog over the navigator: the saved book, or null after
    // Cancel or any other way of closing.
    static QCoro::Task<QuestionBookPtr> open(QuestionBookPtr book, QString type, Navigator *navigator = nullptr);

    QuestionBookBasicState &state() { return _state; }
    // ---- parts (tests and the gallery) ----
    QLineEdit *titleField() const { return _titleField; }
    QLineEdit *timeField() const { return _timeField; }
    QLabel *heading() const { return _heading; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *saveButton() const { return _save; }
    QPushButton *showResultButton() const { return _showResult; }
    QPushButton *onceButton() const { return _once; }
    QToolButton *coverMenuButton() const { return _coverButton; }
    QMenu *coverMenu() const { return _menu; }
    QPushButton *paneCancelButton() const { return _paneCancel; }
    QPushButton *paneDoneButton() const { return _paneDone; }
    QuestionBookTilePreview *preview() const { return _preview; }
    const std::vector<QToolButton *> &coverButtons() const { return _covers->buttons(); }
    bool onCoverPane() const { return !_onMain; }

    // The cover menu's entries and the cover pane.
    QCoro::Task<> pickAlbum();
    void showCoverPane();
    void markCover(const QString &name);
    void takeMarkedCover();
    void backToMain();
    // Save: the alert on an empty title; the cover written and the dialog
    // closed with the book; a failure reported, the dialog left open.
    QCoro::Task<> save();

private:
    struct Panes {
        QWidget *mainTitle;
        QWidget *coverTitle;
        QWidget *main;
        QWidget *covers;
    };
    QuestionBookBasicDialog(Panes panes, QuestionBookPtr book, QString type, QWidget *parent);
    void buildMain();
    void buildCoverPane();
    void redraw();

    Panes _panes;
    QuestionBookBasicState _state;
    bool _onMain = true;
    bool _saving = false;
    QLabel *_heading = nullptr;
    QLineEdit *_titleField = nullptr;
    QLineEdit *_timeField = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_save = nullptr;
    QPushButton *_showResult = nullptr;
    QPushButton *_once = nullptr;
    QToolButton *_coverButton = nullptr;
    QMenu *_menu = nullptr;
    QPushButton *_paneCancel = nullptr;
    QPushButton *_paneDone = nullptr;
    QuestionBookTilePreview *_preview = nullptr;
    DefaultCoverGrid *_covers = nullptr;
};
