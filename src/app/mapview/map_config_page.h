#pragma once

#include "app/mapview/map_view_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class ExitCodeWidget;
class MapCanvas;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The map editor: background, areas, exit area and exit code of one book's
// map view, edited on a working copy (MapViewState) that reaches the book,
// its folder and the database only through Done. Its four states are the
// normal editor, the enlarged picture, the preview (played like the
// player) and the chooser of built-in backgrounds.
class MapViewConfigPage : public QWidget {
    Q_OBJECT
public:
    explicit MapViewConfigPage(QWidget *parent = nullptr);
    ~MapViewConfigPage() override;

    // Prepares the editor for the book, pushes it and completes when it has
    // closed: with the pictures Done replaced (to be deleted on the server
    // once the book is uploaded), or none when it was cancelled.
    static QCoro::Task<std::optional<QStringList>> open(BookPtr book, SectionOpener logic);

    // ---- what tests and the gallery reach ----
    MapCanvas *canvas() const;
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *doneButton() const;
    QToolButton *clearButton() const { return _clear; }
    QPushButton *addAreaButton() const { return _addArea; }
    QPushButton *previewButton() const { return _preview; }
    QToolButton *enlargeButton() const { return _enlarge; }
    QToolButton *pictureButton() const { return _picture; }
    ExitCodeWidget *exitCodeEntry() const { return _exitCode; }
    // The rows of the area list, in order.
    int areaRowCount() const { return int(_rows.size()); }
    QWidget *areaRow(int index) const { return _rows[size_t(index)]; }
    bool stepDone(int step) const;
    int pendingDefaultImage() const { return _pendingDefaultImage; }
    QStackedWidget *states() const { return _states; }
    QToolButton *backgroundTile(int number) const { return _tiles[size_t(number - 1)]; }

    // ---- actions ----
    QCoro::Task<> done();
    void cancel();
    QCoro::Task<> clear();
    void addArea();
    QCoro::Task<> editArea(QString itemId);
    QCoro::Task<> chooseSection(QString itemId);
    void setShowTitle(const QString &itemId, bool show);
    void deleteArea(const QString &itemId);
    QCoro::Task<> pickAlbumPicture();
    void openBackgroundChooser();
    void markBackground(int number);
    QCoro::Task<> backgroundDone();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildNormal();
    QWidget *buildExpanded();
    QWidget *buildPreview();
    QWidget *buildBackground();
    QWidget *topBar(QWidget *left, const QString &title, std::vector<QWidget *> right);
    void refresh();
    void rebuildRows(QString signature);
    QWidget *makeRow(const MapViewItem &item, const Sections &section);
    QString rowSignature() const;
    void close(std::optional<QStringList> result);
    QCoro::Task<> askExitCodeInPreview();

    QStackedWidget *_states = nullptr;
    MapCanvas *_normalCanvas = nullptr;
    MapCanvas *_expandedCanvas = nullptr;
    MapCanvas *_previewCanvas = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_done = nullptr;
    QPushButton *_expandedDone = nullptr;
    QToolButton *_clear = nullptr;
    QToolButton *_picture = nullptr;
    QToolButton *_enlarge = nullptr;
    QPushButton *_addArea = nullptr;
    QPushButton *_preview = nullptr;
    ExitCodeWidget *_exitCode = nullptr;
    QLabel *_stepMarks[2] = {nullptr, nullptr};
    QLabel *_stepTexts[2] = {nullptr, nullptr};
    // Whether each step was last shown done (0, 1; -1 before the first
    // refresh): a drag refreshes the page on every movement.
    int _stepShownDone[2] = {-1, -1};
    QVBoxLayout *_rowsLayout = nullptr;
    std::vector<QWidget *> _rows;
    // What each row shows (its area's id, section, colour, shape, title).
    std::vector<QString> _rowKeys;
    QString _rowSignature;
    std::vector<QToolButton *> _tiles;
    int _pendingDefaultImage = 0;
    bool _saving = false;
    std::shared_ptr<std::optional<QStringList>> _result = std::make_shared<std::optional<QStringList>>();
};
