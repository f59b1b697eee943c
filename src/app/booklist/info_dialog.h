#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "app/booklist/info_data.h"

#include <QCoroTask>

#include <optional>

class InfoDialogState;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SpinnerRing;
class TileThumbnails;

// The details of one book, section, file item or question book: preview,
// universal link (copied or shown as a QR code), dates, creator, size and
// count, a book's access code and export switch, the sync switch of a book
// or question book, and, after ten quick taps on the preview, the
// consistency check of a book's files. Done copies the switches into the
// object and answers it; Cancel answers nothing.
class InfoDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit InfoDialog(InfoObject object, QWidget *parent = nullptr);
    ~InfoDialog() override;

    // The object after Done, none after Cancel or any other way of closing.
    static QCoro::Task<std::optional<InfoObject>> open(InfoObject object, Navigator *navigator = nullptr);
    static QCoro::Task<BookPtr> openBook(BookPtr book, Navigator *navigator = nullptr);
    static QCoro::Task<PublishedQuestionBookPtr> openQuestionBook(PublishedQuestionBookPtr book,
                                                                  Navigator *navigator = nullptr);
    static QCoro::Task<SectionsPtr> openSection(SectionsPtr section, Navigator *navigator = nullptr);
    static QCoro::Task<AttachmentsPtr> openItem(AttachmentsPtr item, Navigator *navigator = nullptr);

    InfoDialogState &state() const { return *state_; }
    QWidget *preview() const;
    QPushButton *doneButton() const { return done_; }
    QPushButton *cancelButton() const { return cancel_; }
    QToolButton *copyButton() const { return copy_; }
    QToolButton *qrButton() const { return qr_; }
    // Null where the object has no such switch.
    QCheckBox *exportSwitch() const { return export_; }
    QCheckBox *syncSwitch() const { return sync_; }
    QWidget *checkBlock() const { return checkBlock_; }
    QPushButton *checkNowButton() const { return checkNow_; }
    QPushButton *fixButton() const { return fix_; }
    QPushButton *checkCancelButton() const { return checkCancel_; }
    // The shown text of a detail row by its label, "" when there is none.
    QString rowValue(const QString &label) const;
    QStringList rowLabels() const;
    QString headingText() const;
    QString checkStatusText() const;

    // Redraws every row from the state.
    void initList();

private:
    QWidget *addRow(QVBoxLayout *column, const QString &label, QWidget *value, int height = 32);
    QLabel *valueLabel();
    void showPreview();

    InfoDialogState *state_ = nullptr;
    TileThumbnails *thumbnails_ = nullptr;
    QLabel *heading_ = nullptr;
    QLabel *preview_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *description_ = nullptr;
    QLabel *link_ = nullptr;
    QLabel *exportText_ = nullptr;
    QLabel *created_ = nullptr;
    QLabel *updated_ = nullptr;
    QLabel *creator_ = nullptr;
    QLabel *sizeLabel_ = nullptr;
    QLabel *size_ = nullptr;
    QWidget *countRow_ = nullptr;
    QLabel *countLabel_ = nullptr;
    QLabel *count_ = nullptr;
    QPushButton *done_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QToolButton *copy_ = nullptr;
    QToolButton *qr_ = nullptr;
    QCheckBox *export_ = nullptr;
    QCheckBox *sync_ = nullptr;
    QWidget *checkBlock_ = nullptr;
    QPushButton *checkNow_ = nullptr;
    QLabel *checkStatus_ = nullptr;
    SpinnerRing *spinner_ = nullptr;
    QLabel *recovered_ = nullptr;
    QPushButton *checkCancel_ = nullptr;
    QPushButton *fix_ = nullptr;
    std::vector<std::pair<QString, QLabel *>> rows_;
};
