/*
 * Shoots the plain dialog frame and the two-pane frame, filled with the same title row and book
 * form. Each callback builds the content, wraps it in a frame and opens that through the navigator
 * with the frame's own route options. The two-pane case then flips its controller to bring up the
 * other pane.
 */
#include "app/kit/dialogs/dialog_frame.h"
#include "gallery_fixture.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace {

// The spacing at the end is as wide as the button at the start, so the title is centred on the
// whole row and not just on the space beside the button.
QWidget *titleRow(const QString &title, bool back)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *button = new QPushButton(QIcon(back ? QStringLiteral(":/icons/back.svg")
                                              : QStringLiteral(":/icons/close.svg")),
                                   QString());
    button->setFlat(true);
    layout->addWidget(button);
    auto *label = new QLabel(title);
    QFont font = label->font();
    font.setPointSize(16);
    label->setFont(font);
    layout->addWidget(label, 1, Qt::AlignCenter);
    layout->addSpacing(button->sizeHint().width());
    return row;
}

QWidget *bookForm()
{
    auto *form = new QWidget;
    auto *layout = new QFormLayout(form);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addRow(sampleText("Title", "タイトル"), new QLineEdit(sampleText("Safety manual 2026", "安全マニュアル 2026")));
    auto *description = new QTextEdit(sampleText("Rules and procedures for every site.", "すべての現場の規則と手順。"));
    // The cap stops the text editor, which would otherwise grow with the dialog, from pushing the
    // buttons far down.
    description->setMaximumHeight(120);
    layout->addRow(sampleText("Description", "説明"), description);
    layout->addRow(new QPushButton(sampleText("Share settings", "共有設定")));
    layout->addRow(new QPushButton(sampleText("Save", "保存")));
    return form;
}

} // namespace

using DialogFrameGallery = GalleryTest;

TEST_F(DialogFrameGallery, BaseDialog)
{
    shootHost(QStringLiteral("dialog-frame"), [](Navigator *nav) {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(titleRow(sampleText("Edit book", "ブックの編集"), false));
        column->addWidget(bookForm(), 1);
        auto *dialog = new BaseDialog(content, 540, 620, QColor(BaseDialog::greyBackground));
        nav->openDialog(dialog, dialog->routeOptions());
    });
}

TEST_F(DialogFrameGallery, TwoPaneDialogAfterPane)
{
    shootHost(QStringLiteral("dialog-frame-two-pane"), [](Navigator *nav) {
        // Static because the dialog keeps a pointer to the controller and stays open after this
        // callback has returned.
        static StateController controller;
        auto *dialog = new SwitchBaseDialog(titleRow(sampleText("Edit book", "ブックの編集"), false),
                                            titleRow(sampleText("Share", "共有"), true), bookForm(),
                                            new QLabel(sampleText("  Shared with 3 users", "  3 人のユーザーと共有中")),
                                            &controller);
        nav->openDialog(dialog, dialog->routeOptions());
        // Switched only after the dialog is open, so the change runs as it would for a user; the
        // wait below keeps the event loop going until the animation has ended.
        controller.setState(false);
        QTest::qWait(400); // past the switch animation
    });
}
