// tarnel's application icon (the program's icon group 101): a chip in its package with
// an arrow writing into it, drawn from shapes on a 256-unit square at any pixel size.
#pragma once

#include "packaging/icon/png_file.h"

namespace kesto::icon {

Image drawTarnelIcon(int size);

}  // namespace kesto::icon
