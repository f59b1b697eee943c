#include "app/kit/navigator.h"

#include "app/kit/error_view.h"

#include "app/kit/page_close_watch.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <QCoroSignal>

#include <algorithm>
#include <functional>

// One route on screen: a page filling the host, or a dialog on its backdrop.
// A layer covers the whole host, so mouse input never reaches the routes
// beneath it: a press that a widget of the layer does not take ends at the
// layer (or the navigator), never at a sibling underneath.
class RouteLayer : public QWidget {
public:
    RouteLayer(Navigator *navigator, QWidget *content, QDialog *dialog,
               Navigator::DialogOptions options)
        : QWidget(navigator)
        , _content(content)
        , _dialog(dialog)
        , _options(options)
    {
        // A press on the backdrop must not take focus out of the dialog.
        setFocusPolicy(Qt::NoFocus);
        if (dialog)
            content->setParent(this, Qt::Widget);
        else
            content->setParent(this);
        content->setGeometry(rect());
    }

    QWidget *content() const { return _content; }
    bool isDialog() const { return _dialog != nullptr; }

    void placeContent()
    {
        if (!_content)
            return;
        if (!_dialog || _options.fillHost) {
            _content->setGeometry(rect());
            return;
        }
        const int margin = std::max(0, _options.margin);
        const QSize room = size() - QSize(2 * margin, 2 * margin);
        QSize want = _content->sizeHint().expandedTo(_content->minimumSizeHint());
        want = want.expandedTo(_content->minimumSize()).boundedTo(_content->maximumSize());
        if (_content->hasHeightForWidth())
            want.setHeight(std::max(want.height(), _content->heightForWidth(want.width())));
        want = want.boundedTo(room.expandedTo(QSize(1, 1)));
        const QPoint topLeft((width() - want.width()) / 2, (height() - want.height()) / 2);
        _content->setGeometry(QRect(topLeft, want));
    }

protected:
    void resizeEvent(QResizeEvent *) override { placeContent(); }

    void paintEvent(QPaintEvent *) override
    {
        if (!_dialog || !_options.dimBackdrop)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 0x8A));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (!_dialog || !_content)
            return;
        if (_content->geometry().contains(event->position().toPoint()))
            return;
        if (_options.barrierDismissible)
            _dialog->done(Navigator::Dismissed);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Escape from a widget of the dialog that passed it on.
        if (_dialog && event->matches(QKeySequence::Cancel)) {
            event->accept();
            if (_options.canPop && _options.escapeResult)
                _dialog->done(*_options.escapeResult);
            else if (_options.barrierDismissible && _options.canPop)
                _dialog->done(Navigator::Dismissed);
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QPointer<QWidget> _content;
    QDialog *_dialog;
    Navigator::DialogOptions _options;
};

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
{
    connect(qApp, &QApplication::focusChanged, this, &Navigator::onFocusChanged);
}

Navigator::~Navigator()
{
    _tearingDown = true;
    // Closing the window in ~QWidget moves the focus: that signal must not
    // reach this object once its own part is gone.
    disconnect(qApp, &QApplication::focusChanged, this, &Navigator::onFocusChanged);
    // Wake every task awaiting a dialog: the dialog finishes as dismissed and
    // is deleted only after the queued wake-up has been delivered.
    for (auto it = _routes.rbegin(); it != _routes.rend(); ++it) {
        if (!it->dialog)
            continue;
        QDialog *dialog = it->dialog;
        dialog->removeEventFilter(this);
        disconnect(dialog, nullptr, this, nullptr);
        dialog->hide();
        dialog->setParent(nullptr);
        dialog->done(Dismissed);
        dialog->deleteLater();
    }
    _routes.clear();
}

void Navigator::registerRoute(const QString &name, PageFactory factory)
{
    _factories.insert(name, std::move(factory));
}

bool Navigator::hasRoute(const QString &name) const
{
    return _factories.contains(name);
}

QWidget *Navigator::pushNamed(const QString &name)
{
    const auto it = _factories.constFind(name);
    if (it == _factories.constEnd() || !*it)
        return nullptr;
    // A page that throws while it is built shows the error in its place.
    QWidget *page = ErrorView::build(*it);
    if (!page)
        return nullptr;
    push(page, name);
    return page;
}

QWidget *Navigator::pushBuilt(const std::function<QWidget *()> &make, const QString &name)
{
    QWidget *page = ErrorView::build(make);
    if (!page)
        return nullptr;
    push(page, name);
    return page;
}

void Navigator::push(QWidget *page, const QString &name)
{
    Entry entry;
    entry.name = name;
    entry.widget = page;
    entry.layer = new RouteLayer(this, page, nullptr, {});
    pushEntry(std::move(entry));
}

void Navigator::pushAndRemoveAll(QWidget *page, const QString &name)
{
    push(page, name);
    // Everything beneath the new page goes; dialogs are dismissed so that
    // their awaiting tasks go on.
    while (_routes.size() > 1) {
        Entry &below = _routes[_routes.size() - 2];
        if (below.dialog) {
            RouteLayer *layer = below.layer;
            below.dialog->done(Dismissed);
            if (indexOf(layer) >= 0)
                removeEntry(layer);
        } else {
            removeEntry(below.layer);
        }
    }
}

void Navigator::openDialog(QDialog *dialog, DialogOptions options, const QString &name)
{
    Entry entry;
    entry.name = name;
    entry.widget = dialog;
    entry.dialog = dialog;
    entry.options = options;
    entry.layer = new RouteLayer(this, dialog, dialog, options);
    RouteLayer *layer = entry.layer;
    dialog->installEventFilter(this);
    connect(dialog, &QDialog::finished, this, [this, layer] {
        if (indexOf(layer) >= 0)
            removeEntry(layer);
    });
    pushEntry(std::move(entry));
}

QCoro::Task<int> Navigator::showDialog(QDialog *dialog, DialogOptions options, QString name)
{
    QPointer<QDialog> guard(dialog);
    openDialog(dialog, options, name);
    if (!guard)
        co_return Dismissed;
    const int result = co_await dialogResult(dialog, Dismissed);
    co_return result;
}

void Navigator::pushEntry(Entry entry)
{
    entry.focusBefore = QApplication::focusWidget();
    if (!entry.focusBefore && window())
        entry.focusBefore = window()->focusWidget();
    RouteLayer *layer = entry.layer;
    _routes.push_back(std::move(entry));
    layer->setGeometry(rect());
    layer->placeContent();
    restack();
    layer->show();
    if (_routes.back().widget)
        _routes.back().widget->show();
    layer->placeContent();
    focusInto(layer);
    emit routesChanged();
}

void Navigator::removeEntry(RouteLayer *layer)
{
    const int index = indexOf(layer);
    if (index < 0)
        return;
    const bool wasTop = index == int(_routes.size()) - 1;
    QPointer<QWidget> focusBefore = _routes[index].focusBefore;
    if (QDialog *dialog = _routes[index].dialog)
        dialog->removeEventFilter(this);
    const bool isDialog = _routes[index].dialog != nullptr;
    _routes.erase(_routes.begin() + index);
    layer->hide();
    if (isDialog) {
        // A task awaiting the dialog is woken by a queued call that is posted
        // after this slot returns, and that call is dropped if the dialog is
        // gone by then: delete one event-loop turn later, behind it.
        QMetaObject::invokeMethod(
            layer, [layer] { layer->deleteLater(); }, Qt::QueuedConnection);
    } else {
        layer->deleteLater();
    }
    restack();
    if (wasTop && !_routes.empty()) {
        RouteLayer *top = _routes.back().layer;
        if (focusBefore && isInside(focusBefore, top))
            focusBefore->setFocus(Qt::OtherFocusReason);
        else
            focusInto(top);
    }
    emit routesChanged();
}

void Navigator::pop()
{
    if (_routes.size() <= 1)
        return;
    dismissTop();
}

void Navigator::dismissTop()
{
    Entry &top = _routes.back();
    RouteLayer *layer = top.layer;
    if (top.dialog)
        top.dialog->done(Dismissed);
    // A dialog whose finished() did not reach us (it had finished already)
    // is removed all the same.
    if (indexOf(layer) >= 0)
        removeEntry(layer);
}

bool Navigator::maybePop()
{
    if (_routes.empty())
        return false;
    const Entry &top = _routes.back();
    if (top.dialog) {
        if (!top.options.canPop)
            return false;
        dismissTop();
        return true;
    }
    if (_routes.size() <= 1)
        return false;
    dismissTop();
    return true;
}

void Navigator::popUntil(const RoutePredicate &predicate)
{
    while (_routes.size() > 1 && !predicate(topRoute()))
        dismissTop();
}

Navigator::RoutePredicate Navigator::withName(const QString &name)
{
    return [name](const Route &route) { return route.name == name; };
}

void Navigator::addOverlay(QWidget *overlay)
{
    overlay->setParent(this);
    _overlays.emplace_back(overlay);
    overlay->setGeometry(rect());
    overlay->raise();
}

int Navigator::dialogCount() const
{
    return int(std::count_if(_routes.begin(), _routes.end(),
                             [](const Entry &e) { return e.dialog != nullptr; }));
}

Navigator::Route Navigator::topRoute() const
{
    if (_routes.empty())
        return {};
    const Entry &top = _routes.back();
    return Route{top.name, top.widget, top.dialog != nullptr};
}

std::vector<Navigator::Route> Navigator::routes() const
{
    std::vector<Route> out;
    for (const Entry &e : _routes)
        out.push_back(Route{e.name, e.widget, e.dialog != nullptr});
    return out;
}

QWidget *Navigator::currentPage() const
{
    for (auto it = _routes.rbegin(); it != _routes.rend(); ++it)
        if (!it->dialog)
            return it->widget;
    return nullptr;
}

QDialog *Navigator::topDialog() const
{
    if (_routes.empty() || !_routes.back().dialog)
        return nullptr;
    return _routes.back().dialog;
}

void Navigator::resizeEvent(QResizeEvent *)
{
    relayout();
}

void Navigator::relayout()
{
    for (const Entry &e : _routes) {
        e.layer->setGeometry(rect());
        e.layer->placeContent();
    }
    for (const auto &overlay : _overlays)
        if (overlay)
            overlay->setGeometry(rect());
}

void Navigator::restack()
{
    // Only the topmost page and what lies above it are shown: the pages
    // beneath it are hidden, so they neither paint nor take focus.
    int firstShown = 0;
    for (int i = int(_routes.size()) - 1; i >= 0; --i)
        if (!_routes[i].dialog) {
            firstShown = i;
            break;
        }
    for (int i = 0; i < int(_routes.size()); ++i) {
        RouteLayer *layer = _routes[i].layer;
        layer->raise();
        layer->setVisible(i >= firstShown);
    }
    for (const auto &overlay : _overlays)
        if (overlay)
            overlay->raise();
}

bool Navigator::isInside(const QWidget *widget, const QWidget *ancestor) const
{
    return widget && ancestor && (widget == ancestor || ancestor->isAncestorOf(widget));
}

int Navigator::indexOf(const RouteLayer *layer) const
{
    for (int i = 0; i < int(_routes.size()); ++i)
        if (_routes[i].layer == layer)
            return i;
    return -1;
}

namespace {
bool takesTabFocus(const QWidget *w, const QWidget *content)
{
    return w->isVisibleTo(content) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// A field the user types into.
bool isTextField(const QWidget *w)
{
    if (auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(w))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
        return !spin->isReadOnly();
    return false;
}

// The first widget of the content's tab chain that passes the test.
QWidget *firstInChain(QWidget *content, const std::function<bool(QWidget *)> &wanted)
{
    for (QWidget *w = content->nextInFocusChain(); w && w != content; w = w->nextInFocusChain())
        if (content->isAncestorOf(w) && takesTabFocus(w, content) && wanted(w))
            return w;
    return nullptr;
}
} // namespace

void Navigator::focusInto(QWidget *layer)
{
    auto *route = static_cast<RouteLayer *>(layer);
    QWidget *content = route->content();
    if (!content)
        return;
    // The widget the content chose for itself (its focus proxy, or the one
    // it focused last) comes first.
    QWidget *target = content->focusWidget();
    if (!target || !isInside(target, content)) {
        QWidget *proxy = content->focusProxy();
        target = proxy && content->isAncestorOf(proxy) && takesTabFocus(proxy, content) ? proxy : nullptr;
    }
    if (!target && route->isDialog()) {
        // A dialog opens on its first field, never on a button: a key typed
        // as the dialog appears (a space) must not press Cancel and lose the
        // input, nor press a button that deletes. With no field the dialog
        // itself holds the focus, so Enter still reaches the default button
        // it chose and Tab the buttons.
        target = firstInChain(content, [](QWidget *w) { return isTextField(w); });
        if (!target)
            target = content;
    } else if (!target) {
        target = firstInChain(content, [](QWidget *) { return true; });
    }
    if (target)
        target->setFocus(Qt::OtherFocusReason); // no select-all of a text field
}

void Navigator::onFocusChanged(QWidget *, QWidget *now)
{
    if (_tearingDown || !now || _routes.empty() || !_routes.back().dialog)
        return;
    if (now->window() != window())
        return;
    RouteLayer *top = _routes.back().layer;
    if (isInside(now, top))
        return;
    for (const auto &overlay : _overlays)
        if (overlay && isInside(now, overlay))
            return;
    // Focus left the top dialog (Tab past its last field, a click on the
    // window around the host): bring it back.
    focusInto(top);
}

bool Navigator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Cancel)) {
            for (auto it = _routes.rbegin(); it != _routes.rend(); ++it) {
                if (it->dialog != watched)
                    continue;
                key->accept();
                // Escape is a pop request: it closes a dismissible dialog
                // that may be popped, and nothing else.
                if (it->options.canPop && it->options.escapeResult)
                    it->dialog->done(*it->options.escapeResult);
                else if (it->options.barrierDismissible && it->options.canPop)
                    it->dialog->done(Dismissed);
                return true;
            }
        }
    } else if (event->type() == QEvent::LayoutRequest) {
        for (const Entry &e : _routes)
            if (e.dialog == watched)
                QTimer::singleShot(0, e.layer, [layer = QPointer<RouteLayer>(e.layer)] {
                    if (layer)
                        layer->placeContent();
                });
    }
    return QWidget::eventFilter(watched, event);
}
