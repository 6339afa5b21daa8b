/*
 * Wraps workbook_close in a lock on one mutex that all callers share.
 */
#include "internal/xlsx/close.hpp"

#include <mutex>

namespace tolvia::xlsx {

lxw_error CloseWorkbook(lxw_workbook* workbook) {
  static std::mutex closing;
  std::lock_guard lock(closing);
  return workbook_close(workbook);
}

}  // namespace tolvia::xlsx
