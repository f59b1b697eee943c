#pragma once

#include "app/kit/common_app_bar_model.h"
#include "app/kit/window_resize_watch.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// What a page gives its title bar besides model, leading button and title.
struct CommonAppBarOptions {
    QList<QWidget *> actions;
    // A Tabs strip or none; shown under the title.
    QWidget *bottom = nullptr;
    TitleState editTitle = TitleState::book;
    double preferredHeight = 56;
    std::function<void()> reorderCancel;
    std::function<void()> reorderDone;
    std::function<void()> save;
    std::function<void()> select;
    std::optional<QString> subtitle;
};

// The title bar of the list pages. Normal mode shows the page's title with
// its own leading button and actions; edit mode the selection count, a
// select-all button and "Done"; reorder mode what is being reordered with
// "Cancel" and "Done". The page logic changes the mode through the model and
// redraws the bar through it; the bar never changes the mode itself.
class CommonAppBar : public QWidget, public CommonAppBarState {
    Q_OBJECT
public:
    using Options = CommonAppBarOptions;

    CommonAppBar(CommonAppBarModel *model, QWidget *leading, QString title, Options options = {},
                 QWidget *parent = nullptr);
    ~CommonAppBar() override;

    // Infinite width, height preferredHeight.
    QSize preferredSize() const;
    QSize sizeHint() const override;
    void setPreferredHeight(double height);

    void refresh() override;
    // Whether the page offers one of its actions at all (for this book, at
    // this width); the bar shows the offered ones, in normal mode only.
    void setActionOffered(QWidget *action, bool offered);
    QString getReorderTitle() const { return CommonAppBarState::getReorderTitle(options_.editTitle); }
    QString getEditTitle(int selectedCount) const
    {
        return CommonAppBarState::getEditTitle(options_.editTitle, selectedCount);
    }

    // What is shown (tests and the gallery).
    QString shownTitle() const;
    QPushButton *leadingButton() const { return modeLeading_; }
    QPushButton *doneButton() const { return done_; }
    int leadingWidth() const;
    int gapWidth() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void build();

    CommonAppBarModel *model_;
    QPointer<QWidget> leading_;
    QString title_;
    Options options_;

    QVBoxLayout *column_ = nullptr;
    QWidget *toolbar_ = nullptr;
    QWidget *leadingArea_ = nullptr;
    QHBoxLayout *leadingLayout_ = nullptr;
    QWidget *normalTitle_ = nullptr;
    QLabel *titleLabel_ = nullptr;
    QLabel *subtitleLabel_ = nullptr;
    QLabel *modeTitle_ = nullptr;
    QWidget *actionsArea_ = nullptr;
    QWidget *modeActions_ = nullptr;
    QPushButton *modeLeading_ = nullptr;
    QPushButton *done_ = nullptr;
    QWidget *gap_ = nullptr;
    WindowResizeWatch windowWatch_{this};
    QList<QWidget *> withheld_;
};
