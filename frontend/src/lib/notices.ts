// The notices (toasts) raised by the frame itself: the update's and the downloads' notices
// and the report stores' messages. The notice library is loaded the first time one of them
// is shown (or when the notices area opens after sign-in, see `components/Notices.tsx`),
// so the sign-in page carries none of it. Notices raised before the library arrives are
// shown in the order they were raised: each waits for the same load.

type NoticeLibrary = typeof import('sonner');
type Id = string | number;

let library: Promise<NoticeLibrary> | null = null;
const requested = new Set<() => void>();
let nextId = 0;

/** Loads the notice library (once) and answers it. */
export function loadNoticeLibrary(): Promise<NoticeLibrary> {
  if (!library) {
    library = import('sonner');
    requested.forEach((listener) => listener());
  }
  return library;
}

/** True once a notice was raised or the library was asked for. */
export function noticeLibraryRequested(): boolean {
  return library !== null;
}

/** Calls `listener` when the library is first asked for; answers the function that stops it. */
export function onNoticeLibraryRequested(listener: () => void): () => void {
  requested.add(listener);
  return () => requested.delete(listener);
}

function show(kind: 'success' | 'error' | 'loading', text: string, id: Id): Id {
  void loadNoticeLibrary().then(({ toast: t }) => t[kind](text, { id }));
  return id;
}

const newId = (): string => `frame-notice-${++nextId}`;

/** The frame's notices: the same operations as the library's, answering the notice's id at once. */
export const toast = {
  success: (text: string): Id => show('success', text, newId()),
  error: (text: string): Id => show('error', text, newId()),
  loading: (text: string): Id => show('loading', text, newId()),
  dismiss: (id: Id): void => {
    void loadNoticeLibrary().then(({ toast: t }) => t.dismiss(id));
  },
};
