#pragma once

#include "app/kit/edit_bottom_model.h"
#include "app/kit/window_resize_watch.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class BasePageModel;
class QHBoxLayout;
class EditBottomButton;

// The action bar at the bottom of a list page in edit mode: one button per
// action on the selection, each reporting its action code to the page, in
// the colour that tells whether the selection allows it.
class EditBottomPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int bookIcons = 6;
    static constexpr int sectionIcons = 7;
    static constexpr int itemIcons = 5;

    inline static const QColor enabledColor{0x00, 0x7A, 0xFF};
    inline static const QColor deleteColor{0xFF, 0x3B, 0x30};
    inline static const QColor disabledColor{0x99, 0x99, 0x99};

    // bottom: the bar's model; without one the bar makes its own. The page
    // model is handed the bar's model on every build.
    EditBottomPage(BasePageModel *model, std::function<void(int)> onAction, int icons = itemIcons,
                   EditBottomModel *bottom = nullptr, QWidget *parent = nullptr);

    EditBottomModel *bottomModel() const { return bottom_; }
    int icons() const { return icons_; }

    // What the current window width shows (for tests and the gallery).
    bool labelsShown() const { return labelsShown_; }
    // The buttons' action codes in order, as shown.
    std::vector<int> shownCodes() const;
    // The shown button of a code (the section page's mapping view is the
    // code-6 button there).
    QWidget *button(int code) const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void trigger(int code, bool alwaysEnabled);

    QPointer<BasePageModel> model_;
    std::function<void(int)> onAction_;
    int icons_;
    EditBottomModel *bottom_;
    QHBoxLayout *row_ = nullptr;
    std::vector<EditBottomButton *> buttons_;
    bool labelsShown_ = false;
    bool mappingShown_ = false;
    bool built_ = false;
    WindowResizeWatch windowWatch_{this};
};
