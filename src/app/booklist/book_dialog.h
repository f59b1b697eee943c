#pragma once

#include "app/kit/thumbnails/default_cover_grid.h"
#include "app/kit/dialogs/dialog_frame.h"
#include "app/kit/thumbnails/update_file_image.h"
#include "app/booklist/book_dialog_state.h"
#include "books/book.h"

#include <QCoroTask>
#include <QImage>
#include <QMenu>
#include <QPointer>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The preview of the book dialog: the cover with a blurred, darkened band
// along its bottom carrying the title and the description.
class BookCoverPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int previewWidth = 355;
    static constexpr int previewHeight = 278;

    explicit BookCoverPreview(QWidget *parent = nullptr);

    // A default cover name or a picture file (with its update time).
    void setCover(const QString &cover, const std::optional<QString> &updateTime);
    void setTexts(const QString &title, const QString &description);
    // What is drawn (tests).
    QString shownTitle() const { return _title; }
    QString shownDescription() const { return _description; }
    std::optional<UpdateFileImage> shownFile() const { return _file; }
    QString shownDefaultCover() const { return _default; }

    QSize sizeHint() const override { return {previewWidth, previewHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage picture() const;

    QString _default;
    std::optional<UpdateFileImage> _file;
    mutable std::optional<UpdateFileImage> _decodedFor;
    mutable QImage _decoded;
    QString _title;
    QString _description;
};

// Creates a book or edits one: title, description and cover (one of the
// twelve default covers, or a picture picked from the album). Two panes: the
// editor and the cover grid. Only the cover picture is written here; the
// caller stores the book it gets back.
class BookDialog : public SwitchBaseDialog {
    Q_OBJECT
public:
    explicit BookDialog(BookPtr book, QWidget *parent = nullptr);
    ~BookDialog() override;

    // Opens the dialog over the navigator: the book after "Done", none after
    // "Cancel" or any other way of closing.
    static QCoro::Task<BookPtr> open(BookPtr book, Navigator *navigator = nullptr);

    BookDialogState &state() { return _state; }
    QLineEdit *titleField() const { return _titleField; }
    QLineEdit *descriptionField() const { return _descriptionField; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *doneButton() const { return _done; }
    QPushButton *backButton() const { return _back; }
    QPushButton *gridDoneButton() const { return _gridDone; }
    QToolButton *photoButton() const { return _photo; }
    QMenu *coverMenu() const { return _menu; }
    BookCoverPreview *preview() const { return _preview; }
    const std::vector<QToolButton *> &coverButtons() const { return _covers->buttons(); }
    // The cover grid is the pane shown.
    bool onCoverGrid() const { return !_onMain; }

    // The cover menu's two entries.
    QCoro::Task<> pickAlbum();
    void showCoverGrid();
    // The grid: tick a cover; Done takes it; Back leaves everything.
    void tickCover(const QString &name);
    void takeTickedCover();
    void backToMain();
    // "Done" of the editor: alert on an empty title, else the book.
    QCoro::Task<> save();

private:
    struct Panes {
        QWidget *mainTitle;
        QWidget *gridTitle;
        QWidget *main;
        QWidget *grid;
    };
    BookDialog(Panes panes, BookPtr book, QWidget *parent);
    void buildMain();
    void buildGrid();
    void redraw();

    Panes _panes;
    BookDialogState _state;
    bool _onMain = true;
    bool _saving = false;
    QLineEdit *_titleField = nullptr;
    QLineEdit *_descriptionField = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_done = nullptr;
    QPushButton *_back = nullptr;
    QPushButton *_gridDone = nullptr;
    QToolButton *_photo = nullptr;
    QMenu *_menu = nullptr;
    BookCoverPreview *_preview = nullptr;
    DefaultCoverGrid *_covers = nullptr;
};
