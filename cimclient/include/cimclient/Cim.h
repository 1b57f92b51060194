// The whole CIM client interface.
#pragma once
#include "cimclient/Client.h"
#include "cimclient/Exceptions.h"
#include "cimclient/Instance.h"
#include "cimclient/ObjectPath.h"
#include "cimclient/Settings.h"
#include "cimclient/Types.h"
#include "cimclient/Value.h"
