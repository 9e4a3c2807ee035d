import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBackend } from '../../test/fakeBackend';
import { RefinePanel } from './RefinePanel';

const backend = installFakeBackend();
const SIZES = ['1024:1024', '1080:1080', '1920:1080'];

beforeAll(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
beforeEach(() => {
  backend.on('RunwayService.GetAvailableImageModels', () => [
    { id: 'gen4_image', name: 'Gen-4 Image', creditsPerGen: 8, ratios: ['1920:1080'] },
    { id: 'gen4_image_turbo', name: 'Gen-4 Image Turbo', creditsPerGen: 2, ratios: SIZES },
  ]);
});
afterEach(() => {
  cleanup();
  backend.reset();
});

function panel(props: Partial<Parameters<typeof RefinePanel>[0]> = {}) {
  const onRefined = vi.fn();
  render(
    <RefinePanel mediaKind="image" mediaPath="/m/still.png" mediaReady mediaSize={{ width: 1920, height: 1080 }} initialPrompt="" hasGoogleKey={false} hasRunwayKey onRefined={onRefined} {...props} />,
  );
  return onRefined;
}

describe('refine panel', () => {
  it('opens on Runway with only a Runway key; Google then names the missing key and offers no button', () => {
    panel();
    expect(screen.getByRole('button', { name: /^Runway/ }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: /^Google\s*No key$/ }));
    expect(screen.getByText('Google API key required.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Set API Key' })).toBeNull();
    expect(screen.queryByRole('textbox')).toBeNull();
  });

  it('follows a Google key that arrives after the image until the user picks a provider', () => {
    const props = { mediaKind: 'image' as const, mediaPath: '/m/still.png', mediaReady: true, mediaSize: { width: 1, height: 1 }, initialPrompt: '', hasRunwayKey: true, onRefined: vi.fn() };
    const pressed = (name: RegExp) => screen.getByRole('button', { name }).getAttribute('aria-pressed');
    const { rerender } = render(<RefinePanel {...props} hasGoogleKey={false} />);
    expect(pressed(/^Runway/)).toBe('true');
    rerender(<RefinePanel {...props} hasGoogleKey />);
    expect(pressed(/^Google/)).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: /^Runway/ }));
    rerender(<RefinePanel {...props} hasGoogleKey={false} />);
    rerender(<RefinePanel {...props} hasGoogleKey />);
    expect(pressed(/^Runway/)).toBe('true');
  });

  // The picture's shape picks the size; a picture of unknown size gets the model's first.
  it.each([
    [{ width: 1920, height: 1080 }, '1920:1080'],
    [{ width: 1000, height: 1010 }, '1024:1024'],
    [{ width: 0, height: 0 }, '1024:1024'],
  ])('refines a %o picture with the chosen Runway model at %s and hands the result back', async (mediaSize, ratio) => {
    const onRefined = panel({ mediaSize });
    backend.on('RunwayService.GenerateImage', () => '/gen/refined.png');
    fireEvent.change(await screen.findByRole('combobox', { name: 'Model' }), { target: { value: 'gen4_image_turbo' } });
    const box = screen.getByRole('textbox', { name: 'Refinement prompt' });
    fireEvent.change(box, { target: { value: '   ' } });
    expect((screen.getByRole('button', { name: 'Refine' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(box, { target: { value: 'Warmer light' } });
    fireEvent.click(screen.getByRole('button', { name: 'Refine' }));
    await waitFor(() => expect(onRefined).toHaveBeenCalledWith('/gen/refined.png', 'Warmer light'));
    expect(backend.callsOf('RunwayService.GenerateImage')).toEqual([
      [{ model: 'gen4_image_turbo', promptText: 'Warmer light', ratio, seed: 0, referenceImagePath: '/m/still.png', job: expect.any(String) }],
    ]);
  });

  it('refines a video through Runway, and Cancel shows the cancellation the backend returns', async () => {
    let finish: (reason: Error) => void = () => {};
    backend.on('RunwayService.GenerateVideoRefinement', () => new Promise((_, reject) => (finish = reject)));
    const onRefined = panel({ mediaKind: 'video', mediaPath: '/m/clip.mp4', initialPrompt: 'Film grain' });
    expect(screen.getByText('gen4_aleph')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Refine' }));
    const job = (backend.callsOf('RunwayService.GenerateVideoRefinement')[0][0] as { job: string }).job;
    act(() => backend.emit('runway:progress', { status: 'Generating video...', percent: 40, done: false, job }));
    expect((await screen.findByRole('status')).textContent).toBe('Generating video...');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(backend.callsOf('RunwayService.CancelGeneration')).toEqual([[job]]);
    expect(screen.getByRole('button', { name: 'Refine' })).toBeTruthy();
    act(() => finish(new Error('video refinement cancelled')));
    expect((await screen.findByRole('alert')).textContent).toBe('video refinement cancelled');
    expect(backend.callsOf('RunwayService.GenerateVideoRefinement')).toEqual([
      [{ videoPath: '/m/clip.mp4', promptText: 'Film grain', referenceImagePath: '', seed: 0, job }],
    ]);
    expect(onRefined).not.toHaveBeenCalled();
  });
});
