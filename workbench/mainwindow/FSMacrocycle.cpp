// The macrocycle of a capture as the analysis page shows it: the donut chart
// in its web view, the tree of elementary cycles beside it, and the padding
// identifier handed to the transaction table. The engine detects; this paints.
#include "FS.h"

#include "macrocycledonut.h"
#include "transactionatmodel.h"
#include "ui_FS.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QTreeWidget>
#include <QWebFrame>
#include <QWebView>

namespace {

QIcon treeIcon(MacrocycleDonut::Icon icon)
{
    switch (icon) {
    case MacrocycleDonut::IconWithReplyWarning:
        return QIcon(QStringLiteral(":/images/images/icon_id_with_rp_warning_52x52.png"));
    case MacrocycleDonut::IconWithReply:
        return QIcon(QStringLiteral(":/images/images/icon_id_with_rp_52x52.png"));
    default:
        return QIcon(QStringLiteral(":/images/images/icon_id_without_rp_52x52.png"));
    }
}

const char* const kMacrocyclePage = "qrc:/html/macrocycle.html";

} // namespace

void FS::refreshMacrocycleDonut()
{
    CaptureState& s = captureAnalyzer.state();
    const MacrocycleDonut::Drawing drawing = MacrocycleDonut::draw(
        s, captureAnalyzer.answeredIds(), [this](quint16 id) { return captureAnalyzer.isPaddingId(id); },
        ui->macroMaxSlicesValue->text());
    if (drawing.unchanged)
        return;
    fillMacrocycleTree(drawing.tree);
    if (!drawing.warning.isEmpty())
        updateStatusBar(1, drawing.warning);
    drawnDonutChart = drawing.chart;
    // A page never shown is blank; it gets this drawing when it has loaded.
    if (!ui->webView->url().isEmpty())
        ui->webView->page()->mainFrame()->evaluateJavaScript(MacrocycleDonut::loadScript(drawing.chart));
}

void FS::fillMacrocycleTree(const QList<MacrocycleDonut::TreeCycle>& cycles)
{
    QTreeWidget* tree = ui->macrocycleATWidget;
    tree->clear();
    tree->setVisible(true);
    ui->macrocyleLabel->setVisible(true);
    for (const MacrocycleDonut::TreeCycle& cycle : cycles) {
        QTreeWidgetItem* cycleItem = nullptr;
        if (!cycle.label.isEmpty())
            cycleItem = new QTreeWidgetItem(tree, QStringList(cycle.label));
        for (const MacrocycleDonut::TreeId& id : cycle.ids) {
            auto* item = cycleItem ? new QTreeWidgetItem(cycleItem, QStringList(id.text))
                                   : new QTreeWidgetItem(tree, QStringList(id.text));
            item->setIcon(0, treeIcon(id.icon));
        }
        if (cycleItem)
            cycleItem->setExpanded(true);
    }
}

void FS::resetMacrocycleDonut()
{
    drawnDonutChart = QJsonObject();
    // The page loads itself when first shown; once shown, it starts again
    // from its initial chart.
    if (!ui->webView->url().isEmpty())
        ui->webView->load(QUrl(QString::fromLatin1(kMacrocyclePage)));
}

// The chart page may load after the donut was drawn (it loads when first
// shown): the last drawing is then given to the fresh page, whose only slice
// is its initial one.
void FS::onWebViewLoadFinished(bool ok)
{
    if (!ok || !drawnDonutChart.contains(QStringLiteral("columns")))
        return;
    QJsonObject chart = drawnDonutChart;
    chart.insert(QStringLiteral("unload"), QJsonArray{MacrocycleDonut::cycleLabel(1) + QStringLiteral(" - padding")});
    ui->webView->page()->mainFrame()->evaluateJavaScript(MacrocycleDonut::loadScript(chart));
}

void FS::checkAndAutoSearchPadding()
{
    captureAnalyzer.checkAndAutoSearchPadding();
}

void FS::pushTransactionStates()
{
    if (!transactionATModel)
        return;
    const CaptureState& s = captureAnalyzer.state();
    for (quint32 key : s.sortedTransactionKeys()) {
        const TransactionRecord* tx = s.findTransaction(quint16(key >> 8), quint8(key));
        if (tx->has & TransactionRecord::HasState)
            transactionATModel->setIdState(CaptureState::transactionKey(key), tx->state);
    }
}

void FS::onPaddingDetected(quint16 id)
{
    if (transactionATModel)
        transactionATModel->setPadding(id);
}
