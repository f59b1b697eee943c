/*
 * Shows the list of bundled libraries and, in the same dialog, the licence text of the one chosen.
 * Both panes sit in a stacked widget, and the pane on top is the only record of which view is
 * active. A row of the list is an index into libraries(), so choosing one looks up the entry,
 * reads its text from the system's documentation folder and switches panes. The back button
 * returns from the text to the list, and from the list out of the dialog.
 */
#include "app/account/licence_page.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A copyright file is a few kilobytes; a runaway one is not read whole.
constexpr qint64 maxLicenceBytes = 512 * 1024;
} // namespace

const std::vector<LicencePage::Library> &LicencePage::libraries()
{
    // Built once, on the first call, and then shared. The order here is the order of the rows, and
    // showLibrary() relies on the two matching.
    static const std::vector<Library> all = {
        {QStringLiteral("Qt 6"), QStringLiteral("LGPL-3.0"), {QStringLiteral("libqt6core6")}},
        {QStringLiteral("QCoro"), QStringLiteral("MIT"), {QStringLiteral("libqcoro6core0"), QStringLiteral("qcoro-qt6-dev")}},
        {QStringLiteral("QtKeychain"), QStringLiteral("BSD-3-Clause"), {QStringLiteral("libqt6keychain1"), QStringLiteral("qtkeychain-qt6-dev")}},
        {QStringLiteral("QuaZip"), QStringLiteral("LGPL-2.1"), {QStringLiteral("libquazip1-qt6-1"), QStringLiteral("libquazip1-qt6-dev")}},
        {QStringLiteral("SQLite"), QStringLiteral("Public domain"), {QStringLiteral("libsqlite3-0")}},
        {QStringLiteral("nlohmann/json"), QStringLiteral("MIT"), {QStringLiteral("nlohmann-json3-dev")}},
        {QStringLiteral("zlib"), QStringLiteral("Zlib"), {QStringLiteral("zlib1g")}},
        {QStringLiteral("Brotli"), QStringLiteral("MIT"), {QStringLiteral("libbrotli1")}},
        {QStringLiteral("libVLC"), QStringLiteral("LGPL-2.1"), {QStringLiteral("libvlc5")}},
        {QStringLiteral("libqrencode"), QStringLiteral("LGPL-2.1"), {QStringLiteral("libqrencode4")}},
        {QStringLiteral("ZXing-cpp"), QStringLiteral("Apache-2.0"), {QStringLiteral("libzxing2"), QStringLiteral("libzxing-dev")}},
        {QStringLiteral("gumbo"), QStringLiteral("Apache-2.0"), {QStringLiteral("libgumbo1")}},
        {QStringLiteral("Noto CJK"), QStringLiteral("OFL-1.1"), {QStringLiteral("fonts-noto-cjk")}},
    };
    return all;
}

QString LicencePage::licenceText(const Library &library)
{
    for (const QString &package : library.packages) {
        QFile file(QStringLiteral("/usr/share/doc/%1/copyright").arg(package));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Reads at most 524288 bytes; the rest of a longer file is dropped without a note in the
        // text.
        const QByteArray bytes = file.read(maxLicenceBytes);
        // An empty file, or a read that yields nothing, counts like a missing one, and the next
        // package gets its turn.
        if (!bytes.isEmpty())
            return QString::fromUtf8(bytes);
    }
    // For QCoro with neither package's file present, the text is "QCoro", an empty line and "MIT".
    return library.name + QStringLiteral("\n\n") + library.licence;
}

LicencePage::LicencePage(QString version, std::function<void()> onLogoTap, QWidget *parent)
    : BaseDialog(540, 620, QColor(Qt::white), true, parent)
{
    setObjectName(QStringLiteral("licencePage"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _back = new QToolButton;
    _back->setObjectName(QStringLiteral("licenceBack"));
    _back->setIcon(QIcon(QStringLiteral(":/icons/back.svg")));
    _back->setIconSize(QSize(24, 24));
    _back->setAutoRaise(true);
    _back->setToolTip(tr("Back"));
    // One button serves both views, so the view is looked up at the click rather than when
    // connecting.
    connect(_back, &QToolButton::clicked, this, [this] {
        if (showsText())
            showList();
        else
            done(QDialog::Accepted);
    });
    _title = new QLabel(tr("Licenses"));
    column->addWidget(dialogTitleBar(_back, _title, nullptr));
    column->addWidget(dialogTitleLine());

    _panes = new QStackedWidget;
    auto *listPane = new QWidget;
    auto *listColumn = new QVBoxLayout(listPane);
    listColumn->setContentsMargins(20, 16, 20, 16);
    listColumn->setSpacing(4);
    _logo = new QToolButton;
    _logo->setObjectName(QStringLiteral("licenceLogo"));
    _logo->setIcon(QIcon(QStringLiteral(":/logo/logo.svg")));
    _logo->setIconSize(QSize(104, 52));
    _logo->setAutoRaise(true);
    // Keeps the logo out of the Tab order; it reacts to the mouse only.
    _logo->setFocusPolicy(Qt::NoFocus);
    _logo->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    // The callback moves into the connection and lives as long as it does. The test is needed
    // because calling an empty std::function throws.
    connect(_logo, &QToolButton::clicked, this, [onLogoTap = std::move(onLogoTap)] {
        if (onLogoTap)
            onLogoTap();
    });
    listColumn->addWidget(_logo, 0, Qt::AlignHCenter);
    auto *name = new QLabel(QStringLiteral("Folvane X")); // not translated: the product name
    name->setObjectName(QStringLiteral("licenceAppName"));
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("color: black; font-size: 20px; font-weight: 500;"));
    listColumn->addWidget(name);
    auto *versionLabel = new QLabel(version);
    versionLabel->setObjectName(QStringLiteral("licenceVersion"));
    versionLabel->setAlignment(Qt::AlignCenter);
    versionLabel->setStyleSheet(QStringLiteral("color: rgba(0,0,0,160); font-size: 13px;"));
    listColumn->addWidget(versionLabel);
    auto *powered = new QLabel(tr("Powered by Qt"));
    powered->setAlignment(Qt::AlignCenter);
    powered->setStyleSheet(QStringLiteral("color: rgba(0,0,0,160); font-size: 13px;"));
    listColumn->addWidget(powered);
    listColumn->addSpacing(12);
    _list = new QListWidget;
    _list->setObjectName(QStringLiteral("licenceList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setStyleSheet(QStringLiteral("QListWidget::item { padding: 8px 4px; border-bottom: 1px solid #E5E5EA; }"));
    // One row per entry, in the same order and with none left out, so that the row number finds
    // the entry again.
    for (const Library &library : libraries()) {
        auto *item = new QListWidgetItem(library.name + QLatin1Char('\n') + library.licence);
        _list->addItem(item);
    }
    // Activation covers the keyboard and a click covers the mouse. Where the platform's style
    // activates on a single click both signals arrive, and the second merely shows the same
    // library again.
    connect(_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { showLibrary(_list->row(item)); });
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { showLibrary(_list->row(item)); });
    listColumn->addWidget(_list, 1);
    // This has to stay the first page added: showList() returns to page 0.
    _panes->addWidget(listPane);

    _text = new QPlainTextEdit;
    _text->setObjectName(QStringLiteral("licenceText"));
    _text->setReadOnly(true);
    _text->setFrameShape(QFrame::NoFrame);
    _text->setStyleSheet(QStringLiteral("font-family: monospace; font-size: 12px; padding: 12px;"));
    _panes->addWidget(_text);
    column->addWidget(_panes, 1);
    setContent(content);
}

bool LicencePage::showsText() const { return _panes->currentWidget() == _text; }

void LicencePage::showLibrary(int row)
{
    // With the 13 entries above, rows 0 to 12 pass. QListWidget::row() gives -1 for an item it
    // doesn't hold, which ends here.
    if (row < 0 || row >= int(libraries().size()))
        return;
    const Library &library = libraries()[size_t(row)];
    _title->setText(library.name);
    _text->setPlainText(licenceText(library));
    _panes->setCurrentWidget(_text);
}

void LicencePage::showList()
{
    // showLibrary() put the library's name in the title, so it is set back here. The list itself
    // was never rebuilt and needs no refill.
    _title->setText(tr("Licenses"));
    _panes->setCurrentWidget(_panes->widget(0));
}
