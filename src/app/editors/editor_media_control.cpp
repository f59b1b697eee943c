/*
 * Shows the media file of a question draft, or a box that invites the user to pick one. Clicks go
 * to the logic object, which owns the draft; its changed signal leads back to refresh(), which
 * compares the draft's path with the one on display and swaps the view if needed. Pictures are
 * decoded on a worker and arrive in their label later, playable files get a widget from the port,
 * and whatever remains is shown as text.
 */
#include "app/editors/editor_media_control.h"

#include "app/editors/question_editor_logic.h"
#include "base/async.h"
#include "base/file_util.h"
#include "base/workers/worker_task.h"

#include <QEvent>

#include <algorithm>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QCoro::Task<> mediaDecodeInto(QPointer<QLabel> label, QString path, QSize box, bool cover)
{
    // The job captures values only, so it never touches the label. It returns a QImage because a
    // QPixmap belongs to the GUI thread, where the coroutine converts it.
    auto work = [path, box, cover] {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        QSize scaled;
        // Covering makes the shorter side fill the box, fitting keeps the longer side inside it.
        // For an 800x400 picture and a 100x100 box that is 200x100 or 100x50. A very flat picture,
        // such as 10000x10, would round to a height of 0, hence the minimum of one pixel. If the
        // size cannot be read, `scaled` stays invalid.
        if (size.isValid() && !size.isEmpty())
            scaled = size.scaled(box, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        QImage image = QuestionEditorDraft::readScaled(reader, scaled);
        // Cuts the overhang equally from both sides: 200x100 for a 100x100 box is copied from x =
        // 50.
        if (cover && !image.isNull() && (image.width() > box.width() || image.height() > box.height()))
            image = image.copy((image.width() - box.width()) / 2, (image.height() - box.height()) / 2,
                               std::min(box.width(), image.width()), std::min(box.height(), image.height()));
        return image;
    };
    const QImage image = co_await onWorker<QImage>(std::move(work), WorkerPool::PictureDecode);
    // Decodes can finish out of order, or after the label is gone. The path stored on the label
    // names the latest request, so a late result for another file is dropped.
    if (label && label->property("picturePath").toString() == path)
        label->setPixmap(QPixmap::fromImage(image));
}

bool mediaIsPicture(const QString &path)
{
    // The kind is judged by the last suffix, ignoring case, and the file is not opened.
    // "photo.JPG" counts as a picture.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("png") || suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
}

bool mediaIsPlayable(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("mp4") || suffix == QLatin1String("mp3") || suffix == QLatin1String("m4a")
           || suffix == QLatin1String("wav") || suffix == QLatin1String("mov");
}

} // namespace

void showPictureScaled(QLabel *label, const QString &path, QSize box, bool cover)
{
    // Must be set before the decode starts, since the result is accepted only if it matches. The
    // old pixmap is cleared so that it does not stay visible under the new path.
    label->setProperty("picturePath", path);
    label->setPixmap(QPixmap());
    fireAndForget(mediaDecodeInto(QPointer<QLabel>(label), path, box, cover));
}

EditorMediaControl::EditorMediaControl(QuestionEditorLogic &logic, MediaWidgetPorts port, QWidget *parent)
    : QFrame(parent), _logic(logic), _port(std::move(port))
{
    setObjectName(QStringLiteral("mediaControl"));
    setStyleSheet(QStringLiteral("#mediaControl { background: white; border: 2px dotted #C8C8C8; border-radius: 8px; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);

    _add = new QWidget(this);
    _add->setObjectName(QStringLiteral("mediaAddBox"));
    _add->setFixedHeight(100);
    _add->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so eventFilter() watches this box for the mouse
    // release.
    _add->installEventFilter(this);
    auto *addColumn = new QVBoxLayout(_add);
    auto *plus = new QLabel(QStringLiteral("+"), _add);
    plus->setAlignment(Qt::AlignCenter);
    plus->setStyleSheet(QStringLiteral("font-size: 30px; color: #007AFF; border: none;"));
    auto *hint = new QLabel(tr("Select a Movie or Image file."), _add);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: #525452; border: none;"));
    addColumn->addWidget(plus);
    addColumn->addWidget(hint);
    column->addWidget(_add);

    _filled = new QWidget(this);
    _filled->setObjectName(QStringLiteral("mediaFilledBox"));
    _filled->setFixedHeight(200);
    auto *filledColumn = new QVBoxLayout(_filled);
    filledColumn->setContentsMargins(0, 0, 0, 0);
    auto *topRow = new QHBoxLayout;
    topRow->addStretch(1);
    _delete = new QToolButton(_filled);
    _delete->setObjectName(QStringLiteral("mediaDeleteButton"));
    _delete->setIcon(QIcon(QStringLiteral(":/images/questions/icon_delete.png")));
    _delete->setIconSize(QSize(19, 19));
    _delete->setAutoRaise(true);
    _delete->setToolTip(tr("Delete"));
    topRow->addWidget(_delete);
    filledColumn->addLayout(topRow);
    column->addWidget(_filled);

    connect(_delete, &QToolButton::clicked, this, [this] { _logic.removeMedia(); });
    connect(&_logic, &QuestionEditorLogic::changed, this, &EditorMediaControl::refresh);
    // Needs both boxes and their layouts in place, and picks which of the two is visible for media
    // the draft already has.
    refresh();
}

bool EditorMediaControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _add && event->type() == QEvent::MouseButtonRelease) {
        fireAndForget(_logic.pickMedia());
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void EditorMediaControl::refresh()
{
    const QString path = _logic.draft().media.path;
    // A path whose file no longer exists is treated like no media, so the add box returns.
    const bool present = !path.isEmpty() && QFileInfo(path).isFile();
    _add->setVisible(!present);
    _filled->setVisible(present);
    if (!present) {
        if (_view)
            _view->deleteLater();
        _view = nullptr;
        _shownPath.clear();
        return;
    }
    // The signal can also arrive with the media unchanged. Keeping the view avoids a new decode or
    // a rebuilt player, but it also means that new content under the same path is not picked up.
    if (path == _shownPath && _view)
        return;
    if (_view)
        _view->deleteLater();
    _shownPath = path;
    QWidget *view = nullptr;
    if (mediaIsPicture(path)) {
        auto *label = new QLabel(_filled);
        label->setAlignment(Qt::AlignCenter);
        showPictureScaled(label, path, QSize(320, 170), false);
        view = label;
    } else if (mediaIsPlayable(path) && _port.make) {
        view = _port.make(path, true, _filled);
    }
    // Reached for an unknown suffix, for a port without a factory, and when the factory returns
    // null. A known kind shows its original name, or the file name if that is empty.
    if (!view) {
        auto *label = new QLabel(_filled);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        const QString name = _logic.draft().media.originalContentFileName;
        label->setText(mediaIsPlayable(path) || mediaIsPicture(path) ? (name.isEmpty() ? QFileInfo(path).fileName() : name)
                                                           : tr("Unsupport %1").arg(path));
        view = label;
    }
    view->setObjectName(QStringLiteral("mediaView"));
    view->setMinimumHeight(150);
    // The cast relies on the constructor having given _filled a QVBoxLayout. The stretch of 1
    // gives the view the height left under the delete button.
    static_cast<QVBoxLayout *>(_filled->layout())->addWidget(view, 1);
    _view = view;
}
