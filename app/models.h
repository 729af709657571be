#pragma once

// Everything about the catalogue in one include: the records and their readers
// (registros.h) and the formatting helpers with the song types (formato.h).

#include "formato.h"
#include "registros.h"
