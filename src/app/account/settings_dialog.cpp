/*
 * Builds a preferences dialog of three panes whose controls write into one SettingsModel and are
 * painted back from it. The constructor hands empty named holders to the base class, fills them
 * with title bars and pane contents, draws once and then starts loading the stored values. When
 * the model emits changed(), redraw() copies its state into the widgets, which also settles
 * choices that exclude each other. A controller switches between the main pane and the two
 * sub-panes. "Done" in any pane goes through saveAndClose(), which checks the preview address
 * before it lets the model save.
 */
#include "app/account/settings_dialog.h"

#include "app/kit/controls/tab_list.h"
#include "app/kit/dialogs/toast.h"
#include "app/session/global_config.h"
#include "l10n/app_localizations.h"
#include "base/async.h"
#include "base/loading_manager.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// These keys name the panes for the controller and also form the second half of the holders'
// object names, so both uses must stay in step.
const QString kBefore = QStringLiteral("before");
const QString kCache = QStringLiteral("cache");
const QString kTabs = QStringLiteral("tabs");

QLabel *groupHeader(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 12px; padding: 16px 16px 4px 16px;"));
    return label;
}

// Puts two widgets on one white line, the left one taking the spare width. The right one may be
// null, and an empty name falls back to "settingsRow".
QWidget *row(QWidget *left, QWidget *right, const QString &name = QString())
{
    auto *box = new QWidget;
    box->setObjectName(name.isEmpty() ? QStringLiteral("settingsRow") : name);
    box->setAttribute(Qt::WA_StyledBackground);
    // The style is bound to the object name, so the background and the bottom line apply to the
    // box and are not inherited by the widgets inside it. The name therefore has to be set before
    // this line.
    box->setStyleSheet(QStringLiteral("#%1 { background: white; border-bottom: 1px solid #E5E5EA; }")
                           .arg(box->objectName()));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->addWidget(left, 1);
    if (right)
        layout->addWidget(right);
    return box;
}

// A list of rows that never squeezes them: it is at least as high as its
// rows want, and its scroll area scrolls instead.
class RowList : public QWidget {
public:
    // Only the height is raised to the full size hint; the width keeps its normal minimum. If the
    // rows want 900 pixels and the viewport has 500, the list stays 900 high and the area scrolls
    // the other 400.
    QSize minimumSizeHint() const override
    {
        return QSize(QWidget::minimumSizeHint().width(), sizeHint().height());
    }
};

// Wraps a list in a frameless area that scrolls vertically only. The area takes ownership of the
// list.
QScrollArea *scrolling(QWidget *list)
{
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("settingsScroll"));
    area->setFrameShape(QFrame::NoFrame);
    // The list follows the width of the viewport but is not made smaller than its minimum size
    // hint, which is what RowList relies on.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    area->setWidget(list);
    return area;
}

// A button that Enter also presses, framed while it has the focus.
QPushButton *iconButton(const QString &name, const QString &tip)
{
    auto *button = new QPushButton;
    button->setObjectName(name);
    button->setToolTip(tip);
    // The transparent border takes 4 pixels on each side, so 35 - 2 * 4 leaves exactly the 27
    // pixels of the icon. The focus frame has the same width, so the icon does not move when the
    // focus comes or goes.
    button->setFixedSize(35, 35);
    button->setIconSize(QSize(27, 27));
    // A click flips the checked state by itself, even on the button already chosen. The model's
    // changed() signal then brings redraw(), which sets the state from the model again.
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { border: 4px solid transparent; border-radius: 6px; background: #F2F2F7; }"
                                         "QPushButton:checked { background: #0078FF; }"
                                         "QPushButton:focus { border: 4px solid rgba(0,0,0,66); }"));
    return button;
}
} // namespace

// Makes one empty widget per pane, named from the kind and the key, such as "title-before" or
// "content-cache". It is static because it runs for the base class's arguments, before this
// object's members exist.
SwitchMultiBaseDialog::Panes SettingsDialog::holders(const char *kind)
{
    Panes panes;
    for (const QString &name : {kBefore, kCache, kTabs}) {
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("%1-%2").arg(QLatin1String(kind), name));
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        panes.emplace_back(name, holder);
    }
    return panes;
}

// The order matters here: the base class gets the empty holders, then the controller is attached,
// the holders are filled, and only then is anything drawn.
SettingsDialog::SettingsDialog(Navigator *navigator, QWidget *parent)
    : SwitchMultiBaseDialog(holders("title"), holders("content"), nullptr, 300, parent),
      _navigator(navigator ? navigator : Navigator::instance()), _model(new SettingsModel(this))
{
    // The controller is a member: it exists only now.
    attach(&_controller);
    setObjectName(QStringLiteral("settingsDialog"));
    // Finds a holder by the object name that holders() gave it and adds the content to its layout,
    // which makes the holder the parent.
    auto fill = [this](const QString &holder, QWidget *content) {
        QWidget *slot = findChild<QWidget *>(holder);
        if (slot)
            slot->layout()->addWidget(content);
    };
    fill(QStringLiteral("title-before"), titleBar(tr("Settings"), true));
    fill(QStringLiteral("title-cache"), titleBar(tr("Contents cache"), false));
    fill(QStringLiteral("title-tabs"),
         titleBar(tr("Show or hide workgroup tabs"), false));
    // The three build methods set the widget pointers that redraw() uses without a check, so they
    // must all have run before the first redraw.
    fill(QStringLiteral("content-before"), buildMain());
    fill(QStringLiteral("content-cache"), buildCache());
    fill(QStringLiteral("content-tabs"), buildTabs());
    // Connected before load() starts, so the signal at its end reaches redraw(). Until then the
    // dialog shows the model's starting values.
    connect(_model, &SettingsModel::changed, this, &SettingsDialog::redraw);
    redraw();
    fireAndForget(_model->load());
}

// Resolves the navigator once and uses the same one for the constructor and for opening, so the
// later toast is looked up in the navigator that shows the dialog.
SettingsDialog *SettingsDialog::open(Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new SettingsDialog(nav);
    nav->openDialog(dialog, dialog->routeOptions());
    return dialog;
}

// Makes the bar for one pane. The main pane gets "Close" on the left and the sub-panes get a back
// arrow, while "Done" stands on the right in both cases.
QWidget *SettingsDialog::titleBar(const QString &title, bool main)
{
    auto *bar = new QWidget;
    bar->setFixedHeight(51);
    auto *layout = new QHBoxLayout(bar);
    if (main) {
        auto *close = new QPushButton(tr("Close"));
        close->setObjectName(QStringLiteral("closeButton"));
        close->setFlat(true);
        close->setFixedWidth(80);
        // Leaves without calling save(), so the edits end with the dialog's model.
        connect(close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
        layout->addWidget(close);
    } else {
        auto *back = new QToolButton;
        back->setObjectName(QStringLiteral("backButton"));
        back->setIcon(QIcon(QStringLiteral(":/icons/back.svg")));
        back->setAutoRaise(true);
        back->setToolTip(tr("Back"));
        back->setFixedWidth(80);
        // Both sub-panes share this handler. The tab lists are reset first, which redraws the tab
        // list through changed(), and then the main pane is shown. Going back passes true to the
        // controller, while the rows that open a sub-pane pass false.
        connect(back, &QToolButton::clicked, this, [this] {
            _model->resetTabs();
            _controller.setState(true, kBefore);
        });
        layout->addWidget(back);
    }
    auto *label = new QLabel(title);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 17px;"));
    layout->addWidget(label, 1);
    auto *doneButton = new QPushButton(tr("Done"));
    doneButton->setObjectName(QStringLiteral("doneButton"));
    doneButton->setFlat(true);
    // As wide as the button on the left, so the stretched title between them is centred in the
    // bar.
    doneButton->setFixedWidth(80);
    // A click handler cannot wait for a coroutine, so the save is started here and closes the
    // dialog itself when it has finished.
    connect(doneButton, &QPushButton::clicked, this, [this] { fireAndForget(saveAndClose()); });
    layout->addWidget(doneButton);
    return bar;
}

// Builds the rows from top to bottom and keeps pointers to the widgets that redraw() updates
// later. The values are not set here.
QWidget *SettingsDialog::buildMain()
{
    auto *pane = new RowList;
    pane->setObjectName(QStringLiteral("settingsRows"));
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(0);
    // Makes a labelled switch bound to one bool of the model through a member pointer. The handler
    // does not emit changed(), because the box already shows the new value and nothing else
    // depends on it.
    auto check = [this](const QString &text, const QString &name, bool SettingsModel::*field) {
        auto *box = new QCheckBox;
        box->setObjectName(name);
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) { _model->*field = on; });
        auto *label = new QLabel(text);
        // The box has no text of its own, so the buddy link is what ties the label to it for
        // keyboard shortcuts and assistive tools.
        label->setBuddy(box);
        return std::pair{row(label, box), box};
    };
    auto [creatorRow, creator] = check(tr("Show creator name in the cover"),
                                       QStringLiteral("creatorSwitch"), &SettingsModel::creatorName);
    _creator = creator;
    column->addWidget(creatorRow);

    column->addWidget(groupHeader(tr("SECTION CONTENTS")));
    auto [downloadRow, download] = check(tr("Automatic download of shared book's contents"),
                                         QStringLiteral("autoDownloadSwitch"), &SettingsModel::autoDownload);
    _autoDownload = download;
    column->addWidget(downloadRow);
    // A push button that carries its own layout, so the label, the size and the arrow act as one
    // clickable row.
    auto *cacheButton = new QPushButton;
    cacheButton->setObjectName(QStringLiteral("cacheRow"));
    cacheButton->setAutoDefault(false);
    cacheButton->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 4px solid transparent; text-align: left; padding: 8px 12px; }"
                                              "QPushButton:focus { border: 4px solid rgba(0,0,0,66); }"));
    auto *cacheLayout = new QHBoxLayout(cacheButton);
    cacheLayout->setContentsMargins(12, 4, 12, 4);
    auto *cacheLabel = new QLabel(tr("Contents cache"));
    // The labels lie on top of the button and would otherwise take the clicks meant for it.
    cacheLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    _cacheSize = new QLabel;
    _cacheSize->setObjectName(QStringLiteral("cacheSize"));
    _cacheSize->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *arrow = new QLabel(QStringLiteral("›"));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    cacheLayout->addWidget(cacheLabel, 1);
    cacheLayout->addWidget(_cacheSize);
    cacheLayout->addWidget(arrow);
    // A push button works out its size from its own text and icon, which are empty here, and not
    // from the layout inside it, so the height is given.
    cacheButton->setMinimumHeight(44);
    connect(cacheButton, &QPushButton::clicked, this, [this] { _controller.setState(false, kCache); });
    column->addWidget(cacheButton);

    _titleMenu = new QToolButton;
    _titleMenu->setObjectName(QStringLiteral("defaultTitleButton"));
    _titleMenu->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(_titleMenu);
    for (const QString &value : SettingsModel::defaultTitleValues()) {
        QAction *action = menu->addAction(SettingsModel::defaultTitleLabel(value));
        // The untranslated value is captured by copy and stored, never the label. The signal is
        // needed because the button's text is set in redraw().
        connect(action, &QAction::triggered, this, [this, value] {
            _model->defaultTitle = value;
            emit _model->changed();
        });
    }
    _titleMenu->setMenu(menu);
    column->addWidget(row(new QLabel(tr("Title when image/movie is imported")), _titleMenu));

    column->addWidget(groupHeader(tr("Book Tab Setting")));
    auto *tabsButton = new QPushButton(tr("Show or hide workgroup tabs") + QStringLiteral("  ›"));
    tabsButton->setObjectName(QStringLiteral("tabsRow"));
    tabsButton->setFocusPolicy(Qt::NoFocus);
    tabsButton->setStyleSheet(QStringLiteral("background: white; border: none; text-align: left; padding: 12px 16px;"));
    connect(tabsButton, &QPushButton::clicked, this, [this] { _controller.setState(false, kTabs); });
    column->addWidget(tabsButton);

    column->addWidget(groupHeader(tr("PDF VIEWING BEHAVIOR")));
    // Makes a row with a title above a grey value text and two buttons on the right. The value
    // label is returned through the pointer argument so that redraw() can fill it.
    auto pairRow = [](const QString &title, QLabel **valueLabel, QPushButton *a, QPushButton *b) {
        auto *left = new QWidget;
        auto *texts = new QVBoxLayout(left);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->addWidget(new QLabel(title));
        *valueLabel = new QLabel;
        (*valueLabel)->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 12px;"));
        texts->addWidget(*valueLabel);
        auto *buttons = new QWidget;
        auto *h = new QHBoxLayout(buttons);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(a);
        h->addWidget(b);
        return row(left, buttons);
    };
    _vertical = iconButton(QStringLiteral("verticalButton"), tr("Vertical"));
    _vertical->setIcon(QIcon(QStringLiteral(":/icons/chevron_down.svg")));
    _horizontal = iconButton(QStringLiteral("horizontalButton"), tr("Horizontal"));
    _horizontal->setIcon(QIcon(QStringLiteral(":/icons/chevron_right.svg")));
    _single = iconButton(QStringLiteral("singleButton"), tr("Single Page"));
    _single->setIcon(QIcon(QStringLiteral(":/icons/file.svg")));
    _multiple = iconButton(QStringLiteral("multipleButton"), tr("Multiple Page"));
    _multiple->setIcon(QIcon(QStringLiteral(":/icons/folder.svg")));
    // The four buttons go through the model's choose methods and do not set the fields, because a
    // choice in one row can change the other row too.
    connect(_vertical, &QPushButton::clicked, this, [this] { _model->chooseVertical(); });
    connect(_horizontal, &QPushButton::clicked, this, [this] { _model->chooseHorizontal(); });
    connect(_single, &QPushButton::clicked, this, [this] { _model->chooseSingle(); });
    connect(_multiple, &QPushButton::clicked, this, [this] { _model->chooseMultiple(); });
    column->addWidget(pairRow(tr("Scroll Direction"), &_directionLabel, _vertical, _horizontal));
    column->addWidget(pairRow(tr("Browse Mode"), &_modeLabel, _single, _multiple));

    column->addWidget(groupHeader(tr("VIDEO CAPTURE")));
    auto [compressRow, compress] = check(tr("Compress Video"), QStringLiteral("compressSwitch"),
                                         &SettingsModel::compress);
    _compress = compress;
    column->addWidget(compressRow);
    auto *qualityButtons = new QWidget;
    auto *qualityLayout = new QHBoxLayout(qualityButtons);
    qualityLayout->setContentsMargins(0, 0, 0, 0);
    // The key serves as the stored value, as part of the object name and as the entry in _quality
    // that redraw() compares.
    for (const QString &key : {QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high")}) {
        auto *button = new QPushButton(SettingsModel::qualityLabel(key));
        button->setObjectName(QStringLiteral("quality-") + key);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setFixedSize(60, 28);
        button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #0078FF; border-radius: 14px; color: #0078FF; background: white; }"
                                             "QPushButton:checked { background: #0078FF; color: white; }"));
        // No button group keeps these exclusive; redraw() does. Clicking "high" while "medium" is
        // chosen stores "high", and the redraw then leaves only that button checked.
        connect(button, &QPushButton::clicked, this, [this, key] {
            _model->quality = key;
            emit _model->changed();
        });
        qualityLayout->addWidget(button);
        _quality.emplace_back(key, button);
    }
    column->addWidget(row(new QLabel(tr("Video Quality")), qualityButtons));

    column->addWidget(groupHeader(tr("DOCUMENT PREVIEW")));
    _previewService = new QLineEdit;
    _previewService->setObjectName(QStringLiteral("previewServiceEdit"));
    _previewService->setPlaceholderText(tr("None"));
    _previewService->setMinimumWidth(220);
    // textEdited comes from the user's typing and not from setText(), so a redraw neither writes
    // back to the model nor hides the error. Typing hides it until the next "Done" checks the
    // address again.
    connect(_previewService, &QLineEdit::textEdited, this, [this](const QString &text) {
        _model->previewService = text;
        _previewError->hide();
    });
    auto *serviceLabel = new QLabel(tr("Preview service address"));
    serviceLabel->setBuddy(_previewService);
    column->addWidget(row(serviceLabel, _previewService));
    auto *note = new QLabel(tr("The preview service receives a download link of each document it shows."));
    note->setObjectName(QStringLiteral("previewServiceNote"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 12px; padding: 4px 16px;"));
    column->addWidget(note);
    _previewError = new QLabel(tr("The preview service must be an http or https address."));
    _previewError->setObjectName(QStringLiteral("previewServiceError"));
    _previewError->setWordWrap(true);
    _previewError->setStyleSheet(QStringLiteral("color: #FF3B30; font-size: 12px; padding: 4px 16px;"));
    // Starts hidden and is shown by saveAndClose() when the address is refused.
    _previewError->hide();
    column->addWidget(_previewError);
    column->addStretch();
    return scrolling(pane);
}

// Shows the cache size and the button that clears it. The size label stays empty until redraw()
// fills it together with the one on the main pane.
QWidget *SettingsDialog::buildCache()
{
    auto *pane = new QWidget;
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(0);
    column->addWidget(groupHeader(tr("CONTENTS CACHE")));
    _cachePaneSize = new QLabel;
    _cachePaneSize->setObjectName(QStringLiteral("cachePaneSize"));
    column->addWidget(row(new QLabel(tr("Contents cache")), _cachePaneSize));
    auto *clear = new QPushButton(tr("Clear Cache"));
    clear->setObjectName(QStringLiteral("clearCacheButton"));
    clear->setAutoDefault(false);
    clear->setMinimumHeight(44);
    clear->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #FF3B30; border: none; margin-top: 24px; }"
                                        "QPushButton:focus { border: 3px solid #9BC8FF; }"));
    connect(clear, &QPushButton::clicked, this, [this] { fireAndForget(clearCache()); });
    column->addWidget(clear);
    column->addStretch();
    return pane;
}

// Creates just the holder with a stretch at its end. The tab list itself is made in redraw(),
// since it depends on the model's current lists.
QWidget *SettingsDialog::buildTabs()
{
    _tabsHolder = new QWidget;
    auto *layout = new QVBoxLayout(_tabsHolder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    return _tabsHolder;
}

// Copies the model into the widgets. It runs once from the constructor, after each changed() and
// after the cache was cleared, so it must work at any time once the panes are built.
void SettingsDialog::redraw()
{
    // Without the blockers setChecked() would fire toggled, and the handlers would write to the
    // model while it is being read.
    const QSignalBlocker b1(_creator), b2(_autoDownload), b3(_compress);
    _creator->setChecked(_model->creatorName);
    _autoDownload->setChecked(_model->autoDownload);
    _compress->setChecked(_model->compress);
    // setText() moves the cursor to the end and drops the undo history, so the field is left alone
    // when it already holds the text.
    if (_previewService->text() != _model->previewService)
        _previewService->setText(_model->previewService);
    _titleMenu->setText(SettingsModel::defaultTitleLabel(_model->defaultTitle));
    _directionLabel->setText(SettingsModel::directionLabel(_model->userDirection));
    _modeLabel->setText(SettingsModel::modeLabel(_model->userMode));
    _vertical->setChecked(_model->userDirection == QLatin1String("Vertical"));
    // Whatever is not "Vertical", even an empty value, checks this button, so exactly one of the
    // two is checked. The mode buttons below work the same way, while the value labels stay blank
    // for an unknown text.
    _horizontal->setChecked(_model->userDirection != QLatin1String("Vertical"));
    _single->setChecked(_model->userMode == QLatin1String("Single"));
    _multiple->setChecked(_model->userMode != QLatin1String("Single"));
    for (const auto &[key, button] : _quality)
        button->setChecked(key == _model->quality);
    // The folder is measured once per redraw and the text is used for both labels.
    const QString size = SettingsModel::cacheSize();
    _cacheSize->setText(size);
    _cachePaneSize->setText(size);
    // The tab list works on the model's lists in place: rebuilt when they
    // were replaced (opening, back).
    delete _tabList;
    QString userName;
    if (GlobalConfig::exists() && GlobalConfig::getInitilazedInstance().user())
        userName = GlobalConfig::getInitilazedInstance().user()->userName.value_or(QString());
    _tabList = new TabList(_model->ignoreTabs, _model->tabs, userName);
    _tabList->setObjectName(QStringLiteral("tabList"));
    // Index 0 puts the list above the stretch from buildTabs(), which keeps it at the top. The
    // cast is needed because layout() returns the base type, which has no insertWidget().
    static_cast<QVBoxLayout *>(_tabsHolder->layout())->insertWidget(0, _tabList);
}

// Acts at once, without waiting for "Done". The deletion is a static call and needs no model, so
// only the steps after it depend on the dialog still being there.
QCoro::Task<> SettingsDialog::clearCache()
{
    QPointer<SettingsDialog> self(this);
    LoadingManager::show(tr("Clear Cache……"));
    co_await SettingsModel::clearCache();
    // Dismissed before the check on the dialog, so the loading display also goes away when the
    // dialog was closed in the meantime.
    LoadingManager::dismiss();
    if (!self)
        co_return;
    // The navigator is held weakly and may have no toast overlay; in both cases the message is
    // simply left out.
    if (ToastOverlay *toast = _navigator ? _navigator->findChild<ToastOverlay *>() : nullptr)
        toast->showPlain(tr("Cache Cleared"));
    // Measures the folder again, so both size labels show the state after clearing.
    redraw();
}

QCoro::Task<> SettingsDialog::saveAndClose()
{
    // A second "Done" while the first save is still pending ends here, so the settings are saved
    // once and done() is called once.
    if (_saving)
        co_return;
    // An address that cannot be used is said, and nothing is written.
    if (!_model->previewServiceValid()) {
        _previewError->show();
        _previewService->setFocus();
        co_return;
    }
    _saving = true;
    // The dialog can be destroyed during the save. The guard is checked before any member is
    // touched again.
    QPointer<SettingsDialog> self(this);
    co_await _model->save();
    if (!self)
        co_return;
    _saving = false;
    done(QDialog::Accepted);
}
