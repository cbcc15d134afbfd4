// The interface is header-only; this unit anchors the library.
#include "plugins/plugin.h"
