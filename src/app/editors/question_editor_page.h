#pragma once

#include "app/session/media_widget_ports.h"

#include <QCoroTask>

#include <QPointer>
#include <QWidget>

class EditorMediaControl;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QuestionEditorLogic;

// The editor of one question, the same frame for the nine types: a bar with
// the close button, the title and Save; below it the media, the detail field
// and the type's own rows. Close leaves without storing (closed(false)); a
// stored save leaves with closed(true); a refused or failed save keeps the
// page as it is.
class QuestionEditorPage : public QWidget {
    Q_OBJECT
public:
    // The page takes the logic over.
    QuestionEditorPage(QuestionEditorLogic *logic, MediaWidgetPorts media, QWidget *parent = nullptr);

    QuestionEditorLogic &logic() { return *_logic; }
    QLabel *titleLabel() const { return _title; }
    QToolButton *closeButton() const { return _close; }
    QToolButton *saveButton() const { return _save; }
    QPlainTextEdit *detailField() const { return _detail; }
    QCheckBox *requiredBox() const { return _required; }
    QComboBox *subtypeBox() const { return _subtype; }
    EditorMediaControl *mediaControl() const { return _media; }
    QWidget *rowsArea() const { return _rows; }
    QPushButton *addButton() const { return _add; }
    // The Point editor's "Change picture" (null for other types).
    QPushButton *changePictureButton() const { return _changePicture; }

    void close();
    QCoro::Task<> save();

signals:
    void closed(bool saved);

private:
    void rebuildRows();
    // Gives the focus to the control named `control` in the row of `id`.
    void focusRowControl(const QString &id, const char *control);
    void refresh();
    QWidget *textRow(const QString &id);
    QWidget *pairRow(const QString &id);
    QWidget *blankItem(const QString &id);
    QWidget *pictureRow(const QString &id);
    QWidget *pinRow(const QString &id);

    QuestionEditorLogic *_logic;
    QLabel *_title = nullptr;
    QToolButton *_close = nullptr;
    QToolButton *_save = nullptr;
    QScrollArea *_scroll = nullptr;
    EditorMediaControl *_media = nullptr;
    QPlainTextEdit *_detail = nullptr;
    QCheckBox *_required = nullptr;
    QComboBox *_subtype = nullptr;
    QWidget *_rows = nullptr;
    QVBoxLayout *_rowsColumn = nullptr;
    QPushButton *_add = nullptr;
    QPushButton *_changePicture = nullptr;
    bool _leaving = false;
};
