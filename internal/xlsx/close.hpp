#pragma once
// Closing a libxlsxwriter workbook from any thread.

#include <xlsxwriter.h>

namespace tolvia::xlsx {

// workbook_close: writes the file out and frees the workbook (also when it
// fails). The library stamps each workbook's creation time through gmtime(),
// whose answer lives in one buffer for the whole process, so two workbooks
// closed on two threads at once race on it: closes are taken one at a time.
lxw_error CloseWorkbook(lxw_workbook* workbook);

}  // namespace tolvia::xlsx
