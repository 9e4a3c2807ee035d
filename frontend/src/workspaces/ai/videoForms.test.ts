import { act, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { VideoModel } from '../../services/genai';
import type { RunwayModel } from '../../services/runway';
import { useRunwayVideoForm } from './useRunwayVideoForm';
import { useVeoForm } from './useVeoForm';
import type { VideoInputs } from './videoInputs';

const TEXT: VideoInputs = { prompt: 'Rain', mode: 'text-to-video', source: null };
const IMAGE: VideoInputs = { prompt: 'Rain', mode: 'image-to-video', source: { path: '/m/sea.png', name: 'sea.png' } };

describe('the Veo form', () => {
  const veo: VideoModel[] = [
    { id: 'veo-3.1-generate-preview', name: 'Veo 3.1', description: '', aspectRatios: [], durations: [4, 6, 8] },
    { id: 'veo-short', name: 'Veo Short', description: '', aspectRatios: [], durations: [4, 6] },
  ];

  it('moves a duration the model does not offer only while Veo is shown', () => {
    const { result, rerender } = renderHook(({ shown }) => useVeoForm({ catalogue: veo, shown, hasKey: true, inputs: TEXT }), {
      initialProps: { shown: false },
    });
    act(() => result.current.setModel('veo-short'));
    expect(result.current.durations).toEqual([4, 6]);
    expect(result.current.duration).toBe(8);
    rerender({ shown: true });
    expect(result.current.duration).toBe(4);
  });

  it.each([
    { case: 'a prompt in text mode', inputs: TEXT, hasKey: true, ready: true },
    { case: 'a blank prompt', inputs: { ...TEXT, prompt: '  ' }, hasKey: true, ready: false },
    { case: 'no Google key', inputs: TEXT, hasKey: false, ready: false },
    { case: 'image mode without an image', inputs: { ...IMAGE, source: null }, hasKey: true, ready: false },
    { case: 'image mode with an image', inputs: IMAGE, hasKey: true, ready: true },
  ])('is ready with $case: $ready', ({ inputs, hasKey, ready }) => {
    const { result } = renderHook(() => useVeoForm({ catalogue: veo, shown: true, hasKey, inputs }));
    expect(result.current.ready).toBe(ready);
  });
});

describe('the Runway video form', () => {
  const sizes = ['1280:720', '720:1280', '960:960'];
  const runway: RunwayModel[] = [
    { id: 'gen4.5', name: 'Gen-4.5', creditsPerSec: 12, requiresImage: false, supportsTextOnly: true, ratios: sizes, ratiosTextOnly: ['1280:720', '720:1280'], maxDuration: 10 },
    { id: 'gen4_turbo', name: 'Gen-4 Turbo', creditsPerSec: 5, requiresImage: true, supportsTextOnly: false, ratios: sizes, ratiosTextOnly: null, maxDuration: 10 },
  ];
  const form = (shown: boolean, inputs: VideoInputs, setMode = vi.fn()) =>
    renderHook(() => useRunwayVideoForm({ catalogue: runway, shown, hasKey: true, inputs, setMode, refreshBalance: () => {} }));

  it('puts the panel in image mode for a model that needs an image, only while Runway is shown', () => {
    for (const shown of [false, true]) {
      const setMode = vi.fn();
      const { result, unmount } = form(shown, TEXT, setMode);
      act(() => result.current.setModel('gen4_turbo'));
      expect(result.current.ready).toBe(false);
      expect(setMode.mock.calls).toEqual(shown ? [['image-to-video']] : []);
      unmount();
    }
  });

  it('offers the text-only sizes without an image and every size with one', () => {
    expect(form(true, TEXT).result.current.sizes.map((s) => s.size)).toEqual(['1280:720', '720:1280']);
    expect(form(true, IMAGE).result.current.sizes.map((s) => s.size)).toEqual(sizes);
  });
});
