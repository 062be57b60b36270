// The byte helpers moved to the core so the engine can share them; this name stays for old includes.
#pragma once

#include "core/le_bytes.h"
