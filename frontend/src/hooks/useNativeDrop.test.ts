import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { installFakeBackend } from '../test/fakeBackend';
import { useNativeDrop } from './useNativeDrop';

const backend = installFakeBackend();
const drop = (dropId: string, files: string[]) =>
  act(() => backend.emit('files-dropped', { files, details: { attributes: { 'data-native-drop-id': dropId } } }));

describe('paths the shell drops on one target', () => {
  it.each([
    { case: 'every path, in order, on this target', dropId: 'grid', files: ['/m/a.png', '/m/b.png'], taken: [['/m/a.png', '/m/b.png']] },
    { case: 'nothing dropped on another target', dropId: 'elsewhere', files: ['/m/a.png'], taken: [] },
    { case: 'no call for a drop without files', dropId: 'grid', files: [], taken: [] },
  ])('$case', ({ dropId, files, taken }) => {
    const seen: string[][] = [];
    const { unmount } = renderHook(() => useNativeDrop('grid', (paths) => seen.push(paths)));
    drop(dropId, files);
    expect(seen).toEqual(taken);
    unmount();
  });

  it('hands a drop to the handler of the latest render, and to nothing once unmounted', () => {
    const seen: string[] = [];
    const { rerender, unmount } = renderHook(({ owner }) => useNativeDrop('grid', (paths) => seen.push(`${owner}:${paths.join(',')}`)), {
      initialProps: { owner: 'first' },
    });
    rerender({ owner: 'second' });
    drop('grid', ['/m/a.png']);
    unmount();
    drop('grid', ['/m/b.png']);
    expect(seen).toEqual(['second:/m/a.png']);
  });
});
