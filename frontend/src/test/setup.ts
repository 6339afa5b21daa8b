import '@testing-library/jest-dom/vitest';
import { afterAll, afterEach } from 'vitest';
import { cleanup, configure } from '@testing-library/react';
import { setProgramZone } from '../lib/today';

// findBy… and waitFor give up after ten seconds instead of one: on a busy machine a lazily
// loaded page can take longer than a second to arrive without anything being wrong.
configure({ asyncUtilTimeout: 10_000 });

// The program's zone is the tests' own (TZ, set in vite.config.ts) unless a test says otherwise.
setProgramZone(process.env.TZ);

afterEach(() => {
  cleanup();
  localStorage.clear();
  delete window.tolvia;
});

// A notice that was just closed removes itself 200 ms later; a file that ends sooner would
// have that timer fire after its window is gone. Let it run out first.
afterAll(() => new Promise<void>((resolve) => setTimeout(resolve, 300)));

// jsdom lacks a few browser features that Radix primitives use.
if (!window.matchMedia) {
  window.matchMedia = (query: string) =>
    ({
      matches: false,
      media: query,
      onchange: null,
      addListener: () => {},
      removeListener: () => {},
      addEventListener: () => {},
      removeEventListener: () => {},
      dispatchEvent: () => false,
    }) as MediaQueryList;
}
if (!Element.prototype.hasPointerCapture) {
  Element.prototype.hasPointerCapture = () => false;
  Element.prototype.setPointerCapture = () => {};
  Element.prototype.releasePointerCapture = () => {};
}
if (!Element.prototype.scrollIntoView) Element.prototype.scrollIntoView = () => {};
if (!('ResizeObserver' in window)) {
  (window as unknown as { ResizeObserver: unknown }).ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
}
