import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { HandoffProvider } from '../../shell/handoff';
import { installFakeBackend, stubLayout } from '../../test/fakeBackend';
import { ImageAudioWorkspace } from './ImageAudioWorkspace';
import { BridgeError } from '../../bridge/errors';

const backend = installFakeBackend();
const OVERLAY = 'Drop image or audio file';
stubLayout();

const infos: Record<string, object> = {
  '/m/still.png': { width: 1920, height: 1080, duration: 0, hasVideo: true },
  '/m/song.mp3': { duration: 67.2, hasAudio: true, audioOnly: true },
  '/m/other.wav': { duration: 12.5, hasAudio: true, audioOnly: true },
};

function renderWorkspace() {
  return render(
    <HandoffProvider select={() => {}}>
      <ImageAudioWorkspace />
    </HandoffProvider>,
  );
}

function dropNative(dropId: string, files: string[]) {
  act(() => backend.emit('files-dropped', { files, details: { attributes: { 'data-native-drop-id': dropId } } }));
}

beforeAll(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
beforeEach(() => {
  backend.on('VideoService.GetMediaInfo', (path: string) => infos[path] ?? Promise.reject(new Error(`ffprobe failed: ${path}`)));
  backend.on('VideoService.GenerateWaveformData', () => [0.2, 1, 0.5]);
  backend.on('VideoService.GetMediaURL', (path: string) => `/_media/?path=${encodeURIComponent(path)}`);
});
afterEach(() => {
  cleanup();
  backend.reset();
});

async function loadBoth() {
  backend.on('VideoService.PickFile', () => '/m/still.png');
  fireEvent.click(screen.getByRole('button', { name: /^Image:/ }));
  expect(await screen.findByRole('button', { name: /^9:16/ })).toBeTruthy();
  dropNative('image-audio-audio', ['/m/song.mp3']);
  expect(await screen.findByText('Trim:')).toBeTruthy();
}

describe('Image + Audio workspace', () => {
  it('asks the chooser with the zone title and filter', async () => {
    renderWorkspace();
    backend.on('VideoService.PickFile', () => '');
    fireEvent.keyDown(screen.getByRole('button', { name: /^Image:/ }), { key: 'Enter' });
    await waitFor(() => expect(backend.callsOf('VideoService.PickFile')).toEqual([['Select Image', 'Image (*.png;*.jpg;*.jpeg;*.webp)']]));
  });

  it('exports with the chosen preset crop, trim range, volume and quality', async () => {
    renderWorkspace();
    await loadBoth();
    fireEvent.click(screen.getByRole('button', { name: /^9:16/ }));
    expect(screen.getByText('Crop: 608 x 1080 px')).toBeTruthy();
    fireEvent.change(screen.getByRole('slider', { name: 'Volume' }), { target: { value: '150' } });
    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'fast' } });
    const start = screen.getByRole('spinbutton', { name: 'Start' });
    fireEvent.change(start, { target: { value: '80' } });
    fireEvent.blur(start);

    let finish: (path: string) => void = () => {};
    backend.on('VideoService.PickSaveLocation', () => '/out/clip.mp4');
    backend.on('VideoService.MakeVideoFromImage', () => new Promise((resolve) => (finish = resolve)));
    fireEvent.click(screen.getByRole('button', { name: 'Export Video' }));
    expect(await screen.findByRole('button', { name: 'Exporting...' })).toBeTruthy();
    act(() => backend.emit('video:progress', { percent: 37.4, currentTime: 5, totalTime: 13, done: false }));
    expect(await screen.findByText('37%')).toBeTruthy();
    await waitFor(() => expect(backend.callsOf('VideoService.MakeVideoFromImage')).toHaveLength(1));
    expect(backend.callsOf('VideoService.PickSaveLocation')).toEqual([['output.mp4']]);
    expect(backend.callsOf('VideoService.MakeVideoFromImage')[0]).toEqual([
      {
        imagePath: '/m/still.png',
        audioPath: '/m/song.mp3',
        outputPath: '/out/clip.mp4',
        audioStart: 67.1,
        audioEnd: 67.2,
        cropX: 656,
        cropY: 0,
        cropW: 608,
        cropH: 1080,
        // The 9:16 preset's size: the 608 x 1080 frame is scaled to what its button says.
        outputWidth: 1080,
        outputHeight: 1920,
        volume: 1.5,
        quality: 'fast',
      },
    ]);
    // While it runs, what it was started with cannot be changed.
    expect(screen.getByRole('slider', { name: 'Volume', hidden: true }).closest('[inert]')).not.toBeNull();
    act(() => finish('/out/clip.mp4'));
    expect(await screen.findByText('Exported!')).toBeTruthy();
    expect(screen.getByText('clip.mp4 in /out')).toBeTruthy();
    expect(screen.getByRole('slider', { name: 'Volume' }).closest('[inert]')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Show in Files/ }));
    await waitFor(() => expect(backend.callsOf('VideoService.OpenInFileManager')).toEqual([['/out/clip.mp4']]));

    // The result belongs to the inputs it was made from.
    fireEvent.change(screen.getByRole('slider', { name: 'Volume' }), { target: { value: '120' } });
    await waitFor(() => expect(screen.queryByText('Exported!')).toBeNull());
  });

  it.each([
    ['a cancelled save dialog leaves no error and no result', () => '', null],
    ['a failed export shows the backend message', () => Promise.reject(new Error('a video job is already in progress')), 'a video job is already in progress'],
  ])('%s', async (_, make, shown) => {
    renderWorkspace();
    await loadBoth();
    fireEvent.click(screen.getByRole('button', { name: /^Custom/ }));
    backend.on('VideoService.PickSaveLocation', () => (shown ? '/out/x.mp4' : ''));
    backend.on('VideoService.MakeVideoFromImage', make);
    fireEvent.click(screen.getByRole('button', { name: 'Export Video' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Export Video' })).toBeTruthy());
    expect(screen.queryByText('Exported!')).toBeNull();
    expect(screen.queryByRole('alert')?.textContent ?? null).toBe(shown);
    const sent = backend.callsOf('VideoService.MakeVideoFromImage');
    expect(sent.length).toBe(shown ? 1 : 0);
    if (shown) expect(sent[0][0]).toMatchObject({ cropX: 0, cropY: 0, cropW: 0, cropH: 0, volume: 1.1, quality: 'high' });
  });

  it('routes drops by extension and resets the trim range for a new audio file', async () => {
    renderWorkspace();
    await loadBoth();
    dropNative('image-audio-workspace', ['/m/anim.gif']);
    dropNative('some-other-zone', ['/m/other.wav']);
    dropNative('image-audio-workspace', []);
    await new Promise((r) => setTimeout(r, 20));
    expect(backend.callsOf('VideoService.GetMediaInfo').flat()).not.toContain('/m/anim.gif');
    expect(backend.callsOf('VideoService.GetMediaInfo').flat()).not.toContain('/m/other.wav');

    dropNative('image-audio-workspace', ['/m/other.wav', '/m/song.mp3']);
    await waitFor(() => expect((screen.getByRole('spinbutton', { name: 'End' }) as HTMLInputElement).value).toBe('12.5'));
    expect(screen.getByTitle('other.wav')).toBeTruthy();
  });

  it('reports a failed audio probe and keeps the image', async () => {
    renderWorkspace();
    backend.on('VideoService.PickFile', () => '/m/still.png');
    fireEvent.click(screen.getByRole('button', { name: /^Image:/ }));
    await screen.findByRole('button', { name: /^9:16/ });
    dropNative('image-audio-audio', ['/m/broken.mp3']);
    expect((await screen.findByRole('alert')).textContent).toBe('Failed to load audio file');
    expect(screen.getByTitle('still.png')).toBeTruthy();
  });

  it("follows the shell's marking of a native drag with the page's own drag feedback", async () => {
    const { container } = renderWorkspace();
    const marked = (id: string) => container.querySelector(`[data-native-drop-id="${id}"]`) as HTMLElement;
    const zone = marked('image-audio-image');
    act(() => zone.classList.add('file-drop-target-active'));
    expect(await within(zone).findByText('Drop here')).toBeTruthy();
    act(() => zone.classList.remove('file-drop-target-active'));
    await waitFor(() => expect(within(zone).queryByText('Drop here')).toBeNull());

    act(() => marked('image-audio-workspace').classList.add('file-drop-target-active'));
    expect(await screen.findByText(OVERLAY)).toBeTruthy();
    act(() => marked('image-audio-workspace').classList.remove('file-drop-target-active'));
    await waitFor(() => expect(screen.queryByText(OVERLAY)).toBeNull());
  });

  it('names FFmpeg when a file cannot be read for lack of it, and offers no export', async () => {
    backend.on('VideoService.GetMediaInfo', () => Promise.reject(new BridgeError('ffmpeg not available', 'unavailable')));
    renderWorkspace();
    backend.on('VideoService.PickFile', () => '/m/still.png');
    fireEvent.click(screen.getByRole('button', { name: /^Image:/ }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Failed to load image file: FFmpeg is not available (see the FFmpeg notice)',
    );
    dropNative('image-audio-audio', ['/m/song.mp3']);
    await waitFor(() => expect(screen.getAllByRole('alert')).toHaveLength(2));
    expect((screen.getByRole('button', { name: 'Export Video' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
