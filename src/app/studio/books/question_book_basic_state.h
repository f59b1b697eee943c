#pragma once

#include "app/kit/thumbnails/update_file_image.h"
#include "questions/question_book.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The state and rules of the question book header dialog apart from its
// widgets: the title, time, the two settings and the cover (a built-in
// cover or a picked picture), what the preview shows, and Save, which
// writes the cover picture into the book's folder and then fills the
// record. Save changes the record only once the cover file is in place, so a
// failure leaves both the book and its folder as they were.
class QuestionBookBasicState {
public:
    // "DefaultCover1" ... "DefaultCover12".
    static const QStringList defaultCovers;
    // Digits the time field takes: more would not fit the stored minutes.
    static constexpr int maxTimeDigits = 9;

    // `book` null: a new book of `type` ("Exam" or "Ques").
    QuestionBookBasicState(QuestionBookPtr book, std::optional<QString> type);

    // The book edited (or the fresh one); changed in place by save().
    QuestionBookPtr book;
    std::optional<QString> type;
    QString title;
    QString timeText;
    // The built-in cover chosen; wins over the picked picture.
    std::optional<QString> chosenCover;
    // The picture file shown when no built-in cover is chosen: the book's
    // own cover, or a file picked from the disk.
    std::optional<QString> pickedPicture;
    std::optional<QString> coverUpdateTime;
    bool coverMenuUsed = false;
    bool showResult = false;
    bool limitToOneResponse = false;
    // The book has no creator yet: the dialog creates it.
    bool creating = false;
    // The cover marked in the cover pane, not yet taken.
    std::optional<QString> markedCover;

    // ---- the preview ----
    // A picture file with its update time, or none for a built-in cover.
    std::optional<UpdateFileImage> previewFile() const;
    // The built-in cover's name when no picture is shown ("DefaultCover2"
    // when none is chosen).
    QString previewDefaultCover() const;
    QString previewTitle() const;
    // "Time: 30 Min  Question: 5"; a time of 0 while the field is empty.
    QString previewLine() const;
    int questionCount() const;
    // "EXAMINATION" / "QUESTIONNAIRE"; empty without a type.
    QString typeBadge() const;

    // ---- the cover menu ----
    // Asks for a picture file; none when cancelled. The program's picker
    // (kind "image") unless replaced.
    std::function<QCoro::Task<std::optional<QString>>()> pickPicture;
    // "Photo Album": a picked file becomes the picture (tagged now); a
    // cancelled pick keeps the picture. Either way the built-in cover goes.
    QCoro::Task<> pickAlbum();
    // "Default Cover": the pane opens with the chosen cover marked.
    void openCoverPane();
    void markCover(const QString &name) { markedCover = name; }
    // "Done" of the cover pane: the marked cover is the chosen one.
    void takeMarkedCover();

    // Keeps digits only.
    static QString digitsOnly(const QString &text);

    // "Title can not be empty!" (localised) for an empty title; none when
    // the book may be saved.
    std::optional<QString> check() const;
    // Writes the cover file and fills the record. Throws (with the record
    // and the folder unchanged) when the cover cannot be written or the old
    // one cannot be removed.
    QCoro::Task<> save();

    // The name a picked picture is stored under: a new id with ".png" when
    // the path ends with ".png" (exact case), ".jpg" otherwise.
    static QString coverNameFor(const QString &pickedPath);
};
