// The standing connections of the window, made once in the constructor.
#include "FS.h"

#include "maindtmodel.h"
#include "ui_FS.h"

#include <QHeaderView>
#include <QMenu>
#include <QTimer>

void FS::makeStandingConnections()
{
    connect(ui->actionQuit, &QAction::triggered, this, &QWidget::close);
    connect(statusBarTimer, &QTimer::timeout, this, &FS::onStatusBarTimerTimeout);
    connect(headerATMenu, &QMenu::triggered, this, &FS::onHeaderATMenuTriggered);
    connect(headerCTMenu, &QMenu::triggered, this, &FS::onHeaderCTMenuTriggered);
    connect(headerTransactionATMenu, &QMenu::triggered, this, &FS::onHeaderTransactionATMenuTriggered);
    connect(headerMnemosATMenu, &QMenu::triggered, this, &FS::onHeaderMnemosATMenuTriggered);
    connect(varHexTabMenu, &QMenu::triggered, this, &FS::onVarHexTabMenuTriggered);
    connect(msgHexTabMenu, &QMenu::triggered, this, &FS::onMsgHexTabMenuTriggered);
    connect(networkProjectDesignMenu, &QMenu::triggered, this, &FS::onNetworkProjectDesignMenuTriggered);
    connect(ui->designTreePage, &QWidget::customContextMenuRequested, this, &FS::onCustomContextNetworkProjectPage);
    connect(ui->mainATView->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            &FS::onCustomContextHeaderATMenu);
    connect(ui->transactionATView->header(), &QWidget::customContextMenuRequested, this,
            &FS::onCustomContextHeaderTransactionATMenu);
    connect(ui->mnemosATView->header(), &QWidget::customContextMenuRequested, this,
            &FS::onCustomContextHeaderMnemosATMenu);
    connect(ui->mainCTView->header(), &QWidget::customContextMenuRequested, this, &FS::onCustomContextHeaderCTMenu);
    connect(ui->mainDTView, &QWidget::customContextMenuRequested, this, &FS::onCustomContextDTMenu);
    connect(ui->hexaVarTableWidget, &QWidget::customContextMenuRequested, this, &FS::onCustomContextVarHexTabMenu);
    connect(ui->hexaMsgTableWidget, &QWidget::customContextMenuRequested, this, &FS::onCustomContextMsgHexTabMenu);
    connect(dtContextMenu, &QMenu::triggered, this, &FS::onContextDTMenuTriggered);
    // Station runners report from their own threads: queued by the automatic type.
    connect(mainDTModel, &MainDTModel::statusBarMessage, this, &FS::updateStatusBar);
    connect(this, &FS::generateDesignProgress, this, &FS::onDesignProgressBar);
    connect(this, &FS::generateAnalysisProgress, this, &FS::onAnalysisProgressBar);
    connect(statisticsTimer, &QTimer::timeout, this, &FS::onUpdateAnalysisStatisticCounters);
    connect(networkRatioTimer, &QTimer::timeout, this, &FS::onUpdateNetworkRatio);
}
