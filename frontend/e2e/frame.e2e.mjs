// The interface frame in a real browser, served by the loopback bridge server.

import assert from 'node:assert/strict';

async function expectLoginPage(page) {
  await page.waitForURL((url) => url.pathname === '/login', { timeout: 15_000 });
  await page.getByText('Iniciar Sesión', { exact: true }).first().waitFor({ state: 'visible', timeout: 15_000 });
}

export const tests = [
  {
    name: 'the start address opens the login route',
    async run({ page, startUrl }) {
      await page.goto(startUrl);
      await expectLoginPage(page);
    },
  },
  {
    name: 'the login route renders and its version comes through the bridge',
    async run({ page, open }) {
      await open('/login');
      await expectLoginPage(page);
      const footer = page.getByText(/^v\S+$/);
      await footer.waitFor({ state: 'visible', timeout: 15_000 });
      const version = (await footer.textContent()).slice(1);
      const answered = await page.evaluate(() => window.tolvia.call('App', 'GetVersion', []));
      assert.equal(version, answered);
    },
  },
  {
    name: 'an unknown path while signed out ends on /login',
    async run({ page, open }) {
      await open('/foo');
      await expectLoginPage(page);
      const from = await page.evaluate(() => window.history.state?.usr?.from?.pathname ?? null);
      assert.equal(from, '/dashboard');
    },
  },
  {
    name: 'a guarded route while signed out ends on /login remembering it',
    async run({ page, open }) {
      await open('/payments/import');
      await expectLoginPage(page);
      const from = await page.evaluate(() => window.history.state?.usr?.from?.pathname ?? null);
      assert.equal(from, '/payments/import');
    },
  },
  {
    name: 'a refused bound call reaches the page as its text and code, not an Error',
    async run({ page, open }) {
      await open('/login');
      await expectLoginPage(page);
      const reason = await page.evaluate(() =>
        window.tolvia.call('App', 'NoSuchMethod', []).then(
          () => ({ resolved: true }),
          (r) => ({ type: typeof r, isError: r instanceof Error, text: String(r), code: r && r.code, own: r && r.text }),
        ),
      );
      assert.equal(reason.type, 'object', `rejection was ${JSON.stringify(reason)}`);
      assert.equal(reason.isError, false, 'a refusal is not an Error object');
      assert.equal(reason.text, 'unknown method "App.NoSuchMethod"');
      assert.equal(reason.own, reason.text, 'String() of a refusal is its text');
      assert.equal(reason.code, 'internal');
    },
  },
  {
    name: 'the theme and the embedded fonts are in place',
    async run({ page, open }) {
      await open('/login');
      await expectLoginPage(page);
      const font = await page.evaluate(() => getComputedStyle(document.body).fontFamily);
      assert.match(font, /^"?Geist Variable"?,\s*"?Nunito"?/);
      const faces = await page.evaluate(async () => {
        const loaded = await document.fonts.load('16px "Geist Variable"', 'Tolvia');
        return loaded.map((face) => `${face.family}:${face.status}`);
      });
      assert.ok(faces.includes('Geist Variable:loaded'), `Geist faces: ${JSON.stringify(faces)}`);
      const external = await page.evaluate(() =>
        performance
          .getEntriesByType('resource')
          .map((e) => e.name)
          .filter((name) => !name.startsWith(location.origin)),
      );
      assert.deepEqual(external, []);
    },
  },
];
