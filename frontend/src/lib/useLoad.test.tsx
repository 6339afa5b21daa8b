import { afterEach, describe, expect, it } from 'vitest';
import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { useLoad } from './useLoad';
import { NoSessionError } from './session';
import { useAuthStore } from '../stores/auth';
import { signIn, signOutStore } from '../test/auth';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A loader that answers with the next of `answers` at each run (whatever the key). */
function inTurn(answers: Array<Promise<string>>): (key: number) => Promise<string> {
  let next = 0;
  return () => answers[next++];
}

/** Shows the hook's state; the loader is called with the probe's key. */
function Probe({ load, failure }: { load: (key: number) => Promise<string>; failure: string | ((r: unknown) => string) }) {
  const [key, setKey] = useState(0);
  const state = useLoad(() => load(key), [key, load], { failure, initial: 'none' });
  return (
    <div>
      <output data-testid="state">
        {state.loading ? 'loading' : state.refreshing ? 'refreshing' : 'idle'}|{state.error ?? ''}|{state.data}
      </output>
      <button type="button" onClick={() => void state.reload()}>
        reload
      </button>
      <button type="button" onClick={() => setKey((k) => k + 1)}>
        key
      </button>
      <button type="button" onClick={() => state.setData((d) => `${d}!`)}>
        edit
      </button>
      <button type="button" onClick={() => state.setError('acción fallida')}>
        fail
      </button>
    </div>
  );
}

const shown = () => screen.getByTestId('state').textContent;

afterEach(() => signOutStore());

describe('useLoad', () => {
  // A reload of shown data keeps it shown (not "loading": no placeholders in its place); a
  // retry after a failure and a load for another key have nothing current to show.
  it('loads on mount, keeps the data shown through a reload and maps a failure to its text', async () => {
    const user = userEvent.setup();
    signIn('admin');
    const second = deferred<string>();
    const third = deferred<string>();
    const fourth = deferred<string>();
    render(
      <Probe
        load={inTurn([Promise.resolve('first'), second.promise, third.promise, fourth.promise])}
        failure={(r) => `falló: ${String(r)}`}
      />,
    );
    expect(shown()).toBe('loading||none');
    await waitFor(() => expect(shown()).toBe('idle||first'));
    await user.click(screen.getByRole('button', { name: 'reload' }));
    expect(shown()).toBe('refreshing||first');
    await act(async () => second.reject('dynamodb: down'));
    expect(shown()).toBe('idle|falló: dynamodb: down|first');
    await user.click(screen.getByRole('button', { name: 'reload' }));
    expect(shown()).toBe('loading||first');
    await act(async () => third.resolve('third'));
    expect(shown()).toBe('idle||third');
    await user.click(screen.getByRole('button', { name: 'key' }));
    expect(shown()).toBe('loading||third');
    await act(async () => fourth.resolve('fourth'));
    expect(shown()).toBe('idle||fourth');
  });

  it('only the latest run counts: a slower earlier answer is dropped', async () => {
    const user = userEvent.setup();
    signIn('admin');
    const slow = deferred<string>();
    const fast = deferred<string>();
    render(<Probe load={inTurn([slow.promise, fast.promise])} failure="F" />);
    await user.click(screen.getByRole('button', { name: 'key' }));
    await act(async () => fast.resolve('new'));
    expect(shown()).toBe('idle||new');
    await act(async () => slow.resolve('old'));
    expect(shown()).toBe('idle||new');
  });

  it('runs again when the signed-in token changes, and a call without a session says so', async () => {
    signIn('admin');
    const signedOut = Promise.reject(new NoSessionError());
    signedOut.catch(() => undefined);
    render(
      <Probe
        load={inTurn([Promise.resolve('one'), Promise.resolve('two'), signedOut])}
        failure="No se pudo cargar."
      />,
    );
    await waitFor(() => expect(shown()).toBe('idle||one'));
    act(() => useAuthStore.setState({ token: 'another' }));
    await waitFor(() => expect(shown()).toBe('idle||two'));
    act(() => useAuthStore.setState({ token: null }));
    // Signed out: nothing read for the session stays.
    await waitFor(() => expect(shown()).toBe('idle|No hay sesión activa.|none'));
  });

  it('lets the page change the data and show an action failure until the next run', async () => {
    const user = userEvent.setup();
    signIn('admin');
    render(<Probe load={inTurn([Promise.resolve('a'), Promise.resolve('b')])} failure="F" />);
    await waitFor(() => expect(shown()).toBe('idle||a'));
    await user.click(screen.getByRole('button', { name: 'edit' }));
    expect(shown()).toBe('idle||a!');
    await user.click(screen.getByRole('button', { name: 'fail' }));
    expect(shown()).toBe('idle|acción fallida|a!');
    await user.click(screen.getByRole('button', { name: 'reload' }));
    await waitFor(() => expect(shown()).toBe('idle||b'));
  });

  it('hands each answer to onData in the same update that shows it', async () => {
    signIn('admin');
    function Form() {
      const [name, setName] = useState('');
      const tenant = useLoad(() => Promise.resolve({ name: 'Los Pinos' }), [], { failure: 'F', onData: (t) => setName(t.name) });
      return tenant.loading ? <p>cargando</p> : <input aria-label="Nombre" value={name} onChange={(e) => setName(e.target.value)} />;
    }
    render(<Form />);
    expect(await screen.findByLabelText('Nombre')).toHaveValue('Los Pinos');
  });
});
