#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>

class QuestionBookPageLogic;
class Question;

// The rows of the question book page: the book's questions in view mode,
// the edit list in edit mode. A move in the edit list moves its row (the
// points fields go with their rows), new points repaint, anything else
// resets the rows.
class QuestionBookQuestionModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        QuestionIdRole = Qt::UserRole + 1,
        TypeRole,
        // The badge: the 1-based position.
        PositionRole,
        PointsRole,
        // Exam questions carry points.
        ShowsPointsRole,
    };

    explicit QuestionBookQuestionModel(QuestionBookPageLogic &logic, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool editMode() const { return _edit; }

public slots:
    // The mode or the book changed.
    void refresh();

private:
    void listChanged();
    void listMoved(int from, int to);
    QStringList currentIds() const;

    QPointer<QuestionBookPageLogic> _logic;
    bool _edit = false;
    QStringList _ids;
};
