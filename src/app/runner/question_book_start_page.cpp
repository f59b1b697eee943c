/*
 * Shows a question book's cover, title and facts with the controls that start a run. The content
 * under the title bar is thrown away and built anew whenever the logic or one of the watched
 * states changes, so pointers to its widgets last until the next rebuild. Starting is a coroutine:
 * it asks the logic to start, pushes the run page, sleeps until that page is destroyed and then
 * reads the pause record again. _running spans all of that and keeps a second start out, also
 * across rebuilds.
 */
#include "app/runner/question_book_start_page.h"

#include "app/kit/navigator.h"
#include "app/kit/page_close_watch.h"
#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/kit/thumbnails/default_cover.h"
#include "app/runner/exec_questions_page.h"
#include "app/runner/question_content_file.h"
#include "app/runner/start_logic.h"
#include "app/session/state_scope.h"
#include "base/async.h"
#include "base/loading_manager.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace start_page {

// The cover card: the picture filling a 268-wide card of proportions
// 1.34 : 1 with rounded corners, and the kind word on a dark band. The
// picture is decoded on a worker at the card's size, through the page's
// cache, so a new drawing of the page decodes nothing again.
class CoverCard : public QWidget {
public:
    CoverCard(QString path, QString word, BookCoverCache &covers, QWidget *parent = nullptr)
        : QWidget(parent), _path(std::move(path)), _word(std::move(word)), _covers(&covers)
    {
        setObjectName(QStringLiteral("startCover"));
        setFixedSize(268, int(268 / 1.34));
        // A path that begins with a colon is a Qt resource. For a file the modification time
        // becomes the version, so a cover replaced under the same name is asked for anew.
        if (!_path.startsWith(QLatin1Char(':')))
            _version = QString::number(QFileInfo(_path).lastModified().toMSecsSinceEpoch());
        connect(&covers, &BookCoverCache::coverReady, this, [this](const QString &path) {
            // The cache serves more than this card, so pictures with another path are passed over,
            // and once the card has its picture it asks no more.
            if (path == _path && _picture.isNull())
                fetch();
        });
        connect(&covers, &BookCoverCache::coverTooLarge, this, [this](const QString &path) {
            // Nothing is stored here: painting asks refusal(), which asks the cache, so a repaint
            // is enough to show the text.
            if (path == _path)
                update();
        });
        // Comes after both connections, so an answer to this first request cannot be missed.
        fetch();
    }
    bool ready() const { return !_picture.isNull(); }
    // The text shown on the card instead of a picture refused for its size.
    QString refusal() const
    {
        const std::optional<QSize> size = _covers ? _covers->tooLarge(_path, _version) : std::nullopt;
        return size ? QuestionContentView::tooLargeText(*size) : QString();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 12, 12);
        // The clip must be set before anything is painted, because the ground, the picture and the
        // band all get their rounded corners from it.
        painter.setClipPath(clip);
        painter.fillRect(rect(), QColor(0xE8, 0xEC, 0xF2));
        if (!_picture.isNull())
            painter.drawImage(rect(), _picture);
        else if (const QString refused = refusal(); !refused.isEmpty())
            QuestionContentView::paintRefusal(painter, rect().adjusted(0, 0, 0, -30), refused, QColor(0x44, 0x44, 0x44));
        // The band is painted last and half transparent, so the picture shows through it. A
        // refusal text is kept out of these lowest 30 pixels by the adjusted rectangle above.
        const QRect band(0, height() - 30, width(), 30);
        painter.fillRect(band, QColor(0, 0, 0, 110));
        QFont font = painter.font();
        font.setPointSize(12);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(band.adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, _word);
    }

private:
    void fetch()
    {
        if (!_covers)
            return;
        const qreal ratio = devicePixelRatioF();
        // The card's size is turned into device pixels for a sharp picture. A null image means
        // there is nothing to show yet or at all; the grey ground stays, and coverReady may lead
        // here again.
        QImage image = _covers->cover(_path, _version, (QSizeF(size()) * ratio).toSize());
        if (image.isNull())
            return;
        image.setDevicePixelRatio(ratio);
        _picture = std::move(image);
        update();
    }

    QString _path;
    QString _version;
    QString _word;
    // The card does not own the cache. The page does, and may destroy it before the card; the
    // pointer is then null and the card asks nothing.
    QPointer<BookCoverCache> _covers;
    QImage _picture;
};

// The label has no parent yet; the layout it is added to gives it one.
QLabel *styled(const QString &text, const QString &style, const QString &name = {})
{
    auto *label = new QLabel(text);
    label->setStyleSheet(style);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

} // namespace start_page

QString QuestionBookStartPage::kindWord(bool exam) { return exam ? tr("EXAMINATION") : tr("QUESTIONNAIRE"); }

QuestionBookStartPage::QuestionBookStartPage(RunnerPorts context, bool preview, QWidget *parent)
    : QWidget(parent), _logic(new StartLogic(std::move(context), preview, this)),
      _covers(new BookCoverCache(16ll * 1024 * 1024, this))
{
    setObjectName(QStringLiteral("questionBookStartPage"));
    // A plain widget does not paint its palette's window colour by itself; this makes it do so.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xF5, 0xF6, 0xF9));
    setPalette(palette);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("startAppBar"));
    bar->setStyleSheet(QStringLiteral("#startAppBar{background:white;}"));
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    _back = new QToolButton;
    _back->setObjectName(QStringLiteral("startBack"));
    _back->setIcon(QIcon(QStringLiteral(":/icons/back.svg")));
    _back->setIconSize(QSize(24, 24));
    _back->setAutoRaise(true);
    _back->setToolTip(tr("Back"));
    barRow->addWidget(_back);
    _title = new QLabel;
    _title->setObjectName(QStringLiteral("startTitle"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setStyleSheet(QStringLiteral("color:black;font-size:20px;font-weight:bold;"));
    barRow->addWidget(_title, 1);
    barRow->addSpacing(34);
    outer->addWidget(bar);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    // This column stays for the page's life, and rebuild() swaps the single widget inside it.
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(20, 0, 20, 30);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    connect(_back, &QToolButton::clicked, this, &QuestionBookStartPage::closeRequested);
    connect(_logic, &StartLogic::changed, this, &QuestionBookStartPage::rebuild);
    // The scope is optional. Without it the page follows the logic alone and offers no resume box.
    if (StateScope *scope = _logic->context().scope) {
        connect(&scope->currentPublishedQuestionBookProvider, &StateHolderBase::changed, this,
                &QuestionBookStartPage::rebuild);
        connect(&scope->resumeWithSavedDataProvider, &StateHolderBase::changed, this, &QuestionBookStartPage::rebuild);
    }
    // The page is drawn once with what is known now, and the pause record is read afterwards. A
    // preview does not read it.
    rebuild();
    if (!preview)
        fireAndForget(reload());
}

bool QuestionBookStartPage::coverReady() const
{
    // CoverCard declares no Q_OBJECT, so qobject_cast cannot be used for it. A page without a book
    // has no card and counts as not ready.
    auto *card = dynamic_cast<start_page::CoverCard *>(_cover);
    return card && card->ready();
}

QString QuestionBookStartPage::coverRefusal() const
{
    auto *card = dynamic_cast<start_page::CoverCard *>(_cover);
    return card ? card->refusal() : QString();
}

// Does not redraw by itself; the page is rebuilt when the logic emits changed.
QCoro::Task<> QuestionBookStartPage::reload() { co_await _logic->loadPauseRecord(); }

void QuestionBookStartPage::rebuild()
{
    if (_content) {
        _column->removeWidget(_content);
        // A rebuild can be set off by a widget in the old content, such as the resume box changing
        // the state this page watches. That widget must survive its own signal, so deletion waits
        // for the event loop.
        _content->deleteLater();
    }
    // Cleared before the early return below, so no pointer is left to the content being deleted,
    // and a widget that is not built this time reads as null.
    _start = nullptr;
    _resume = nullptr;
    _onceOnly = nullptr;
    _answered = nullptr;
    _info = nullptr;
    _cover = nullptr;
    _content = new QWidget;
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _column->addWidget(_content);

    const bool preview = _logic->preview();
    const PublishedQuestionBookPtr published = _logic->publishedBook();
    const QuestionBookPtr own = _logic->ownBook();
    // With no book at all the page keeps an empty content widget and a blank title until a later
    // change brings one.
    if (!published && !own) {
        _title->clear();
        return;
    }
    // Where both books exist the published one is used, here and for the facts below.
    const bool exam = published ? published->isExam() : own->type == QStringLiteral("Exam");
    const QString title = published ? published->title() : own->title.value_or(QString());
    const int minutes = published ? published->timeValue() : own->timeValue();
    const size_t count = published ? published->questions.value_or(std::vector<Json>{}).size()
                                   : own->questions.value_or(std::vector<Question>{}).size();
    const QuestionScores &scores = published ? published->scores : own->scores;
    // Adds up the points of every entry in the scores, so 5, 10 and 10 give 25. The sum is shown
    // for an exam alone.
    qint64 total = 0;
    for (const auto &[id, points] : scores)
        total += points;
    // An own book's cover is taken if it names an existing file; a missing or deleted file falls
    // back to the default cover instead of leaving the card empty.
    QString cover;
    if (published)
        cover = coverSource(questionBookCover(*published));
    else if (own && !own->cover().isEmpty() && QFileInfo(own->cover()).isFile())
        cover = own->cover();
    else
        cover = defaultCoverResource(own->defaultCover);
    _title->setText(title);

    column->addSpacing(30);
    auto *card = new start_page::CoverCard(cover, kindWord(exam), *_covers);
    _cover = card;
    _coverPath = cover;
    column->addWidget(card, 0, Qt::AlignHCenter);
    column->addWidget(start_page::styled(title, QStringLiteral("color:black;font-size:22px;"),
                                         QStringLiteral("startBookTitle")));
    _info = new QWidget;
    _info->setObjectName(QStringLiteral("startInfo"));
    auto *info = new QHBoxLayout(_info);
    // Holds the layout pointer by value and adds one captioned value for each call; the stretches
    // before and after the calls keep the group centred.
    auto cell = [info](const QString &label, const QString &value) {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->addWidget(start_page::styled(label + QLatin1Char(':'), QStringLiteral("font-size:13px;")));
        v->addWidget(start_page::styled(value, QStringLiteral("font-size:20px;")));
        info->addWidget(box);
    };
    info->addStretch(1);
    cell(tr("Time"), tr("%1 Min").arg(minutes));
    cell(tr("Number of %1").arg(kindWord(exam)), QString::number(count));
    if (exam)
        cell(tr("Total Points"), QString::number(total));
    info->addStretch(1);
    column->addWidget(_info);
    column->addSpacing(30);

    const bool onceOnly = published ? published->limitToOneResponse() : own->limitToOneResponse();
    // This is a notice and does not block anything; whether the button is there and enabled is
    // decided below.
    if (onceOnly) {
        _onceOnly = start_page::styled(tr("Execution is permitted only once"),
                                       QStringLiteral("color:red;font-size:22px;"), QStringLiteral("startOnceOnly"));
        column->addWidget(_onceOnly);
        column->addSpacing(30);
    }
    // An answered book gets a message in place of the button, so _start stays null. A result of 1
    // selects the wording for an answer not sent yet. A preview shows the button whatever was
    // answered.
    if (!preview && _logic->alreadyAnswered()) {
        const QString text = published->alreadySendResult() == 1 ? tr("Already answered(sending is pending).")
                                                                 : tr("Already answered.");
        _answered = start_page::styled(text, QStringLiteral("color:red;font-size:22px;"), QStringLiteral("startAnswered"));
        column->addWidget(_answered);
    } else {
        _start = new QPushButton(tr("Start"));
        _start->setObjectName(QStringLiteral("startButton"));
        _start->setFixedWidth(200);
        _start->setMinimumHeight(44);
        _start->setStyleSheet(QStringLiteral("QPushButton{background:rgb(0,122,255);color:white;font-size:17px;"
                                             "border:none;border-radius:8px;}"
                                             "QPushButton:disabled{background:#A8C8F0;}"));
        // A rebuild can happen while a start is under way; without the check of _running the new
        // button would be enabled again.
        _start->setEnabled(_logic->canStart() && !_running);
        connect(_start, &QPushButton::clicked, this, [this] { fireAndForget(start()); });
        column->addWidget(_start, 0, Qt::AlignHCenter);
    }
    if (!preview && _logic->hasPauseRecord() && _logic->context().scope) {
        _resume = new QCheckBox(tr("Resume with saved data"));
        _resume->setObjectName(QStringLiteral("startResume"));
        _resume->setFixedWidth(300);
        // Set before the signal is connected, so showing the stored value does not write it back.
        _resume->setChecked(_logic->context().scope->resumeWithSavedDataProvider.value());
        // The connection may outlive the scope, so the handler holds a guarded pointer and does
        // nothing once the scope is gone.
        QPointer<StateScope> scope = _logic->context().scope;
        connect(_resume, &QCheckBox::toggled, this, [scope](bool on) {
            if (scope)
                scope->resumeWithSavedDataProvider.set(on);
        });
        column->addWidget(_resume, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

QCoro::Task<> QuestionBookStartPage::start()
{
    // The disabled button is not enough by itself, because start() can also be called from code.
    if (_running)
        co_return;
    _running = true;
    // The page can be destroyed while the coroutine waits. After a wait this pointer is checked
    // before any member is touched.
    QPointer<QuestionBookStartPage> self(this);
    // There is no button when the book is already answered or absent.
    if (_start)
        _start->setEnabled(false);
    const StartLogic::Started started = co_await _logic->start();
    if (!self)
        co_return;
    // Missing files are the one outcome reported here; after any other failure the page just
    // becomes usable again.
    if (started == StartLogic::Started::filesMissing)
        LoadingManager::showErrorSync(tr("File has not been downloaded yet"));
    Navigator *navigator = _logic->context().navigator;
    if (started != StartLogic::Started::started || !navigator) {
        // Must be cleared before rebuild(), which reads it to decide whether the new button is
        // enabled.
        _running = false;
        rebuild();
        co_return;
    }
    QPointer<Navigator> nav(navigator);
    QWidget *shownPage = navigator->pushBuilt(
        [this, nav]() -> QWidget * {
            auto *page = new ExecQuestionsPage(_logic->context());
            QPointer<QWidget> shown(page);
            // The page is also the context object, so the connection goes away with it. Both
            // captured pointers are guarded, because a pop may destroy the page or the navigator
            // may be gone.
            connect(page, &ExecQuestionsPage::closeRequested, page, [nav, shown] {
                // Pops the run page and whatever was opened over it.
                for (int left = 32; nav && shown && left > 0; --left) {
                    // The routes are searched again before each pop. With one page opened over the
                    // run page it takes two pops; then the run page is no longer found and the
                    // pages below stay. The limit of 32 ends the loop even if a pop removes
                    // nothing.
                    bool present = false;
                    for (const Navigator::Route &route : nav->routes())
                        present = present || route.widget == shown;
                    if (!present)
                        break;
                    nav->pop();
                }
            });
            return page;
        },
        QStringLiteral("/execQuestions"));
    QPointer<QObject> watched(shownPage);
    // The coroutine stays here for as long as the run page lives, with _running still set, so no
    // second run can be started from this page meanwhile.
    co_await untilDestroyed(watched);
    if (!self)
        co_return;
    _running = false;
    // The run may have left or used up a pause record, so it is read again for the resume box.
    co_await reload();
}
