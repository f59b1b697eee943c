#include "app/runner/fill_blank_answer_page.h"

#include "app/runner/fill_blank_text.h"
#include "runner/answer_states/fill_blank_exec_result.h"

#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

ExecFillBlankQuestionsPage::ExecFillBlankQuestionsPage(RunLogic &logic, const ExecQuestionModel &model,
                                                       QWidget *parent)
    // The parts below show the description with its fields; the frame's own
    // copy of the text, markers and all, would say it twice.
    : AbstractExecQuestionPage(logic, model, parent, Description::OwnedByPage)
{
    _parts = FillBlankParts::getParts(question());
    auto blanks = std::dynamic_pointer_cast<FillBlankExecResult>(state());

    _layoutSteps = new QTimer(this);
    connect(_layoutSteps, &QTimer::timeout, this, &ExecFillBlankQuestionsPage::layOutStep);
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("fillBlankParts"));
    // A click beside the fields takes the focus away from them.
    area->setFocusPolicy(Qt::ClickFocus);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(8);
    // The text between two fields is one block, its parts a line each: a
    // long description costs one wrapped text, not a widget per line.
    QString run;
    bool pending = false;
    auto closeRun = [&] {
        // Only empty lines, such as the break before a field at the start
        // of a line: the column's spacing shows them.
        if (pending && !QStringView(run).trimmed().isEmpty()) {
            auto *text = new FillBlankText(run);
            connect(text, &FillBlankText::layoutRestarted, this, [this] {
                if (isVisible())
                    _layoutSteps->start(0);
            });
            column->addWidget(text);
            _texts.push_back(text);
        }
        run.clear();
        pending = false;
    };
    for (const FillBlankPart &part : _parts) {
        if (!part.field) {
            if (pending)
                run += QLatin1Char('\n');
            run += part.text;
            pending = true;
            continue;
        }
        closeRun();
        const QString id = *part.answerId;
        auto *field = new QLineEdit;
        field->setObjectName(QStringLiteral("fillBlankField"));
        field->setStyleSheet(QStringLiteral("QLineEdit{color:black;font-size:17px;font-weight:500;background:white;"
                                            "border:1px solid #B0B0B0;border-radius:6px;padding:6px;}"
                                            "QLineEdit:focus{border:2px solid #007AFF;}"));
        if (blanks)
            field->setText(blanks->resluts.value(id));
        connect(field, &QLineEdit::textChanged, this, [blanks, id](const QString &text) {
            if (blanks)
                blanks->resluts.insert(id, text);
        });
        column->addWidget(field);
        if (!_fields.empty())
            setTabOrder(_fields.back(), field);
        _fields.push_back(field);
    }
    closeRun();
    setAnswerArea(area);
}

void ExecFillBlankQuestionsPage::showEvent(QShowEvent *event)
{
    AbstractExecQuestionPage::showEvent(event);
    _layoutSteps->start(0);
}

void ExecFillBlankQuestionsPage::hideEvent(QHideEvent *event)
{
    AbstractExecQuestionPage::hideEvent(event);
    _layoutSteps->stop();
}

void ExecFillBlankQuestionsPage::layOutStep()
{
    // The blocks one after the other, from the top: one chunk of text per
    // step in all, however many blocks there are, so that typing and
    // painting stay smooth while a long description is laid out behind
    // them.
    for (FillBlankText *text : _texts) {
        // A block not placed yet has no width to lay out at: look again a
        // little later rather than spin.
        if (text->width() <= 0) {
            _layoutSteps->start(50);
            return;
        }
        if (!text->layOutNextChunk()) {
            _layoutSteps->start(0);
            return;
        }
    }
    _layoutSteps->stop();
}
