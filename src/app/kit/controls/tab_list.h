#pragma once

#include "app/kit/controls/tab_list_logic.h"

#include <QWidget>

// The settings dialog's list of workgroup tabs: a row per tab with its check
// mark (shown or hidden), its title and a drag handle. A click on a row hides
// or shows the tab; dragging the handle moves it. From the keyboard: Up/Down
// pick a row, Space/Enter toggle it, Alt+Up/Alt+Down move it.
class TabList : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 56;
    static constexpr int listPadding = 36;

    // The lists belong to the caller and are changed in place.
    TabList(QStringList &ignoreTabs, std::vector<ManagedUserGroup> &tabs, QString signedInUserName,
            QWidget *parent = nullptr);

    TabListLogic &logic() { return logic_; }
    int currentRow() const { return current_; }

    QRect rowRect(int row) const;
    QRect handleRect(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // One of the two lists changed.
    void changed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int rowAt(int y) const;
    int gapAt(int y) const;
    void apply();

    TabListLogic logic_;
    QString signedInUserName_;
    int current_ = 0;
    int pressedRow_ = -1;
    int dragRow_ = -1;
    int dragY_ = 0;
    int dragGap_ = -1;
};
