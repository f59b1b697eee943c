#pragma once

#include <QMainWindow>
#include <QPointer>

class GlobalModel;
class MainPage;
class Navigator;

// The program's window: "Folvane X", at least 850 by 1000, no maximum. Its
// navigator holds the main page ("/") and every page and dialog opened over
// it, under the busy overlay.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(GlobalModel *model, QWidget *parent = nullptr);

    Navigator *navigator() const { return _navigator; }
    MainPage *mainPage() const;

signals:
    // The first frame has been painted (start-up measurement).
    void firstPaint();

protected:
    bool event(QEvent *event) override;

private:
    Navigator *_navigator = nullptr;
    QPointer<MainPage> _mainPage;
    bool _painted = false;
};
