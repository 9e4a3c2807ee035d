import { renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useHoverSeek } from './useHoverSeek';

// A media element that records the seeks it is asked for.
function fakeMedia() {
  const seeks: number[] = [];
  const media = { seeking: false } as unknown as HTMLMediaElement & { seeking: boolean };
  Object.defineProperty(media, 'currentTime', {
    get: () => seeks[seeks.length - 1] ?? 0,
    set: (value: number) => seeks.push(value),
  });
  return { media, seeks };
}

describe('hover seeking', () => {
  let frames: FrameRequestCallback[] = [];
  const nextFrame = () => {
    const due = frames;
    frames = [];
    due.forEach((callback) => callback(0));
  };
  beforeEach(() => {
    frames = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal('cancelAnimationFrame', () => {});
  });
  afterEach(() => vi.unstubAllGlobals());

  it('seeks once per frame, to the latest position only', () => {
    const { media, seeks } = fakeMedia();
    const { result } = renderHook(() => useHoverSeek(media));
    for (let i = 1; i <= 20; i++) result.current(i * 0.5);
    expect(seeks).toEqual([]);
    nextFrame();
    expect(seeks).toEqual([10]);
    nextFrame();
    expect(seeks).toEqual([10]);
  });

  it('waits while the previous seek is still decoding, then goes to where the pointer is', () => {
    const { media, seeks } = fakeMedia();
    const { result } = renderHook(() => useHoverSeek(media));
    result.current(1);
    nextFrame();
    media.seeking = true;
    result.current(2);
    result.current(3);
    nextFrame();
    nextFrame();
    expect(seeks).toEqual([1]);
    media.seeking = false;
    nextFrame();
    expect(seeks).toEqual([1, 3]);
  });
});
