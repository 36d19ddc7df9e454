// Page navigation: the main pages with their tool bars and page actions, the
// sub-page button bars, the Window and Edit menus, the progress bars of the
// pages.
#include "FS.h"

#include "designtreeexpansion.h"
#include "maindtmodel.h"
#include "ui_FS.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

namespace {

// Entries of the top bar that follow the page.
constexpr int kSideBarSpacerEntry = 0;
constexpr int kDesignBarEntry = 2;
constexpr int kCaptureBarEntry = 3;

void showTopEntries(QToolBar* bar, bool design, bool capture)
{
    const QList<QAction*> entries = bar->actions();
    entries.at(kDesignBarEntry)->setVisible(design);
    entries.at(kCaptureBarEntry)->setVisible(capture);
}

// Turns the sending button of a bar to its state and, when on, shows the
// page of its name and turns the other buttons of the bar off.
void selectSubPage(QObject* sender, bool checked, QStackedWidget* stack, const QList<QPushButton*>& buttons)
{
    auto* button = qobject_cast<QPushButton*>(sender);
    if (!button)
        return;
    button->setChecked(checked);
    if (!checked)
        return;
    const int page = buttons.indexOf(button);
    if (page < 0)
        return;
    stack->setCurrentIndex(page);
    for (QPushButton* other : buttons)
        if (other != button)
            other->setChecked(false);
}

} // namespace

// The checked left button decides, whichever button signalled.
void FS::onLeftToolButtonToggled(bool)
{
    if (analysisToolButton->isChecked()) {
        ui->mainStackedWidget->setCurrentIndex(2);
        showTopEntries(topToolBar, false, true);
        ui->actionShowOrvigilPage->setChecked(true);
    } else if (optionsToolButton->isChecked()) {
        ui->mainStackedWidget->setCurrentIndex(3);
        showTopEntries(topToolBar, false, false);
        ui->actionShowOptionsPage->setChecked(true);
    } else {
        ui->mainStackedWidget->setCurrentIndex(0);
        showTopEntries(topToolBar, true, false);
        ui->actionShowNetwrightPage->setChecked(true);
    }
}

// The left button of the checked page action.
void FS::updateCentralView()
{
    if (ui->actionShowNetwrightPage->isChecked())
        designToolButton->setChecked(true);
    else if (ui->actionShowOrvigilPage->isChecked())
        analysisToolButton->setChecked(true);
    else
        optionsToolButton->setChecked(true);
    onLeftToolButtonToggled(true);
}

void FS::onViewMenuButtonTriggered(bool on)
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const QString name = action->objectName();
    if (action == ui->actionShowNetwrightPage || action == ui->actionShowOrvigilPage ||
        action == ui->actionShowOptionsPage) {
        updateCentralView();
    } else if (name == QLatin1String("actionShowSideBar")) {
        leftToolBar->setVisible(on);
        topToolBar->actions().at(kSideBarSpacerEntry)->setVisible(on);
    } else if (name == QLatin1String("actionShowInfoBar")) {
        topToolBar->setVisible(on);
    } else if (name == QLatin1String("actionShowStatusBar")) {
        ui->statusBar->setVisible(on);
    }
}

void FS::onEditMenuButtonTriggered()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action || refusedWhileLoading())
        return;
    QUndoStack* stack = mainDTModel->undoStack();
    if (action->objectName() == QLatin1String("actionUndo"))
        runDesignChange([stack] { stack->undo(); }, DesignTreeExpansionHold::rowsOf(stack->command(stack->index() - 1)));
    else if (action->objectName() == QLatin1String("actionRedo"))
        runDesignChange([stack] { stack->redo(); }, DesignTreeExpansionHold::rowsOf(stack->command(stack->index())));
}

void FS::onNetworkButtonsToggled(bool checked)
{
    selectSubPage(sender(), checked, ui->networkStackedWidget,
                  {ui->networkWizardButton, ui->networkProjectButton, ui->networkDevicesBindingButton,
                   ui->networkParametersButton});
}

void FS::onAnalyzeButtonsToggled(bool checked)
{
    selectSubPage(sender(), checked, ui->analysisStackedWidget,
                  {ui->analysisStatisticsButton, ui->analysisVisualFipTraceButton, ui->analysisMacroMicroButton,
                   ui->analysisStationsPresenceButton, ui->analysisMnemonicsButton, ui->analysisParametersButton});
}

namespace {

QList<QPushButton*> optionButtons(Ui_FS* ui)
{
    return {ui->optionGeneralButton, ui->optionDesignButton, ui->optionControlButton,
            ui->optionAnalysisButton, ui->optionContactUsButton, ui->optionAboutButton};
}

// Each option button has its own slot: it acts for its own button, whoever
// called the slot (the Help menu calls two of them directly).
void selectOptionPage(Ui_FS* ui, int page, bool checked)
{
    const QList<QPushButton*> buttons = optionButtons(ui);
    selectSubPage(buttons.at(page), checked, ui->optionsStackedWidget, buttons);
}

} // namespace

void FS::onGeneralButtonToggled(bool checked) { selectOptionPage(ui, 0, checked); }
void FS::onDesignButtonToggled(bool checked) { selectOptionPage(ui, 1, checked); }
void FS::onControlButtonToggled(bool checked) { selectOptionPage(ui, 2, checked); }
void FS::onAnalysisButtonToggled(bool checked) { selectOptionPage(ui, 3, checked); }
void FS::onAboutButtonToggled(bool checked) { selectOptionPage(ui, 5, checked); }

// The feedback form opens empty, except for its subject.
void FS::onContactUsButtonToggled(bool checked)
{
    if (checked) {
        for (QLineEdit* field : {ui->feedbackName, ui->feedbackOrganization, ui->feedbackPhone, ui->feedbackEmail,
                                 ui->feedbackAttachment})
            field->clear();
        feedbackAttachments.clear();
        ui->feedbackComments->clear();
    }
    selectOptionPage(ui, 4, checked);
}

void FS::onDesignProgressBar(int percent)
{
    ui->designProgressBar->setValue(percent);
    ui->designProgressBar->setVisible(percent != 100);
}

void FS::onAnalysisProgressBar(int percent)
{
    ui->analysisProgressBar->setValue(percent);
    ui->analysisProgressBar->setVisible(percent != 100);
}
