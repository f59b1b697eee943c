/*
 * Builds the answer areas of the question pages and keeps each one in step with the question's
 * answer state. Row and drop-down pages run one way: a tap calls toggle(), which changes the
 * state, and refresh() then redraws the marks from that state. The scale and the free text run the
 * other way: the widget holds the value and writeAnswer() copies it into the state. Pages that
 * load a stored answer into an input widget do so before connecting its signals, so that loading
 * is not taken for input. Each page casts state() to the result kind it expects; when the cast
 * fails nothing is written and the page shows its default.
 */
#include "app/runner/exec_answer_pages.h"

#include "app/runner/choice_row.h"
#include "runner/answer_states/free_text_question_exec_result.h"
#include "runner/answer_states/scale_question_exec_result.h"
#include "runner/answer_states/selection_result.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The scale's slider: a press anywhere on the track takes the value under
// the pointer (and a drag follows it), where a plain slider moves one page
// towards the pointer and records a value the respondent never pointed at.
class ScaleSlider : public QSlider {
public:
    using QSlider::QSlider;

protected:
    // Left presses are handled here in full and not passed to QSlider, whose own handling would
    // add its page step. Other buttons keep the base behaviour.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            QSlider::mousePressEvent(event);
            return;
        }
        event->accept();
        // The down flag is what the move and release handlers test, so it marks a drag that began
        // here with the left button.
        setSliderDown(true);
        setValue(valueAt(event->position().toPoint()));
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Without a left press taken by this class there is no drag to follow, so the base class
        // gets the event.
        if (!isSliderDown()) {
            QSlider::mouseMoveEvent(event);
            return;
        }
        event->accept();
        setValue(valueAt(event->position().toPoint()));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go of another button during a left drag must not end the drag, so both the
        // button and the flag are checked.
        if (event->button() != Qt::LeftButton || !isSliderDown()) {
            QSlider::mouseReleaseEvent(event);
            return;
        }
        event->accept();
        // The final value is set while the slider still counts as down, so whoever hears
        // sliderReleased reads the value under the pointer.
        setValue(valueAt(event->position().toPoint()));
        setSliderDown(false);
    }

private:
    // Maps a point of the widget to a slider value, with the geometry asked from the style so that
    // the style sheet's groove and handle sizes count. The handle's middle is what lands under the
    // pointer, hence the half handle width taken off. With a groove 196 wide starting at 0 and a
    // handle of 16, the span is 180, or 20 per step from 1 to 10; a press at 68 gives x = 60 and
    // the value 4.
    int valueAt(QPoint pos) const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        // The handle's left edge can travel only the groove's width less its own. At least 1 is
        // kept so that the span stays positive when the groove is no wider than the handle.
        const int span = std::max(1, groove.width() - handle.width());
        const int x = pos.x() - groove.x() - handle.width() / 2;
        // A drag may leave the track, so x is held within the span and gives the lowest or highest
        // value beyond the ends. upsideDown carries over a mirrored slider, such as one in a
        // right-to-left layout.
        return QStyle::sliderValueFromPosition(minimum(), maximum(), std::clamp(x, 0, span), span, option.upsideDown);
    }
};

} // namespace

namespace answer_pages {

// Makes one row per candidate, in order, and appends it to rows, which must come in empty for
// rows[i] to belong to answers[i]. The returned widget has no parent yet, so the caller has to
// place it. It owns the rows through its layout; the vector only points at them and is valid as
// long as the widget lives.
QWidget *column(std::vector<ChoiceRow *> &rows, const std::vector<Answer> &answers, QObject *owner,
                const std::function<void(int)> &toggle)
{
    auto *area = new QWidget;
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (size_t i = 0; i < answers.size(); ++i) {
        // A candidate without a text still needs a line to tap.
        auto *row = new ChoiceRow(answers[i].value.value_or(QString()));
        const int at = int(i);
        // The function is captured by copy because the caller's argument is a temporary that is
        // gone before the first click. With owner as context, the connection ends when the owner
        // is destroyed.
        QObject::connect(row, &ChoiceRow::clicked, owner, [toggle, at] { toggle(at); });
        layout->addWidget(row);
        rows.push_back(row);
    }
    return area;
}

} // namespace answer_pages

// ---------------------------------------------------------------- select

ExecSelectQuestionsPage::ExecSelectQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent)
    : AbstractExecQuestionPage(logic, model, parent)
{
    // A question without a candidate list is treated as one with an empty list, which gives an
    // area without rows.
    const std::vector<Answer> answers = question().answers.value_or(std::vector<Answer>{});
    setAnswerArea(answer_pages::column(_rows, answers, this, [this](int row) { toggle(row); }));
    refresh();
}

// Flips one candidate and leaves the others as they are. An id not yet in the map reads as false,
// so the first tap stores true and the second stores false; the entry stays in the map.
void ExecSelectQuestionsPage::toggle(int row)
{
    auto selection = std::dynamic_pointer_cast<SelectionResult>(state());
    const std::vector<Answer> &answers = question().answers ? *question().answers : std::vector<Answer>{};
    // The row number comes from the caller, so it is checked against the candidates before it is
    // used as an index.
    if (!selection || row < 0 || row >= int(answers.size()))
        return;
    const QString id = answers[size_t(row)].id;
    selection->resluts.insert(id, !selection->resluts.value(id, false));
    refresh();
}

// Draws the marks from the state alone. Two candidates with the same id share one entry and so
// show the same mark.
void ExecSelectQuestionsPage::refresh()
{
    auto selection = std::dynamic_pointer_cast<SelectionResult>(state());
    const std::vector<Answer> answers = question().answers.value_or(std::vector<Answer>{});
    for (size_t i = 0; i < _rows.size() && i < answers.size(); ++i) {
        const bool on = selection && selection->resluts.value(answers[i].id, false);
        _rows[i]->setIcon(on ? QStringLiteral(":/images/questions/selected.png")
                             : QStringLiteral(":/images/questions/unselected.png"));
        _rows[i]->setProperty("selected", on);
    }
}

// ---------------------------------------------------------------- scale

ExecScaleQuestionsPage::ExecScaleQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent)
    : AbstractExecQuestionPage(logic, model, parent)
{
    auto *area = new QWidget;
    auto *layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *hint = new QLabel(tr("1 is the lowest and 10 is the highest."));
    hint->setStyleSheet(QStringLiteral("color:rgba(0,0,0,102);font-size:14px;font-weight:500;"));
    layout->addWidget(hint);
    _slider = new ScaleSlider(Qt::Horizontal);
    _slider->setObjectName(QStringLiteral("scaleSlider"));
    _slider->setRange(1, 10);
    // With a page step of 1, the page keys move by a single value too.
    _slider->setPageStep(1);
    _slider->setTickPosition(QSlider::TicksBelow);
    _slider->setTickInterval(1);
    _slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{height:4px;background:#E0E0E0;border-radius:2px;}"
        "QSlider::sub-page:horizontal{background:#0A7AFF;border-radius:2px;}"
        "QSlider::handle:horizontal{background:white;border:3px solid #0A7AFF;width:10px;height:10px;"
        "margin:-6px 0;border-radius:8px;}"));
    // Each question starts from its own answer state, never from a value
    // left by an earlier question or run.
    auto scale = std::dynamic_pointer_cast<ScaleQuestionExecResult>(state());
    const double stored = scale ? scale->value : 1.0;
    // Converting NaN or infinity to int is undefined, so such a value starts at 1. Others are
    // clamped and then cut to a whole number: 12.7 gives 10 and 3.6 gives 3.
    const int start = std::isfinite(stored) ? int(std::clamp(stored, 1.0, 10.0)) : 1;
    _slider->setValue(start);
    layout->addWidget(_slider);
    auto *numbers = new QHBoxLayout;
    for (int n = 1; n <= 10; ++n) {
        auto *label = new QLabel(QString::number(n));
        label->setFixedWidth(17);
        label->setAlignment(Qt::AlignCenter);
        numbers->addWidget(label);
        // Stretches go between the numbers only, so 1 and 10 sit at the two ends of the row.
        if (n < 10)
            numbers->addStretch(1);
        _numbers.push_back(label);
    }
    layout->addLayout(numbers);
    setAnswerArea(area);
    // Connected after the start value is set, so opening the page does not write into the state.
    connect(_slider, &QSlider::valueChanged, this, [this](int value) {
        showValue(value);
        writeAnswer();
    });
    // The signal was not connected when the start value was set, so its number is highlighted
    // here.
    showValue(start);
}

// Highlights the number of the given value and resets the rest. Label i stands for i + 1, so value
// 4 colours _numbers[3].
void ExecScaleQuestionsPage::showValue(int value)
{
    for (size_t i = 0; i < _numbers.size(); ++i)
        _numbers[i]->setStyleSheet(int(i) + 1 == value ? QStringLiteral("color:#0A7AFF;font-weight:bold;")
                                                       : QStringLiteral("color:black;"));
}

void ExecScaleQuestionsPage::writeAnswer()
{
    if (auto scale = std::dynamic_pointer_cast<ScaleQuestionExecResult>(state()))
        scale->value = double(_slider->value());
}

// ---------------------------------------------------------------- selective

int ExecSelectiveQuestionsPage::dropDownWidth(const Question &question)
{
    // Length is counted in QString units, and a candidate without a text counts as 0. A longest
    // text of 4 gives 25 * 4 + 54 = 154.
    qsizetype longest = 0;
    for (const Answer &answer : question.answers.value_or(std::vector<Answer>{}))
        longest = std::max(longest, answer.value.value_or(QString()).size());
    return longest >= 1 ? int(25 * longest + 54) : 200;
}

ExecSelectiveQuestionsPage::ExecSelectiveQuestionsPage(RunLogic &logic, const ExecQuestionModel &model,
                                                       QWidget *parent)
    : AbstractExecQuestionPage(logic, model, parent)
{
    const QString subtype = question().subtype();
    // The form is settled once here, and toggle() and refresh() rely on it being one of three
    // strings.
    _form = subtype == QLatin1String("CheckBox") || subtype == QLatin1String("DropDown") ? subtype
                                                                                        : QStringLiteral("Radio");
    const std::vector<Answer> answers = question().answers.value_or(std::vector<Answer>{});
    if (_form != QLatin1String("DropDown")) {
        setAnswerArea(answer_pages::column(_rows, answers, this, [this](int row) { toggle(row); }));
        refresh();
        return;
    }
    _dropDown = new QComboBox;
    _dropDown->setObjectName(QStringLiteral("selectiveDropDown"));
    // The computed width is capped: 21 characters give 579, while 22 would give 604 and are held
    // at 600.
    _dropDown->setFixedWidth(std::min(dropDownWidth(question()), 600));
    _dropDown->setStyleSheet(QStringLiteral("QComboBox{border:1px solid #007AFF;border-radius:8px;padding:8px;"
                                            "color:#007AFF;background:white;}"));
    // While nothing is picked the field says so instead of showing the first
    // candidate as if it were chosen.
    _dropDown->setPlaceholderText(tr("Please select"));
    // Items are added in candidate order, so the index of an item is also the row that toggle()
    // expects.
    for (const Answer &answer : answers)
        _dropDown->addItem(answer.value.value_or(QString()), answer.id);
    refresh();
    // The activated signal comes from the user's pick only, not from setCurrentIndex(), so
    // refresh() cannot lead back into toggle().
    connect(_dropDown, &QComboBox::activated, this, [this](int index) { toggle(index); });
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_dropDown);
    row->addStretch(1);
    setAnswerArea(holder);
}

// Applies a tap according to the form. Check boxes flip one entry; radio rows and the drop-down
// first clear every candidate and then store the tapped one. The new value is read before that
// clearing, since afterwards a chosen radio row would read as false and be turned on again. So
// tapping the chosen radio row leaves none chosen, while picking the current drop-down item again
// keeps it.
void ExecSelectiveQuestionsPage::toggle(int row)
{
    auto selection = std::dynamic_pointer_cast<SelectionResult>(state());
    const std::vector<Answer> answers = question().answers.value_or(std::vector<Answer>{});
    if (!selection || row < 0 || row >= int(answers.size()))
        return;
    const QString id = answers[size_t(row)].id;
    const bool exclusive = _form != QLatin1String("CheckBox");
    // A drop-down pick is replaced, never cleared.
    const bool on = _form == QLatin1String("DropDown") ? true : !selection->resluts.value(id, false);
    // Clearing all candidates, not just the last pick, also removes several presets at once.
    if (exclusive)
        for (const Answer &answer : answers)
            selection->resluts.insert(answer.id, false);
    selection->resluts.insert(id, on);
    refresh();
}

void ExecSelectiveQuestionsPage::refresh()
{
    auto selection = std::dynamic_pointer_cast<SelectionResult>(state());
    const std::vector<Answer> answers = question().answers.value_or(std::vector<Answer>{});
    if (_dropDown) {
        // If several candidates are on, each gets a check mark but the first becomes the current
        // item. With none on, the index stays -1, which brings up the placeholder.
        int picked = -1;
        for (size_t i = 0; i < answers.size(); ++i) {
            const bool on = selection && selection->resluts.value(answers[i].id, false);
            _dropDown->setItemIcon(int(i), on ? QIcon(QStringLiteral(":/images/questions/icon_checkmark.png")) : QIcon());
            if (on && picked < 0)
                picked = int(i);
        }
        _dropDown->setCurrentIndex(picked);
        return;
    }
    const bool radio = _form == QLatin1String("Radio");
    for (size_t i = 0; i < _rows.size() && i < answers.size(); ++i) {
        const bool on = selection && selection->resluts.value(answers[i].id, false);
        const QString asset = radio ? (on ? QStringLiteral(":/images/questions/icon_radio_check_exec.svg")
                                          : QStringLiteral(":/images/questions/icon_radio_uncheck.svg"))
                                    : (on ? QStringLiteral(":/images/questions/icon_multi_check_exec.svg")
                                          : QStringLiteral(":/images/questions/icon_multi_uncheck.svg"));
        _rows[i]->setIcon(asset);
        _rows[i]->setProperty("selected", on);
    }
}

// ---------------------------------------------------------------- free text

ExecFreeTextQuestionsPage::ExecFreeTextQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent)
    : AbstractExecQuestionPage(logic, model, parent)
{
    _field = new QPlainTextEdit;
    _field->setObjectName(QStringLiteral("freeTextField"));
    _field->setStyleSheet(QStringLiteral("QPlainTextEdit{background:white;border:1px solid #B0B0B0;border-radius:6px;"
                                         "padding:6px;color:black;font-size:15px;}"));
    // The stored text goes in before textChanged is connected, so loading it does not write it
    // back.
    if (auto text = std::dynamic_pointer_cast<FreeTextQuestionExecResult>(state()))
        _field->setPlainText(text->text);
    _field->setPlaceholderText(tr("Enter your answer"));
    setAnswerArea(_field);
    // Every change is the answer, an emptied field too.
    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        writeAnswer();
        fit();
    });
    _field->installEventFilter(this);
    fit();
}

void ExecFreeTextQuestionsPage::writeAnswer()
{
    if (auto text = std::dynamic_pointer_cast<FreeTextQuestionExecResult>(state()))
        text->text = _field->toPlainText();
}

// Only a change of width leads to fit(). Its own setFixedHeight() causes a resize as well, but one
// of equal width, so the two do not call each other endlessly.
bool ExecFreeTextQuestionsPage::eventFilter(QObject *watched, QEvent *event)
{
    // A new width wraps the text anew.
    if (watched == _field && event->type() == QEvent::Resize
        && static_cast<QResizeEvent *>(event)->size().width() != static_cast<QResizeEvent *>(event)->oldSize().width())
        fit();
    // The event is only observed here; the base class decides whether it goes on to the field.
    return AbstractExecQuestionPage::eventFilter(watched, event);
}

void ExecFreeTextQuestionsPage::fit()
{
    // One line at first, growing with the text as it is shown, wrapped lines
    // included, up to ten; then it scrolls. The lines are those of the field's
    // own font, which its style sheet sets once it is polished.
    constexpr int most = 10;
    _field->ensurePolished();
    const QFontMetrics metrics(_field->font());
    const int margin = int(std::ceil(_field->document()->documentMargin()));
    // The frame and padding around the text, from the field's own size: its
    // viewport follows a resize only after this has run.
    const QMargins padding = _field->contentsMargins();
    const int frame = 2 * _field->frameWidth();
    const QScrollBar *bar = _field->verticalScrollBar();
    // A visible scroll bar takes room from the text, so wrapping is measured without its width.
    const int barWidth = bar && bar->isVisible() ? bar->width() : 0;
    // The width left for text once everything around it is taken off. At least 1 is kept for a
    // field that has hardly any width yet.
    const int width =
        std::max(1, _field->width() - frame - padding.left() - padding.right() - barWidth - 2 * margin);
    // Ten lines never hold more than this much of one paragraph.
    const int enough = most * (width / std::max(1, metrics.averageCharWidth() / 2) + 1);
    int lines = 0;
    // Counting stops once ten lines are reached, as further paragraphs cannot change the height.
    for (QTextBlock block = _field->document()->begin(); block.isValid() && lines < most; block = block.next()) {
        const QString text = block.text().left(enough);
        // The rectangle is made very tall so that only its width limits the wrapping.
        const QRect bound = metrics.boundingRect(QRect(0, 0, width, 1 << 24), Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
        // The height is turned into a number of lines by rounding: 53 at a spacing of 18 gives 3.
        // An empty paragraph still takes up one line.
        lines += std::max(1, int(std::lround(double(bound.height()) / metrics.lineSpacing())));
    }
    // The last paragraph measured may overshoot: 9 lines followed by one of 4 make 13, which is
    // cut to 10.
    lines = std::clamp(lines, 1, most);
    _field->setFixedHeight(lines * metrics.lineSpacing() + 2 * margin + frame + padding.top() + padding.bottom());
}

// ---------------------------------------------------------------- unavailable

ExecUnavailableQuestionsPage::ExecUnavailableQuestionsPage(RunLogic &logic, const ExecQuestionModel &model,
                                                           QWidget *parent)
    : AbstractExecQuestionPage(logic, model, parent)
{
    // Takes the place of an input widget; the class also reports itself as not answerable, and
    // nothing here touches the answer state.
    auto *note = new QLabel(tr("This kind of question cannot be answered in this version. Press Next to go on; "
                               "the question counts as skipped."));
    note->setObjectName(QStringLiteral("unavailableNote"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:#8A5A00;background:#FFF4D6;border-radius:6px;padding:12px;"));
    setAnswerArea(note);
}
