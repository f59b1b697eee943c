#pragma once

#include "app/studio/archives/import_choice_ports.h"
#include "questions/question_type.h"
#include "archives/question_import_results.h"
#include "base/completion.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What an import-choice dialog does, without the widget: the rows with the
// choice of each, the choices set one by one or all at once, the count lines
// above the list, and Done and Cancel. The record it settles is its own
// copy of the import's result; a choice is written straight into it, so it
// is what Done hands on.
//
// Done applies the choices, shows what follows, removes the unzip folder
// and then reports finished(); a failure is reported in an alert (the
// routines store all or nothing of what failed), the folder still removed.
// Cancel removes the folder where the dialog owns it and reports
// finished(). Either runs once.
class ImportChoiceLogic : public QObject {
    Q_OBJECT
public:
    struct Row {
        QString title;
        // The question's type name; empty for a book.
        QString type;
        int compareResult = 0;
        ImportBookExecState state = ImportBookExecState::Skip;
    };
    struct Choice {
        QString label;
        ImportBookExecState state;
    };

    explicit ImportChoiceLogic(ImportChoicePorts hooks, QObject *parent = nullptr);
    ~ImportChoiceLogic() override;

    virtual int rowCount() const = 0;
    virtual Row row(int index) const = 0;
    // The segments of a row, left to right, and their width: overwrite,
    // copy and Skip unless a dialog offers others.
    virtual std::vector<Choice> choices() const;
    virtual int segmentWidth() const { return 60; }
    // The buttons under the list that set every row.
    virtual std::vector<Choice> bulkChoices() const;
    // The lines above the list, top to bottom.
    virtual QStringList lines() const = 0;
    virtual QString unZipDirectoryPath() const = 0;

    void setState(int index, ImportBookExecState state);
    void setAll(ImportBookExecState state);
    // The next or previous segment of a row (the keyboard's arrows).
    void step(int index, int delta);

    bool busy() const { return _running; }
    bool ended() const { return _ended; }
    QCoro::Task<> done();
    QCoro::Task<> cancel();
    // Completes once no Done is under way: the folder the dialog works
    // from is in use until then.
    QCoro::Task<> settled();

    // "Failed to import File", a line break and the error's text.
    static QString failureText(const QString &error);
    // The age tag of a row: "New", "Old" or nothing.
    static QString ageText(int compareResult);

signals:
    void changed();
    // Done or Cancel has ended: the dialog closes.
    void finished();

protected:
    virtual void applyState(int index, ImportBookExecState state) = 0;
    virtual void applyAll(ImportBookExecState state) = 0;
    // Applies the choices and shows what follows. Works on copies only: it
    // runs on when the dialog is gone.
    virtual QCoro::Task<> runImport(ImportChoicePorts hooks) = 0;
    // Cancel removes the unzip folder (the third dialog leaves it to its
    // opener).
    virtual bool cancelRemovesFolder() const { return true; }

    static QString bookTitle(QuestionBook &book);

    ImportChoicePorts _hooks;

private:
    bool _running = false;
    bool _ended = false;
    std::optional<Completion<bool>> _work;
};

// The question conflicts of a question archive, or of the questions of
// chosen books: Done applies them and shows the counts.
class QuestionConflictsLogic : public ImportChoiceLogic {
    Q_OBJECT
public:
    QuestionConflictsLogic(ImportQuestionsFromQBZResult data, ImportChoicePorts hooks, QObject *parent = nullptr);
    const ImportQuestionsFromQBZResult &data() const { return _data; }

    int rowCount() const override;
    Row row(int index) const override;
    QStringList lines() const override;
    QString unZipDirectoryPath() const override { return _data.unZipDirectoryPath; }

protected:
    void applyState(int index, ImportBookExecState state) override;
    void applyAll(ImportBookExecState state) override;
    QCoro::Task<> runImport(ImportChoicePorts hooks) override;

private:
    const ImportQuestion *at(int index) const;
    ImportQuestionsFromQBZResult _data;
};

// The book conflicts of a question-book archive: Done applies them and
// then offers the question conflicts they leave, or shows the counts.
class BookConflictsLogic : public ImportChoiceLogic {
    Q_OBJECT
public:
    BookConflictsLogic(ImportQuestionBookFromFQZResult data, ImportChoicePorts hooks, QObject *parent = nullptr);
    const ImportQuestionBookFromFQZResult &data() const { return _data; }

    int rowCount() const override { return int(_data.bookConflicts.size()); }
    Row row(int index) const override;
    QStringList lines() const override;
    QString unZipDirectoryPath() const override { return _data.unZipDirectoryPath; }

protected:
    void applyState(int index, ImportBookExecState state) override;
    void applyAll(ImportBookExecState state) override;
    QCoro::Task<> runImport(ImportChoicePorts hooks) override;

private:
    ImportQuestionBookFromFQZResult _data;
};

// The question conflicts left after a book import. Its opener removes the
// unzip folder, so Cancel only closes.
class RemainingConflictsLogic : public ImportChoiceLogic {
    Q_OBJECT
public:
    RemainingConflictsLogic(ImportQuestionBookFromDialogResult data, ImportChoicePorts hooks,
                            QObject *parent = nullptr);
    const ImportQuestionBookFromDialogResult &data() const { return _data; }

    int rowCount() const override { return int(_data.duplicatedQuestions.size()); }
    Row row(int index) const override;
    QStringList lines() const override;
    QString unZipDirectoryPath() const override { return _data.unZipDirectoryPath; }

protected:
    void applyState(int index, ImportBookExecState state) override;
    void applyAll(ImportBookExecState state) override;
    QCoro::Task<> runImport(ImportChoicePorts hooks) override;
    bool cancelRemovesFolder() const override { return false; }

private:
    ImportQuestionBookFromDialogResult _data;
};

// The books of a question-book archive whose questions go into the
// library: each row on import or Skip.
class ImportByBookLogic : public ImportChoiceLogic {
    Q_OBJECT
public:
    ImportByBookLogic(ImportQuestionFromFQZResult data, ImportChoicePorts hooks, QObject *parent = nullptr);
    const ImportQuestionFromFQZResult &data() const { return _data; }

    int rowCount() const override { return int(_data.books.size()); }
    Row row(int index) const override;
    std::vector<Choice> choices() const override;
    int segmentWidth() const override { return 80; }
    std::vector<Choice> bulkChoices() const override;
    QStringList lines() const override;
    QString unZipDirectoryPath() const override { return _data.unZipDirectoryPath; }

protected:
    void applyState(int index, ImportBookExecState state) override;
    void applyAll(ImportBookExecState state) override;
    QCoro::Task<> runImport(ImportChoicePorts hooks) override;

private:
    ImportQuestionFromFQZResult _data;
};
