#pragma once

#include <QObject>
#include <QStringList>
#include <QWidget>

#include <functional>

class QScrollArea;
class TabStrip;

// The page's tab selection; the strip's indicator follows it.
class TabController : public QObject {
    Q_OBJECT
public:
    explicit TabController(int length, int initialIndex = 0, QObject *parent = nullptr);

    int index() const { return index_; }
    int length() const { return length_; }
    void setIndex(int index);
    void setLength(int length);

signals:
    void indexChanged(int index);

private:
    int index_;
    int length_;
};

// The strip of workgroup tabs under the book list's title bar. It claims no
// height of its own (the title bar makes room for its 48 px); the tabs are
// centred and scroll sideways when they do not fit. Left/Right (and Home/End)
// switch tabs from the keyboard.
class Tabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 48;

    Tabs(QStringList tabs, int index, std::function<void(int)> onTap, TabController *controller,
         QWidget *parent = nullptr);

    // The page rebuilt the strip: new labels and the index it knows; the
    // controller moves there when it differs.
    void rebuild(QStringList tabs, int index);

    // Infinite width, height 0.
    QSize preferredSize() const { return {QWIDGETSIZE_MAX, 0}; }
    QSize sizeHint() const override { return {200, barHeight}; }

    QStringList tabs() const { return tabs_; }
    TabController *controller() const { return controller_; }
    // Where a tab's label sits, in the strip's coordinates (tests).
    QRect tabRect(int index) const;
    QWidget *strip() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class TabStrip;
    void tap(int index);

    QStringList tabs_;
    int index_;
    std::function<void(int)> onTap_;
    TabController *controller_;
    QScrollArea *scroll_ = nullptr;
    TabStrip *strip_ = nullptr;
};
