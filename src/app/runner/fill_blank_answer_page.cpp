#include "app/runner/fill_blank_answer_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ExecFillBlankQuestionsPage::ExecFillBlankQuestionsPage(RunLogic &logic, const ExecQuestionModel &model,
                                                       QWidget *parent)
    : AbstractExecQuestionPage(logic, model, parent)
{
    // The parts below show the description with its fields; the frame's own
    // copy of the text, markers and all, would say it twice.
    if (auto *description = findChild<QLabel *>(QStringLiteral("execDescription")))
        description->hide();
    _parts = FillBlankParts::getParts(question());
    auto blanks = std::dynamic_pointer_cast<FillBlankExecResult>(state());

    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("fillBlankParts"));
    // A click beside the fields takes the focus away from them.
    area->setFocusPolicy(Qt::ClickFocus);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(8);
    for (const FillBlankPart &part : _parts) {
        if (!part.field) {
            auto *text = new QLabel(part.text);
            text->setObjectName(QStringLiteral("fillBlankText"));
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            text->setStyleSheet(QStringLiteral("color:black;font-size:17px;font-weight:500;"));
            column->addWidget(text);
            continue;
        }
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
    setAnswerArea(area);
}
