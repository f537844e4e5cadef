#pragma once
// The Windows resources that are ours alone (dialog 2003 and bitmap 102 are
// named in the resources folder); plain macros, so that the resource
// compiler reads them too.
#define GBX_ICON_ID 1
#define GBX_VERSION_ID 1
