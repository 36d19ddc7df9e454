/*
 * Maps a Qt socket error to a system error code: the nearest errno value with bit 31 set, and EIO
 * for any error without a close match.
 */
#include "socketerrorcode.h"

#include <errno.h>

uint32_t systemErrorCode(int errnoValue)
{
    // For example, an errnoValue of 5 gives 0x80000005.
    return 0x80000000u | uint32_t(errnoValue);
}

uint32_t socketErrorCode(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::AddressInUseError:
        return systemErrorCode(EADDRINUSE);
    case QAbstractSocket::SocketAccessError:
        return systemErrorCode(EACCES);
    case QAbstractSocket::SocketAddressNotAvailableError:
        return systemErrorCode(EADDRNOTAVAIL);
    case QAbstractSocket::UnsupportedSocketOperationError:
        return systemErrorCode(EAFNOSUPPORT);
    default:
        return systemErrorCode(EIO);
    }
}
