#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "base/records/record_ptr.h"

#include <QCoroTask>
#include <QColor>
#include <QWidget>

#include <vector>

class QPushButton;
class QStackedWidget;
class QToolButton;
class TileThumbnails;

// A hue and saturation wheel at full value: a press or drag on it reports
// the colour under the pointer.
class ColourWheel : public QWidget {
    Q_OBJECT
public:
    explicit ColourWheel(QWidget *parent = nullptr);
    void setColour(const QColor &colour);
    QColor colour() const { return _colour; }
    QSize sizeHint() const override { return QSize(150, 150); }
    // The colour at a point of the widget; invalid outside the wheel.
    QColor colourAt(const QPointF &point) const;

signals:
    void colourChanged(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void pick(const QPointF &point);
    QColor _colour = Qt::white;
};

// The shape and colour of the editor's current map item: a circle or a
// rectangle, one of the fifteen presets or any colour from the wheel. Each
// change is written into the current map item (MapViewState).
class SelectColorWidget : public QWidget {
    Q_OBJECT
public:
    explicit SelectColorWidget(QWidget *parent = nullptr);

    QPushButton *circleRow() const { return _circle; }
    QPushButton *rectangleRow() const { return _rectangle; }
    QToolButton *swatch(int index) const { return _swatches[size_t(index)]; }
    // The index of the swatch showing the check mark, -1 for none.
    int checkedSwatch() const;
    QPushButton *presetsTab() const { return _presets; }
    QPushButton *customTab() const { return _custom; }
    ColourWheel *wheel() const { return _wheel; }

    void setShape(bool circle);
    void setColour(QRgb argb);

private:
    void refresh();

    QPushButton *_circle = nullptr;
    QPushButton *_rectangle = nullptr;
    std::vector<QToolButton *> _swatches;
    QStackedWidget *_panel = nullptr;
    ColourWheel *_wheel = nullptr;
    QPushButton *_presets = nullptr;
    QPushButton *_custom = nullptr;
    int _checked = -1;
};

// The area dialog: Cancel (false) or Save (true) over SelectColorWidget.
class MappingViewItemDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit MappingViewItemDialog(QWidget *parent = nullptr);
    static QCoro::Task<bool> ask();

    SelectColorWidget *body() const { return _body; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *saveButton() const { return _save; }

private:
    SelectColorWidget *_body = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_save = nullptr;
};

// The section chooser: one row per section of the book, the current map
// item's section checked. A choice links the item to it and closes the
// chooser with the section; Cancel closes it with none.
class SectionsSelectDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit SectionsSelectDialog(QWidget *parent = nullptr);
    static QCoro::Task<SectionsPtr> ask();

    SectionsPtr chosen() const { return _chosen; }
    const std::vector<QPushButton *> &rows() const { return _rows; }
    QPushButton *cancelButton() const { return _cancel; }
    void choose(const SectionsPtr &section);

private:
    SectionsPtr _chosen;
    std::vector<QPushButton *> _rows;
    QPushButton *_cancel = nullptr;
    TileThumbnails *_thumbnails = nullptr;
};
