/* Kept as a separate include for code written against the usual header layout. */
#ifndef QUENDRIX_OPCUA_PLUGIN_ACCESSCONTROL_DEFAULT_H
#define QUENDRIX_OPCUA_PLUGIN_ACCESSCONTROL_DEFAULT_H

#include <open62541/server.h>

#endif
