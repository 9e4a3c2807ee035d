import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { HandoffProvider } from '../../shell/handoff';
import { installFakeBackend, stubLayout } from '../../test/fakeBackend';
import { ReplaceAudioWorkspace } from './ReplaceAudioWorkspace';
import { BridgeError } from '../../bridge/errors';

const backend = installFakeBackend();
stubLayout();

const infos: Record<string, object> = {
  '/m/clip.mkv': { width: 1280, height: 720, duration: 12, hasVideo: true, hasAudio: true },
  '/m/song.mp3': { duration: 30, hasAudio: true, audioOnly: true },
};

function dropNative(dropId: string, files: string[]) {
  act(() => backend.emit('files-dropped', { files, details: { attributes: { 'data-native-drop-id': dropId } } }));
}

beforeAll(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
beforeEach(() => {
  backend.on('VideoService.GetMediaInfo', (path: string) => infos[path] ?? { duration: 0 });
  backend.on('VideoService.GenerateWaveformData', () => [0.5, 1]);
  backend.on('VideoService.GenerateVideoWaveformData', () => [1, 0.5]);
  backend.on('VideoService.GetMediaURL', (path: string) => `/_media/?path=${encodeURIComponent(path)}`);
  backend.on('VideoService.GetVideoThumbnail', () => '/tmp/kadrilux_thumb_clip.mkv.jpg');
  render(
    <HandoffProvider select={() => {}}>
      <ReplaceAudioWorkspace />
    </HandoffProvider>,
  );
});
afterEach(() => {
  cleanup();
  backend.reset();
});

describe('Replace Audio workspace', () => {
  it('loads an .mkv dropped on the workspace as the video and exports both trim ranges', async () => {
    dropNative('replace-audio-workspace', ['/m/clip.mkv']);
    expect(await screen.findByRole('region', { name: 'Video trimmer' })).toBeTruthy();
    expect(backend.callsOf('VideoService.GetVideoThumbnail')).toEqual([['/m/clip.mkv', 0]]);
    dropNative('replace-audio-audio', ['/m/song.mp3']);
    expect(await screen.findByRole('region', { name: 'Audio trimmer' })).toBeTruthy();

    const [videoEnd, audioEnd] = screen.getAllByRole('spinbutton', { name: 'End' });
    fireEvent.change(videoEnd, { target: { value: '8' } });
    fireEvent.blur(videoEnd);
    fireEvent.keyDown(screen.getAllByRole('spinbutton', { name: 'Start' })[1], { key: 'ArrowUp' });
    fireEvent.change(audioEnd, { target: { value: '20' } });
    fireEvent.blur(audioEnd);

    backend.on('VideoService.PickSaveLocation', () => '/out/new.mp4');
    backend.on('VideoService.ReplaceVideoAudio', () => '/out/new.mp4');
    fireEvent.click(screen.getByRole('button', { name: 'Export Video' }));
    expect(await screen.findByText('Exported!')).toBeTruthy();
    expect(backend.callsOf('VideoService.ReplaceVideoAudio')[0][0]).toEqual({
      videoPath: '/m/clip.mkv',
      audioPath: '/m/song.mp3',
      outputPath: '/out/new.mp4',
      audioStart: 0.1,
      audioEnd: 20,
      videoStart: 0,
      videoEnd: 8,
      cropX: 0,
      cropY: 0,
      cropW: 0,
      cropH: 0,
      outputWidth: 0,
      outputHeight: 0,
      volume: 1.1,
      quality: 'high',
    });
  });

  it('uses nothing of a video when one of its first three answers fails, and ignores a .gif', async () => {
    backend.on('VideoService.GenerateVideoWaveformData', () => Promise.reject(new BridgeError('ffmpeg not available', 'unavailable')));
    dropNative('replace-audio-workspace', ['/m/clip.mkv']);
    // Said in the preview and beside the file, naming what is missing.
    const failure = 'Failed to load video file: FFmpeg is not available (see the FFmpeg notice)';
    expect(await screen.findAllByText(failure)).toHaveLength(2);
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByRole('region', { name: 'Video trimmer' })).toBeNull();
    expect(backend.callsOf('VideoService.GetVideoThumbnail')).toHaveLength(0);
    expect((screen.getByRole('button', { name: 'Export Video' }) as HTMLButtonElement).disabled).toBe(true);

    dropNative('replace-audio-workspace', ['/m/anim.gif']);
    await new Promise((r) => setTimeout(r, 20));
    expect(backend.callsOf('VideoService.GetMediaInfo').flat()).toEqual(['/m/clip.mkv']);
  });

  it('keeps a video whose thumbnail cannot be made: it plays in the preview and can be trimmed', async () => {
    backend.on('VideoService.GetVideoThumbnail', () => Promise.reject(new Error('ffmpeg failed: exit status 1')));
    dropNative('replace-audio-workspace', ['/m/clip.mkv']);
    const trimmer = await screen.findByRole('region', { name: 'Video trimmer' });
    expect((trimmer.querySelector('input[aria-label="End"]') as HTMLInputElement).value).toBe('12.0');
    expect(screen.getByRole('group', { name: 'Crop presets' })).toBeTruthy();
    expect(screen.queryByText('Load a video to preview')).toBeNull();
  });

  it('shows the sidebar zone loading while the chosen video is still being read', async () => {
    let answer: (info: object) => void = () => {};
    backend.on('VideoService.GetMediaInfo', () => new Promise((resolve) => (answer = resolve)));
    dropNative('replace-audio-video', ['/m/clip.mkv']);
    expect(await screen.findByText('Loading clip.mkv')).toBeTruthy();
    act(() => answer(infos['/m/clip.mkv']));
    expect(await screen.findByRole('region', { name: 'Video trimmer' })).toBeTruthy();
    expect(screen.queryByText('Loading clip.mkv')).toBeNull();
  });
});
