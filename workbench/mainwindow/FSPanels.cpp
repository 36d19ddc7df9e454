// The item controller panels and the overview panel of the design page.
#include "FS.h"

void FS::onMainCTViewItemSelectionChanged(const QModelIndex&, const QModelIndex&) {}
void FS::onMainCTModelDataChanged(const QModelIndex&, const QModelIndex&, const QVector<int>&) {}
void FS::onMnemoCTViewItemChanged(QStandardItem*) {}
void FS::onMsgBytesToSendChanged(int) {}
void FS::onSendDataButtonClicked() {}
void FS::onResetDataButtonClicked() {}
void FS::onPurgeMsgButtonClicked() {}
void FS::onEraseMsgButtonClicked() {}
void FS::onRgbColorChanged() {}
void FS::onBaCmdClicked() {}
void FS::onOverviewBaCmdClicked() {}
void FS::onSendMediumCmdClicked() {}
void FS::onSendAperListButtonClicked() {}
void FS::onPurgeAperListButtonClicked() {}
void FS::onPreviousMsgReceivedButton() {}
void FS::onNextMsgReceivedButton() {}
void FS::onFileEmissionPathButtonClicked() {}
void FS::onFileSendButtonClicked() {}
void FS::onMsgHistoric(const QModelIndex&, quint16, QList<quint8>) {}
