import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { HandoffProvider, useHandoff } from './handoff';

describe('hand-offs between workspaces', () => {
  it('hands a result over and switches to its workspace, its actions keeping their identity meanwhile', () => {
    const select = vi.fn();
    const wrapper = ({ children }: { children: ReactNode }) => <HandoffProvider select={select}>{children}</HandoffProvider>;
    const { result } = renderHook(() => useHandoff(), { wrapper });
    const first = result.current;
    act(() => first.sendToImageAudio({ path: '/gen/fox.png', prompt: 'A fox' }));
    act(() => first.openLaunched({ image: '', audio: '/m/song.mp3', video: '/m/clip.mp4', notMedia: [], ignored: [] }));
    expect(result.current.pendingImage).toEqual({ path: '/gen/fox.png', prompt: 'A fox' });
    expect(result.current.pendingVideo).toEqual({ path: '/m/clip.mp4', prompt: '' });
    expect(result.current.pendingSound).toEqual({ tab: 'replace-audio', path: '/m/song.mp3' });
    expect(select.mock.calls).toEqual([['image-audio'], ['replace-audio']]);
    for (const action of ['sendToImageAudio', 'sendToReplaceAudio', 'consumeImage', 'consumeVideo', 'consumeSound', 'openLaunched'] as const) {
      expect(result.current[action], action).toBe(first[action]);
    }
  });
});
