// Page navigation and the progress bars of the pages.
#include "FS.h"

#include "ui_FS.h"

#include <QAction>
#include <QProgressBar>
#include <QStackedWidget>

// The page of the checked page action.
void FS::updateCentralView()
{
    if (ui->actionShowNetwrightPage->isChecked())
        ui->mainStackedWidget->setCurrentIndex(0);
    else if (ui->actionShowOrvigilPage->isChecked())
        ui->mainStackedWidget->setCurrentIndex(2);
    else if (ui->actionShowOptionsPage->isChecked())
        ui->mainStackedWidget->setCurrentIndex(3);
}

void FS::onDesignProgressBar(int percent)
{
    ui->designProgressBar->setValue(percent);
    ui->designProgressBar->setVisible(percent < 100);
}

void FS::onAnalysisProgressBar(int percent)
{
    ui->analysisProgressBar->setValue(percent);
    ui->analysisProgressBar->setVisible(percent < 100);
}
