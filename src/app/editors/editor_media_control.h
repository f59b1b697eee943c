#pragma once

#include "app/session/media_widget_ports.h"

#include <QFrame>
#include <QPointer>
#include <QString>

class QLabel;
class QStackedLayout;
class QToolButton;
class QuestionEditorLogic;

// The media of the question at the top of every editor: a still of the
// chosen picture, video or audio with a delete mark, or, without media, a box
// that picks a movie or picture. Videos and audio are shown through the
// media widget port; without a maker the file's name stands for them.
class EditorMediaControl : public QFrame {
    Q_OBJECT
public:
    EditorMediaControl(QuestionEditorLogic &logic, MediaWidgetPorts port, QWidget *parent = nullptr);

    QToolButton *deleteButton() const { return _delete; }
    QWidget *addBox() const { return _add; }
    // What shows the media now; null without media.
    QWidget *view() const { return _view; }
    QString shownPath() const { return _shownPath; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    QuestionEditorLogic &_logic;
    MediaWidgetPorts _port;
    QWidget *_add = nullptr;
    QWidget *_filled = nullptr;
    QToolButton *_delete = nullptr;
    QPointer<QWidget> _view;
    QString _shownPath;
};

// Shows a picture in the label scaled to `box` (cropped to cover it when
// `cover`), decoded on a worker; the label may go meanwhile.
void showPictureScaled(QLabel *label, const QString &path, QSize box, bool cover);
