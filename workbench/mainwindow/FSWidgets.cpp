// The window's frame built in code: page bar, top bars, status bar area,
// docks, validators, fixed combo items and the web views.
#include "FS.h"

#include "contentwidth.h"
#include "grouprows.h"
#include "panelrows.h"
#include "ui_FS.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWebSettings>
#include <QWebView>

#include <algorithm>
#include <initializer_list>
#include <tuple>

namespace {

const QString kImages = QStringLiteral(":/images/images/");

QPixmap scaledImage(const QString& file, int side)
{
    return QPixmap(kImages + file).scaled(side, side, Qt::KeepAspectRatio, Qt::FastTransformation);
}

QWidget* spacer(QWidget* parent, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical,
                int minimumWidth = 0, int minimumHeight = 0)
{
    auto* widget = new QWidget(parent);
    widget->setSizePolicy(horizontal, vertical);
    widget->setMinimumSize(minimumWidth, minimumHeight);
    widget->setVisible(true);
    return widget;
}

// The settings shared by the six tool bars of the top area.
QToolBar* topBar(QWidget* parent, const QString& name, int iconSide)
{
    auto* bar = new QToolBar(parent);
    bar->setObjectName(name);
    bar->setLayoutDirection(Qt::LeftToRight);
    bar->setMovable(false);
    bar->setAllowedAreas(Qt::TopToolBarArea);
    bar->setFloatable(false);
    // The icon size first: setting it resets the bar's minimum size.
    bar->setIconSize(QSize(iconSide, iconSide));
    bar->setMinimumHeight(2);
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // No menu, and the request does not travel on to the window either.
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    return bar;
}

QWidget* barContainer(const QList<QWidget*>& widgets, int spacing, const QMargins& margins)
{
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return container;
}

QLabel* namedLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

void setUpWebView(QWebView* view, const QString& url)
{
    QWebSettings* settings = view->page()->settings();
    settings->setAttribute(QWebSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebSettings::PluginsEnabled, false);
    settings->setAttribute(QWebSettings::AutoLoadImages, false);
    settings->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
    // Loaded when first shown (WebViewStarter): most pages are never opened.
    view->setProperty("startUrl", QUrl(url));
    view->setEnabled(true);
}

// The width a label needs for its whole text in its own (styled) font.
int textWidth(QLabel* label)
{
    label->ensurePolished();
    const QMargins margins = label->contentsMargins();
    return label->fontMetrics().horizontalAdvance(label->text()) + margins.left() + margins.right() +
           2 * label->margin();
}

// Labels of fixed or least width were sized for a narrower font than this
// system's (the channel heads also in the style sheet's bold): a label that
// would lose the end of its text grows to it. The labels of one group (a
// column of captions) grow together to the widest need, so that the column
// stays straight; a fixed label stays fixed so that its row keeps its shape.
void widenLabelsToTheirText(const QList<QLabel*>& group)
{
    int widest = 0;
    for (QLabel* label : group)
        widest = std::max(widest, textWidth(label));
    for (QLabel* label : group) {
        if (label->minimumWidth() >= widest)
            continue;
        if (label->minimumWidth() == label->maximumWidth())
            label->setFixedWidth(widest);
        else
            label->setMinimumWidth(widest);
    }
}

// The form gives the captions of a panel one width (fixed, or a least
// width), drawn for a narrower font than this system's: the labels of one
// parent that share such a width form a column, which grows together to its
// widest text.
void widenCaptionColumns(QWidget* root)
{
    QMap<std::tuple<QWidget*, int, bool>, QList<QLabel*>> columns;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        const int width = label->minimumWidth();
        if (width == 0 || label->text().isEmpty() || label->wordWrap() || Qt::mightBeRichText(label->text()))
            continue;
        columns[std::make_tuple(label->parentWidget(), width, width == label->maximumWidth())] << label;
    }
    for (const QList<QLabel*>& column : qAsConst(columns))
        widenLabelsToTheirText(column);
}

// The space that nested layouts take across around their content.
int marginsAcross(std::initializer_list<QLayout*> layouts)
{
    int across = 0;
    for (QLayout* layout : layouts)
        across += layout->contentsMargins().left() + layout->contentsMargins().right();
    return across;
}

QStringList numbers(int last)
{
    QStringList items;
    for (int i = 0; i <= last; ++i)
        items << QString::number(i);
    return items;
}

} // namespace

void FS::setFormInitialStates()
{
    for (QAction* action : {ui->actionPrint, ui->actionCut, ui->actionCopy, ui->actionPaste, ui->actionRedo,
                            ui->actionUndo})
        action->setEnabled(false);
    ui->optionGeneralButton->setChecked(true);
    ui->optionDesignButton->hide();
    ui->optionControlButton->hide();
    ui->optionAnalysisButton->hide();
    ui->optionsStackedWidget->setCurrentIndex(0);
    ui->networkWizardButton->hide();
    ui->networkDevicesBindingButton->hide();
    ui->networkProjectButton->setChecked(true);
    ui->networkStackedWidget->setCurrentIndex(1);
    ui->projectCentralStackedWidget->setCurrentIndex(0);
    ui->projectRightStackedWidget->setCurrentIndex(0);
    ui->designStackedWidget->setCurrentIndex(0);
    ui->actionSave->setEnabled(false);
    ui->actionSaveAs->setEnabled(false);
    ui->actionCloseProject->setEnabled(false);
    ui->analysisStatisticsButton->setChecked(true);
    ui->analysisStackedWidget->setCurrentIndex(0);
    ui->analysisProgressBar->setVisible(true);
}

void FS::setFormAdjustments()
{
    const QString octet = QStringLiteral("(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])");
    const QRegularExpression ipv4(QStringLiteral("^%1\\.%1\\.%1\\.%1$").arg(octet));
    ui->ovIPAddress->setValidator(new QRegularExpressionValidator(ipv4, this));

    ui->backupFileType->clear();
    ui->backupFileType->addItems({QStringLiteral("Raw FIP Packets (*.praw)"),
                                  QStringLiteral("Zorezi DIR Odoru (*.vtrc)")});
    const QStringList sixty = numbers(59);
    ui->backupTimeLimitMValue->addItems(sixty);
    ui->backupTimeLimitSValue->addItems(sixty);
    ui->backupTimeLimitHValue->addItems(numbers(23));
    ui->backupTimeLimitJValue->addItems(numbers(99));

    for (QProgressBar* bar : {ui->fileTransferProgressBar, ui->designProgressBar, ui->analysisProgressBar}) {
        bar->setMaximumHeight(12);
        bar->setRange(0, 100);
        QSizePolicy policy = bar->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        bar->setSizePolicy(policy);
    }
    for (QSplitter* splitter : {ui->designSplitter, ui->mnemosGraphsSplitter, ui->detailsStatisticsSplitter,
                                ui->detailsTraceSplitter})
        splitter->setHandleWidth(5);
    // The trace page's quick-configuration descriptions keep the form's
    // width and wrap their words rather than lose their ends (set before
    // the caption columns grow, which leave wrapping labels alone).
    for (QLabel* description : {ui->vtrcStatisticalInfo, ui->vtrcRawFramesAllInfo, ui->vtrcRawFramesOnChangeInfo,
                                ui->vtrcMnemonicsInfo})
        description->setWordWrap(true);
    widenCaptionColumns(ui->centralWidget);
    // The four depth choices (a button and its texts) side by side, or two
    // by two where the trace page is too narrow for four.
    new GroupRows(ui->scrollArea_12->viewport(),
                  marginsAcross({ui->gridLayout_48, ui->verticalLayout_57, ui->horizontalLayout_220}),
                  ui->horizontalLayout_220, 2);
    // The analysis parameters' two columns of groups side by side, or the
    // right one below the left where the page is too narrow for both.
    new GroupRows(ui->scrollArea_11->viewport(), marginsAcross({ui->parametersContentGrid, ui->parametersColumns}),
                  ui->parametersColumns, 1);
    // The statistics page's five panels in as many rows as its width needs.
    const QMargins margins = ui->scrollAreaDetailsStatistics->layout()->contentsMargins();
    new PanelRows(ui->scrollArea_8->viewport(), margins.left() + margins.right(), ui->verticalLayout_39,
                  ui->horizontalLayout_61,
                  {ui->networkInfosWidget, ui->scanErrorsWidget, ui->frameCountersWidget, ui->transactionsWidget,
                   ui->networkRatioWidget});
    // The item controller's pages scroll up and down, never sideways: the
    // shown page takes from the tree beside it the width its texts need.
    for (QScrollArea* page : {ui->scrollArea_4, ui->scrollArea_3, ui->scrollArea_2, ui->scrollArea_6,
                              ui->scrollArea_5, ui->scrollArea_7})
        new ContentWidth(page);
    // A least width of the stack itself would win over its pages' and hide
    // them from the splitter: the form's least width goes to the page that
    // shows when no item is chosen.
    ui->noInfoPage->setMinimumWidth(ui->controlStackedWidget->minimumWidth());
    ui->controlStackedWidget->setMinimumWidth(0);
    // In two rows the panels would leave the transaction tree above them no
    // more than its header: it keeps a few rows, and the page scrolls down.
    const int row = ui->transactionATView->fontMetrics().height() + 6;
    ui->verticalWidget1->setMinimumHeight(ui->verticalWidget1->minimumSizeHint().height() + 6 * row);
}

void FS::buildStatusBar()
{
    ui->statusBar->setFixedHeight(32);
    ui->statusBar->setSizeGripEnabled(true);
    statusBarWidget = new QWidget(this);
    statusBarLayout = new QHBoxLayout(statusBarWidget);
    statusBarIconLabel = new QLabel;
    statusBarTextLabel = new QLabel;
    statusBarLayout->addWidget(statusBarIconLabel);
    statusBarLayout->addWidget(statusBarTextLabel);
    statusBarIconLabel->hide();
    statusBarTextLabel->hide();
    statusBarLayout->setContentsMargins(10, 0, 0, 0);
    statusBarTextLabel->setStyleSheet(QStringLiteral("color: white; font: normal 11px \"Tahoma\";"));
    ui->statusBar->insertWidget(0, statusBarWidget, 0);
}

void FS::setWindowIconFromResources()
{
    setWindowIcon(QIcon(scaledImage(QStringLiteral("icon_ferroscope.png"), 48)));
}

void FS::buildLeftToolBar()
{
    leftToolBar = new QToolBar(this);
    leftToolBar->setOrientation(Qt::Vertical);
    leftToolBar->setObjectName(QStringLiteral("leftToolBar"));
    leftToolBar->setLayoutDirection(Qt::LeftToRight);
    leftToolBar->setMovable(false);
    leftToolBar->setAllowedAreas(Qt::LeftToolBarArea);
    leftToolBar->setFloatable(false);
    leftToolBar->setVisible(true);
    leftToolBar->setIconSize(QSize(30, 30));

    const auto pageButton = [this](const QString& name, const QString& text, const QString& icon) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setText(text);
        button->setIcon(QIcon(kImages + icon));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setMinimumHeight(70);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        return button;
    };
    designToolButton = pageButton(QStringLiteral("designToolButton"), QStringLiteral("Netwright"),
                                  QStringLiteral("icon_network_240x240.png"));
    analysisToolButton = pageButton(QStringLiteral("analysisToolButton"), QStringLiteral("Orvigil"),
                                    QStringLiteral("icon_chart_2_104x104.png"));
    optionsToolButton = pageButton(QStringLiteral("optionsToolButton"), QStringLiteral("Options"),
                                   QStringLiteral("icon_gear2_96x96.png"));

    infoQdxButton = new QPushButton(this);
    infoQdxButton->setObjectName(QStringLiteral("infoQdxButton"));
    infoQdxButton->setToolTip(tr("Visit the Quendrix web site"));

    leftToolBar->addWidget(designToolButton);
    leftToolBar->addWidget(analysisToolButton);
    leftToolBar->addWidget(optionsToolButton);
    leftToolBar->addWidget(spacer(this, QSizePolicy::Fixed, QSizePolicy::Expanding));
    leftToolBar->addSeparator();
    leftToolBar->addWidget(spacer(this, QSizePolicy::Preferred, QSizePolicy::Fixed, 0, 30));
    leftToolBar->setMinimumWidth(90);
    leftToolBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void FS::buildTopToolBars()
{
    topToolBar = topBar(this, QStringLiteral("topToolBar"), 19);
    topToolBar->setVisible(true);
    addToolBar(Qt::TopToolBarArea, topToolBar);
    topLeftSpacer = spacer(this, QSizePolicy::Fixed, QSizePolicy::MinimumExpanding, 88);
    topStretchSpacer = spacer(this, QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    topRightSpacer = spacer(this, QSizePolicy::Fixed, QSizePolicy::MinimumExpanding, 10);

    appIconLabel = new QLabel(this);
    appIconLabel->setPixmap(
        QPixmap(kImages + QStringLiteral("icon_ferroscope_128x128.png")).scaled(21, 21, Qt::KeepAspectRatio));
    infoAppName = namedLabel(this, QStringLiteral("infoAppName"), tr("Ferroscope"));
    infoAppVersion = namedLabel(this, QStringLiteral("infoAppVersion"), tr("v1.7.0"));

    topDummyToolBar = topBar(this, QStringLiteral("topDummyToolBar"), 20);
    topDummyToolBar->setVisible(true);
    topDummyToolBar->addWidget(topLeftSpacer);
    topInfoToolBar = topBar(this, QStringLiteral("topInfoToolBar"), 20);
    topInfoToolBar->setVisible(true);
}

void FS::buildControlToolBars()
{
    ui->ch1Status->setPixmap(QPixmap(kImages + QStringLiteral("icon_undefined_200x200.png")));
    ui->ch2Status->setPixmap(QPixmap(kImages + QStringLiteral("icon_undefined_200x200.png")));
    stationsTBComboBox = new QComboBox;
    stationsTBComboBox->setObjectName(QStringLiteral("stationsTBComboBox"));
    stationsTBComboBox->setMinimumSize(230, 22);
    stationsTBComboBox->setMaximumSize(16777215, 22);
    QWidget* stations = barContainer(
        {stationsTBComboBox, spacer(this, QSizePolicy::Fixed, QSizePolicy::Preferred, 15),
         namedLabel(this, QStringLiteral("ch1StatusLabel"), tr("Channel 1")), ui->ch1Status,
         spacer(this, QSizePolicy::Fixed, QSizePolicy::Preferred, 10),
         namedLabel(this, QStringLiteral("ch2StatusLabel"), tr("Channel 2")), ui->ch2Status},
        0, QMargins(10, 3, 7, 3));

    baStatusTbLabel = namedLabel(this, QStringLiteral("baStatusTbLabel"), tr("Stopped"));
    ui->baStatusTb->setPixmap(QPixmap(kImages + QStringLiteral("icon_tb_arbiter_red_96x96.png")));
    QWidget* arbiter = barContainer({ui->baStatusTb, baStatusTbLabel}, 5, QMargins(2, 3, 10, 3));
    actionStartBa = new QAction(QIcon(kImages + QStringLiteral("icon_play_96x96.png")), QString(), this);
    actionStartBa->setObjectName(QStringLiteral("actionStartBa"));
    actionStopBa = new QAction(QIcon(kImages + QStringLiteral("icon_stop_96x96.png")), QString(), this);
    actionStopBa->setObjectName(QStringLiteral("actionStopBa"));

    netwrightControlToolBar = topBar(this, QStringLiteral("netwrightControlToolBar"), 20);
    netwrightControlToolBar->addWidget(stations);
    netwrightControlToolBar->addSeparator();
    netwrightControlToolBar->addAction(actionStartBa);
    netwrightControlToolBar->addAction(actionStopBa);
    netwrightControlToolBar->addWidget(arbiter);
    netwrightControlToolBar->setVisible(true);

    networkStatus = namedLabel(this, QStringLiteral("networkStatus"), tr("Disconnected"));
    networkStatus->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    ui->overviewNetworkStatusText->setText(tr("Disconnected"));
    // The longest of the network states ("Waiting...", "Connected") sets the
    // least width of the overview's state, so that its row never cuts one.
    ui->overviewNetworkStatusText->setMinimumWidth(
        std::max(ui->overviewNetworkStatusText->minimumWidth(), textWidth(ui->overviewNetworkStatusText)));
    const QPixmap off(kImages + QStringLiteral("icon_off_200x200.png"));
    ui->overviewNetworkStatusIcon->setPixmap(off);
    ui->controlSpinnerLabel->setPixmap(off);
    QWidget* status = barContainer({networkStatus}, 10, QMargins(2, 3, 10, 3));

    netwrightToolBar = topBar(this, QStringLiteral("netwrightToolBar"), 20);
    netwrightToolBar->setVisible(true);
    netwrightToolBar->addActions({ui->actionNewProject, ui->actionNewWizardProject, ui->actionOpenProject,
                                  ui->actionSave, ui->actionCloseProject});
    netwrightToolBar->addSeparator();
    netwrightToolBar->addActions({ui->actionUndo, ui->actionRedo});
    netwrightToolBar->addSeparator();
    netwrightToolBar->addAction(ui->actionHelp);
    netwrightToolBar->addSeparator();
    netwrightToolBar->addAction(ui->actionBuildStationsConf);
    netwrightToolBar->addSeparator();
    netwrightToolBar->addActions({ui->actionAutoBindDevices, ui->actionUnbindAllDevices});
    netwrightToolBar->addSeparator();
    netwrightToolBar->addActions({ui->actionConnectToNetwork, ui->actionDisconnectFromNetwork});
    netwrightToolBar->addWidget(ui->controlSpinnerLabel);
    netwrightToolBar->addWidget(status);
    netwrightToolBar->addSeparator();
    netwrightControlToolBarAction = netwrightToolBar->addWidget(netwrightControlToolBar);
    netwrightControlToolBarAction->setVisible(false);
    netwrightToolBar->addSeparator();

    orvigilToolBar = topBar(this, QStringLiteral("orvigilToolBar"), 20);
    orvigilToolBar->setVisible(true);
    orvigilToolBar->addAction(ui->actionOpenCapture);
    orvigilToolBar->addSeparator();
    orvigilToolBar->addAction(ui->actionHelp);
    orvigilToolBar->addSeparator();
    orvigilToolBar->addActions({ui->actionStartCapture, ui->actionStopCapture});
    orvigilToolBar->addSeparator();
}

void FS::assembleTopToolBar()
{
    appInfoWidget = new QWidget;
    appInfoLayout = new QHBoxLayout(appInfoWidget);
    appInfoLayout->addWidget(appIconLabel);
    appInfoLayout->addWidget(infoAppName);
    appInfoLayout->addWidget(infoAppVersion);
    appInfoLayout->setSpacing(10);
    appInfoLayout->setContentsMargins(24, 3, 24, 3);
    topInfoToolBar->addSeparator();
    topInfoToolBar->addWidget(appInfoWidget);
    topInfoToolBar->addSeparator();
    for (QWidget* widget : {static_cast<QWidget*>(topDummyToolBar), static_cast<QWidget*>(topInfoToolBar),
                            static_cast<QWidget*>(netwrightToolBar), static_cast<QWidget*>(orvigilToolBar),
                            topStretchSpacer, static_cast<QWidget*>(infoQdxButton), topRightSpacer})
        topToolBar->addWidget(widget);

    pageActionGroup = new QActionGroup(ui->menuWindow);
    pageActionGroup->setExclusive(true);
    pageActionGroup->addAction(ui->actionShowNetwrightPage);
    pageActionGroup->addAction(ui->actionShowOrvigilPage);
    pageActionGroup->addAction(ui->actionShowOptionsPage);
}

void FS::setFormRunStates()
{
    ui->actionConnectToNetwork->setEnabled(true);
    ui->actionDisconnectFromNetwork->setEnabled(false);
    ui->overviewNetworkConnect->setEnabled(true);
    ui->overviewNetworkDisconnect->setEnabled(false);
    ui->overviewFipNetworkCoreWidget->setEnabled(true);
    ui->itemsDLView->setEnabled(true);
    ui->actionStartCapture->setEnabled(true);
    ui->actionStopCapture->setEnabled(false);
    ui->buildButton->setEnabled(false);
    ui->actionBuildStationsConf->setEnabled(false);
    ui->actionAutoBindDevices->setEnabled(false);
    ui->actionUnbindAllDevices->setEnabled(false);
}

void FS::buildAboutAndContactPages()
{
    ui->aboutAppIcon->setPixmap(
        QPixmap(kImages + QStringLiteral("icon_ferroscope_128x128.png")).scaled(64, 64, Qt::KeepAspectRatio));
    ui->aboutAppName->setText(tr("Ferroscope"));
    ui->aboutAppVersion->setText(tr("v1.7.0"));
    setUpWebView(ui->aboutAppCreditsWebView, QStringLiteral("qrc:/html/credits.html"));
    ui->contactUsAddress->setText(tr("12 rue des Ateliers") + QLatin1Char('\n') +
                                  QStringLiteral("38000 Grenoble, France"));
    ui->contactUsPhone->setText(tr("+33 4 76 00 00 00"));
    ui->contactUsWebsite->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    ui->contactUsWebsite->setOpenExternalLinks(true);
    ui->contactUsWebsite->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(makerWebAddress()));
}

void FS::buildDocks()
{
    leftDockWidget = new QDockWidget;
    leftDockWidget->setObjectName(QStringLiteral("leftDockWidget"));
    leftDockWidget->setWidget(leftToolBar);
    leftDockWidget->setAllowedAreas(Qt::LeftDockWidgetArea);
    leftDockWidget->setTitleBarWidget(new QWidget);
    addDockWidget(Qt::LeftDockWidgetArea, leftDockWidget);

    bottomDockWidget = new QDockWidget;
    bottomDockWidget->setObjectName(QStringLiteral("bottomDockWidget"));
    bottomDockWidget->setWidget(ui->statusBar);
    bottomDockWidget->setAllowedAreas(Qt::BottomDockWidgetArea);
    bottomDockWidget->setTitleBarWidget(new QWidget);
    addDockWidget(Qt::BottomDockWidgetArea, bottomDockWidget);
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    // The style sheet paints the window's 5-pixel accent border on the
    // window itself; its bars, docks and pages lie over the whole window
    // unless they keep inside the border, and the left dock, which runs down
    // to the window's bottom, would hide it on the left and at the bottom.
    const int border = 5;
    setContentsMargins(border, border, border, border);
}

void FS::applyViewActions()
{
    topToolBar->setVisible(ui->actionShowInfoBar->isChecked());
    ui->statusBar->setVisible(ui->actionShowStatusBar->isChecked());
    leftToolBar->setVisible(ui->actionShowSideBar->isChecked());
    topToolBar->actions().first()->setVisible(ui->actionShowSideBar->isChecked());
}

void FS::buildIdentifierValidatorAndWebViews()
{
    // Up to four hexadecimal digits ("{,4}" is no quantifier for QRegularExpression).
    auto* identifier =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,4}")), this);
    ui->paddingIdentifier->setValidator(identifier);
    ui->oscilloIdentifier->setValidator(identifier);
    setUpWebView(ui->webView, QStringLiteral("qrc:/html/macrocycle.html"));
    setUpWebView(ui->webView1, QStringLiteral("qrc:/html/mnemograph.html"));
}

void FS::hideUnusedControls()
{
    for (QWidget* widget : {ui->memoryAnalysisWidget, static_cast<QWidget*>(ui->startStopCapturingButton),
                            static_cast<QWidget*>(ui->openBackupButton), static_cast<QWidget*>(ui->openProjectButton),
                            static_cast<QWidget*>(ui->saveAsButton), static_cast<QWidget*>(ui->buildButton),
                            static_cast<QWidget*>(ui->coDecoNetworkButton), ui->devicesBindingWidget})
        widget->hide();
}

void FS::collapseHiddenDesignPanes()
{
    const auto collapse = [this](int pane) {
        QList<int> sizes = ui->designSplitter->sizes();
        sizes[pane] = 0;
        ui->designSplitter->setSizes(sizes);
    };
    if (ui->itemBoxPanelWidget->isHidden() && ui->overviewPanelWidget->isHidden())
        collapse(0);
    if (ui->itemEditorPanelWidget->isHidden())
        collapse(2);
}
