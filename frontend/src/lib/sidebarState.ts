// Whether the sidebar is collapsed, kept on the user's machine as JSON true or false.

export const SIDEBAR_COLLAPSED_KEY = 'sidebar-collapsed';

/** Absent, unreadable or anything but JSON true means expanded. */
export function readSidebarCollapsed(): boolean {
  try {
    const raw = localStorage.getItem(SIDEBAR_COLLAPSED_KEY);
    return raw !== null && JSON.parse(raw) === true;
  } catch {
    return false;
  }
}

export function writeSidebarCollapsed(collapsed: boolean): void {
  try {
    localStorage.setItem(SIDEBAR_COLLAPSED_KEY, JSON.stringify(collapsed));
  } catch {
    // Storage refused: the state then lasts for this run only.
  }
}
