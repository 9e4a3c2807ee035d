import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { HandoffProvider } from '../../shell/handoff';
import { installFakeBackend, stubLayout } from '../../test/fakeBackend';
import { AIStudio } from './AIStudio';
import { setResults, studioGeneration } from './studioStore';

const backend = installFakeBackend();
stubLayout();

const VIDEO_SIZES = ['1280:720', '720:1280', '1104:832', '960:960', '832:1104', '1584:672'];
const IMAGE_SIZES = ['1024:1024', '1080:1080', '1168:880', '1360:768', '1440:1080', '1080:1440', '1808:768', '1920:1080', '1080:1920', '2112:912'];
const runwayVideo = [
  { id: 'gen4.5', name: 'Gen-4.5', creditsPerSec: 12, requiresImage: false, supportsTextOnly: true, ratios: VIDEO_SIZES, ratiosTextOnly: ['1280:720', '720:1280'], maxDuration: 10 },
  { id: 'gen4_turbo', name: 'Gen-4 Turbo', creditsPerSec: 5, requiresImage: true, supportsTextOnly: false, ratios: VIDEO_SIZES, ratiosTextOnly: null, maxDuration: 10 },
];
const runwayImage = [
  { id: 'gen4_image', name: 'Gen-4 Image', creditsPerGen: 8, ratios: IMAGE_SIZES },
  { id: 'gen4_image_turbo', name: 'Gen-4 Image Turbo', creditsPerGen: 2, ratios: IMAGE_SIZES },
];
const googleImage = [
  { id: 'gemini-3.1-flash-image', name: 'Gemini 3.1 Flash Image', description: 'Fast', maxResults: 4, aspectRatios: [], supportsEdit: true, supportsImage: true },
  { id: 'imagen-two', name: 'Imagen Two', description: 'At most two', maxResults: 2, aspectRatios: [], supportsEdit: false, supportsImage: false },
];
const googleVideo = [
  { id: 'gemini-omni-flash', name: 'Gemini Omni Flash', description: '', aspectRatios: [], durations: [4, 6, 8, 10] },
  { id: 'veo-3.1-generate-preview', name: 'Veo 3.1', description: '', aspectRatios: [], durations: [4, 6, 8] },
  { id: 'veo-short', name: 'Veo Short', description: '', aspectRatios: [], durations: [4, 6] },
];

function renderStudio() {
  return render(
    <HandoffProvider select={() => {}}>
      <AIStudio />
    </HandoffProvider>,
  );
}

beforeAll(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
beforeEach(() => {
  backend.on('PreferencesService.HasAPIKey', () => true);
  backend.on('PreferencesService.HasRunwayAPIKey', () => true);
  backend.on('PreferencesService.GetOmniSettings', () => ({}));
  backend.on('GenAIService.GetAvailableImageModels', () => googleImage);
  backend.on('GenAIService.GetAvailableVideoModels', () => googleVideo);
  backend.on('RunwayService.GetAvailableModels', () => runwayVideo);
  backend.on('RunwayService.GetAvailableImageModels', () => runwayImage);
  backend.on('RunwayService.GetCreditBalance', () => 12500);
  backend.on('GenAIService.ListOmniConversations', () => []);
});
afterEach(() => {
  cleanup();
  backend.reset();
  // What outlives the studio outlives a test too.
  setResults({ images: [], video: null });
  studioGeneration.setError(null);
});

const button = (name: string | RegExp) => screen.getByRole('button', { name });
const select = (name: string) => screen.getByRole('combobox', { name }) as HTMLSelectElement;
const options = (name: string) => Array.from(select(name).options).map((o) => o.textContent);

describe('image panel', () => {
  it('offers Runway sizes by label in the six-choice order and sends the chosen size and model', async () => {
    renderStudio();
    fireEvent.click(await screen.findByRole('button', { name: 'Runway' }));
    await waitFor(() => expect(options('Aspect Ratio')).toEqual(['1:1', '4:3', '16:9', '3:4', '21:9', '9:16']));
    expect(select('Aspect Ratio').value).toBe('1920:1080');
    expect(await screen.findByText('12,500')).toBeTruthy();
    fireEvent.change(select('Model'), { target: { value: 'gen4_image_turbo' } });
    fireEvent.change(select('Aspect Ratio'), { target: { value: '1080:1080' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'Prompt' }), { target: { value: 'A fox' } });
    backend.on('RunwayService.GenerateImage', () => '/gen/fox.png');
    fireEvent.click(button('Generate Image'));
    await screen.findByRole('region', { name: 'Results' });
    expect(backend.callsOf('RunwayService.GenerateImage')).toEqual([
      [{ model: 'gen4_image_turbo', promptText: 'A fox', ratio: '1080:1080', seed: 0, referenceImagePath: '', job: expect.any(String) }],
    ]);
    await waitFor(() => expect(backend.callsOf('RunwayService.GetCreditBalance').length).toBe(2));
  });

  it('keeps the shown balance when a Runway generation fails', async () => {
    renderStudio();
    fireEvent.click(await screen.findByRole('button', { name: 'Runway' }));
    expect(await screen.findByText('12,500')).toBeTruthy();
    backend.on('RunwayService.GetCreditBalance', () => 1);
    backend.on('RunwayService.GenerateImage', () => Promise.reject(new Error('image generation failed: task FAILED')));
    fireEvent.change(screen.getByRole('textbox', { name: 'Prompt' }), { target: { value: 'A fox' } });
    fireEvent.click(button('Generate Image'));
    expect((await screen.findByRole('alert')).textContent).toBe('image generation failed: task FAILED');
    expect(screen.getByText('12,500')).toBeTruthy();
    expect(backend.callsOf('RunwayService.GetCreditBalance')).toHaveLength(1);
  });

  it('lowers four results to two when a model allows only two', async () => {
    renderStudio();
    await waitFor(() => expect(options('Model')).toEqual(['Gemini 3.1 Flash Image', 'Imagen Two']));
    const results = within(screen.getByRole('group', { name: 'Results' }));
    fireEvent.click(results.getByRole('button', { name: '4' }));
    expect(results.getByRole('button', { name: '4' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.change(select('Model'), { target: { value: 'imagen-two' } });
    await waitFor(() => expect(results.getByRole('button', { name: '2' }).getAttribute('aria-pressed')).toBe('true'));
    expect((results.getByRole('button', { name: '3' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('shows a Google error event while the call is still out, then the call\'s own message', async () => {
    let finish: (reason: Error) => void = () => {};
    backend.on('GenAIService.GenerateImage', () => new Promise((_, reject) => (finish = reject)));
    renderStudio();
    fireEvent.change(await screen.findByRole('textbox', { name: 'Prompt' }), { target: { value: 'A fox' } });
    fireEvent.click(button('Generate Image'));
    await screen.findByRole('button', { name: 'Cancel' });
    const job = (backend.callsOf('GenAIService.GenerateImage')[0][1] as { job: string }).job;
    act(() => backend.emit('genai:error', { message: 'Rate limited — please wait and try again', code: 'RATE_LIMITED', job }));
    expect((await screen.findByRole('alert')).textContent).toBe('Rate limited — please wait and try again');
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeTruthy();
    act(() => finish(new Error('rate limited: quota')));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('rate limited: quota'));
    expect((screen.getByRole('textbox', { name: 'Prompt' }) as HTMLTextAreaElement).value).toBe('A fox');
  });
});

describe('video panel', () => {
  async function openVideo() {
    renderStudio();
    fireEvent.click(await screen.findByRole('tab', { name: 'Video Generation' }));
    // The image panel fades out before the video panel comes in.
    await screen.findByRole('button', { name: 'Google Veo' });
  }

  it('changes a selected 8 s to 4 s for a Veo model offering 4 and 6', async () => {
    await openVideo();
    expect((await screen.findByRole('button', { name: '8s' })).getAttribute('aria-pressed')).toBe('true');
    await waitFor(() => expect(options('Model')).toEqual(['Veo 3.1', 'Veo Short']));
    fireEvent.change(select('Model'), { target: { value: 'veo-short' } });
    await waitFor(() => expect(screen.getByRole('button', { name: '4s' }).getAttribute('aria-pressed')).toBe('true'));
    expect(screen.queryByRole('button', { name: '8s' })).toBeNull();
  });

  it('Gen-4 Turbo forces image mode and keeps Generate disabled until an image is set', async () => {
    await openVideo();
    fireEvent.click(screen.getByRole('button', { name: 'Runway' }));
    await waitFor(() => expect(options('Aspect Ratio')).toEqual(['16:9', '9:16']));
    expect(screen.getByText(/Estimated cost:/).textContent).toContain('Estimated cost: 60 credits');
    fireEvent.change(select('Model'), { target: { value: 'gen4_turbo' } });
    expect(await screen.findByText('Gen-4 Turbo requires a source image.')).toBeTruthy();
    expect(screen.getByText('Source Image (required)')).toBeTruthy();
    fireEvent.change(screen.getByRole('textbox', { name: 'Prompt' }), { target: { value: 'The waves' } });
    expect((button('Generate Video') as HTMLButtonElement).disabled).toBe(true);
    backend.on('VideoService.PickFile', () => '/m/sea.png');
    fireEvent.click(screen.getByRole('button', { name: /^Source Image:/ }));
    await waitFor(() => expect((button('Generate Video') as HTMLButtonElement).disabled).toBe(false));
    await waitFor(() => expect(options('Aspect Ratio')).toEqual(['16:9', '9:16', '4:3', '1:1', '3:4', '21:9']));
    backend.on('RunwayService.GenerateVideo', () => '/gen/sea.mp4');
    fireEvent.click(button('Generate Video'));
    await screen.findByRole('region', { name: 'Result' });
    expect(backend.callsOf('RunwayService.GenerateVideo')).toEqual([
      [{ model: 'gen4_turbo', promptText: 'The waves', imagePath: '/m/sea.png', ratio: '1280:720', duration: 5, seed: 0, job: expect.any(String) }],
    ]);
  });

  it('does not send an image chosen in image mode after going back to text mode', async () => {
    await openVideo();
    fireEvent.click(screen.getByRole('button', { name: 'Runway' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Image to Video' }));
    backend.on('VideoService.PickFile', () => '/m/sea.png');
    fireEvent.click(screen.getByRole('button', { name: /^Source Image:/ }));
    await waitFor(() => expect(options('Aspect Ratio')).toHaveLength(6));
    fireEvent.click(screen.getByRole('button', { name: 'Text to Video' }));
    await waitFor(() => expect(options('Aspect Ratio')).toEqual(['16:9', '9:16']));
    fireEvent.change(screen.getByRole('textbox', { name: 'Prompt' }), { target: { value: 'Rain' } });
    backend.on('RunwayService.GenerateVideo', () => '/gen/rain.mp4');
    fireEvent.click(button('Generate Video'));
    await screen.findByRole('region', { name: 'Result' });
    expect(backend.callsOf('RunwayService.GenerateVideo')[0][0]).toMatchObject({ imagePath: '', model: 'gen4.5' });
  });

  it('cancels a Runway generation through Runway and shows the backend message', async () => {
    let finish: (reason: Error) => void = () => {};
    backend.on('RunwayService.GenerateVideo', () => new Promise((_, reject) => (finish = reject)));
    await openVideo();
    fireEvent.click(screen.getByRole('button', { name: 'Runway' }));
    fireEvent.change(await screen.findByRole('textbox', { name: 'Prompt' }), { target: { value: 'Rain' } });
    fireEvent.click(button('Generate Video'));
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel' }));
    const job = (backend.callsOf('RunwayService.GenerateVideo')[0][0] as { job: string }).job;
    expect(backend.callsOf('RunwayService.CancelGeneration')).toEqual([[job]]);
    expect(backend.callsOf('GenAIService.CancelGeneration')).toHaveLength(0);
    expect(await screen.findByRole('button', { name: 'Generate Video' })).toBeTruthy();
    act(() => finish(new Error('video generation cancelled')));
    expect((await screen.findByRole('alert')).textContent).toBe('video generation cancelled');
  });
});
