#pragma once

#include "app/kit/navigator.h"

#include <QColor>
#include <QDialog>
#include <QMargins>
#include <QPointer>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QFrame;
class QLabel;
class QScrollArea;
class QVariantAnimation;
class FrameBox;
class SwitchMultiBaseDialog;
class SwitchBaseDialog;

// The common frame of the program's dialogs: a rounded box of the caller's
// size and colour, centred in a vertical scroll area on a transparent page
// that covers the whole navigator host. The frame draws no title, close
// button or actions: the content brings its own and closes the dialog with
// done()/accept()/reject(). On a small window (shorter side below 600) the
// box fills the window.
//
// Open it through the navigator with its own options:
//     co_await Navigator::instance()->showDialog(dialog, dialog->routeOptions());
class BaseDialog : public QDialog {
    Q_OBJECT
public:
    // The colours the dialogs of the program use.
    static constexpr QRgb greyBackground = 0xFFF5F6F9;
    static constexpr QRgb systemGrey = 0xFFF2F2F7;

    // child: the dialog's whole content (the frame takes ownership).
    // canPop false: pop requests (Escape, the back action) are refused and
    // only the content's own buttons close the dialog.
    BaseDialog(QWidget *child, double width, double height, QColor color = QColor(greyBackground),
               bool canPop = true, QWidget *parent = nullptr);

    bool canPop() const { return _canPop; }
    // How the navigator must show this frame: filling the host, taps beside
    // the box closing nothing, pop requests guarded by canPop.
    Navigator::DialogOptions routeOptions() const;

    // The box as laid out for the current size (tests, gallery).
    QRect boxGeometry() const;
    QWidget *child() const { return _child; }

protected:
    // Enter on a focused button presses it, as Space does.
    void keyPressEvent(QKeyEvent *event) override;
    // For frames that build their content after the base: setContent() later.
    BaseDialog(double width, double height, QColor color, bool canPop, QWidget *parent);
    void setContent(QWidget *child);

    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build(QColor color);
    void layoutBox();

    QWidget *_child = nullptr;
    double _width;
    double _height;
    bool _canPop;
    QScrollArea *_scroll;
    FrameBox *_box;
};

// How a dialog's title bar looks where the dialogs differ.
struct TitleBarLook {
    // 0 leaves the height to the row's contents.
    int height = 51;
    // No value keeps the style's own layout margins.
    std::optional<QMargins> margins = QMargins(12, 0, 12, 0);
    QString titleStyle = QStringLiteral("font-size: 17px; font-weight: 600;");
    // Applied to the bar itself (a background, say); empty sets none.
    QString barStyle;
};

// The title bar the dialogs put on top of their content: the left control,
// the title centred in the remaining width (on two lines where one does not
// hold it), the right control. A missing control leaves nothing in its
// place. The widgets become the bar's.
QWidget *dialogTitleBar(QWidget *left, QLabel *title, QWidget *right, const TitleBarLook &look = {});

// The thin line under a title bar, in the given colour.
QFrame *dialogTitleLine(const QString &colour = QStringLiteral("#DDDDDD"));

// Switches a multi-pane frame. Created and kept by the caller; it reaches the
// frame only while one is attached (a frame attaches itself when built).
class MultiStateController {
public:
    // Switches the attached frame to the pane `name`, animated backwards when
    // isBack. Does nothing while no frame is attached.
    void setState(bool isBack, const QString &name);
    bool isAttached() const { return !_state.isNull(); }

private:
    friend class SwitchMultiBaseDialog;
    QPointer<SwitchMultiBaseDialog> _state;
};

// A frame of 540 x 620 in 0xFFF5F6F9 with named panes: a title area, a
// divider and a content area. The first content pane is shown first.
// Switching forward slides the new pane in from the right above the old one,
// which fades out beneath; switching back fades the new pane in beneath while
// the old one slides out to the right.
class SwitchMultiBaseDialog : public BaseDialog {
    Q_OBJECT
public:
    using Panes = std::vector<std::pair<QString, QWidget *>>;

    // contents must hold at least one pane. The widgets become the frame's.
    SwitchMultiBaseDialog(Panes titles, Panes contents, MultiStateController *controller,
                          int durationMs = 300, QWidget *parent = nullptr);

    // Moves to the pane `name` (see the class comment). A rebuild with the
    // pane already shown changes nothing and starts no animation.
    void refresh(bool isBack, const QString &name);

    bool isBack() const { return _isBack; }
    QString currentPane() const { return _currentPane; }
    QString fadingPane() const { return _fadingPane; }
    bool isAnimating() const;
    // The slot (the caller's widget on its own holder) that shows the pane
    // `name` in the content or title area; the empty slot for a missing name.
    QWidget *contentSlot(const QString &name) const;
    QWidget *titleSlot(const QString &name) const;
    // Whether the pane is drawn on the opaque pane colour (after a forward
    // switch) or shows the box through (at the start, after a back switch).
    bool isContentOpaque(const QString &name) const;
    QWidget *contentArea() const { return _contentArea; }
    QWidget *titleArea() const { return _titleArea; }

protected:
    void attach(MultiStateController *controller) { controller->_state = this; }

private:
    QWidget *buildSurface();
    QWidget *slotFor(const std::vector<std::pair<QString, QWidget *>> &list, QWidget *empty,
                     const QString &name) const;
    void place(double t);
    void finishSwitch();

    std::vector<std::pair<QString, QWidget *>> _titleSlots;
    std::vector<std::pair<QString, QWidget *>> _contentSlots;
    QWidget *_titleArea = nullptr;
    QWidget *_contentArea = nullptr;
    QWidget *_emptyTitle = nullptr;
    QWidget *_emptyContent = nullptr;
    bool _isBack = true;
    QString _currentPane;
    QString _fadingPane;
    QString _outgoingPane;
    bool _switching = false;
    QVariantAnimation *_animation = nullptr;
};

// Switches a two-pane frame between "before" (true) and "after" (false).
class StateController {
public:
    void setState(bool before);
    bool isAttached() const { return !_state.isNull(); }

private:
    friend class SwitchBaseDialog;
    QPointer<SwitchBaseDialog> _state;
};

// The two-pane frame of the book, section and share dialogs.
class SwitchBaseDialog : public SwitchMultiBaseDialog {
    Q_OBJECT
public:
    SwitchBaseDialog(QWidget *beforeTitle, QWidget *afterTitle, QWidget *beforeContent,
                     QWidget *afterContent, StateController *controller, QWidget *parent = nullptr);

    void refresh(bool before);

private:
    MultiStateController _multi;
};
