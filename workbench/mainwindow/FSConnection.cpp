// Network control: connection of the designed network to the boards, the
// device bindings and the station configuration files.
#include "FS.h"

#include "ui_FS.h"

void FS::onCoDecoNetworkButtonClicked() {}
void FS::onBuildButtonClicked() {}
void FS::onUnbindAllDevicesClicked() {}
void FS::onAutoBindDevicesClicked() {}
void FS::onDevicesBindingChanged() {}

void FS::updateBuildXMLButton() {}
