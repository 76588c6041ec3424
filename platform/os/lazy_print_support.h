// Qt's printing library is loaded when the first printer, printer description or print dialog
// is made (see lazy_print_support.cpp); code uses QPrinter, QPrinterInfo and QPrintDialog as
// usual, through their Qt headers.
#pragma once

namespace platform::print_support {

// Whether the library is loaded now; asking loads it. False when it cannot be loaded.
bool Loaded();

}  // namespace platform::print_support
