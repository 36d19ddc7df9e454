// A socket's error as a system error code (bit 31 and the errno value), so
// that the error texts name it. The watcher source and the watcher server
// report the sockets they cannot bind this way.
#ifndef QUENDRIX_SOCKETERRORCODE_H
#define QUENDRIX_SOCKETERRORCODE_H

#include <stdint.h>

#include <QAbstractSocket>

uint32_t systemErrorCode(int errnoValue);
uint32_t socketErrorCode(QAbstractSocket::SocketError error);

#endif
