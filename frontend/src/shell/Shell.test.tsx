import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installFakeBackend, stubLayout } from '../test/fakeBackend';
import { Shell } from './Shell';

const backend = installFakeBackend();
stubLayout();

const status = (state: string, extra: object = {}) => ({ available: state === 'ready', state, error: '', searched: null, ...extra });

beforeAll(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  backend.reset();
});

describe('FFmpeg notice', () => {
  it('follows the status until it is dismissed', async () => {
    backend.on('FFmpegService.GetStatus', () => status('missing', { searched: ['/opt/kadrilux/bin'] }));
    render(<Shell />);
    expect(await screen.findByText('FFmpeg was not found, so videos cannot be generated yet.')).toBeTruthy();
    expect(screen.getByText('/opt/kadrilux/bin')).toBeTruthy();

    act(() => backend.emit('ffmpeg:status', status('detecting')));
    await waitFor(() => expect(screen.queryByText('FFmpeg unavailable')).toBeNull());

    act(() => backend.emit('ffmpeg:status', status('error')));
    expect(await screen.findByText('Kadrilux could not finish checking for FFmpeg.')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    await waitFor(() => expect(screen.queryByText('FFmpeg unavailable')).toBeNull());
    act(() => backend.emit('ffmpeg:status', status('missing')));
    await new Promise((r) => setTimeout(r, 20));
    expect(screen.queryByText('FFmpeg unavailable')).toBeNull();

    // Dismissed is not gone: the title bar keeps a way back to the download.
    fireEvent.click(screen.getByRole('button', { name: 'FFmpeg' }));
    expect(await screen.findByRole('button', { name: /Download FFmpeg/ })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'FFmpeg' })).toBeNull();
    act(() => backend.emit('ffmpeg:status', status('ready')));
    await waitFor(() => expect(screen.queryByText('FFmpeg unavailable')).toBeNull());
    expect(screen.queryByRole('button', { name: 'FFmpeg' })).toBeNull();
  });

  it('hides Download during a download, shows its progress, then the backend failure', async () => {
    let failDownload: (error: Error) => void = () => {};
    backend.on('FFmpegService.GetStatus', () => status('missing'));
    backend.on('FFmpegService.DownloadFFmpeg', () => new Promise((_, reject) => (failDownload = reject)));
    render(<Shell />);
    fireEvent.click(await screen.findByRole('button', { name: /Download FFmpeg/ }));
    await waitFor(() => expect(screen.queryByRole('button', { name: /Download FFmpeg/ })).toBeNull());
    expect(screen.getByRole('button', { name: /Check again/ })).toBeTruthy();
    act(() => backend.emit('ffmpeg:download-progress', { percent: 41.7, downloaded: 417, total: 1000 }));
    expect(await screen.findByText('42%')).toBeTruthy();
    act(() => failDownload(new Error('checksum mismatch for x: got a, want b')));
    expect(await screen.findByText('checksum mismatch for x: got a, want b')).toBeTruthy();
    expect(screen.getByRole('button', { name: /Download FFmpeg/ })).toBeTruthy();
    expect(backend.callsOf('FFmpegService.Redetect')).toHaveLength(0);

    // A second try starts again from 0, not from where the failed one stopped.
    fireEvent.click(screen.getByRole('button', { name: /Download FFmpeg/ }));
    expect(await screen.findByText('0%')).toBeTruthy();
    expect(screen.queryByText('42%')).toBeNull();
  });
});

describe('start-up', () => {
  it('keeps AI Generate disabled until the start-up state answers, and shows the version', async () => {
    let answer: (state: unknown) => void = () => {};
    backend.on('DemoService.GetState', () => new Promise((resolve) => (answer = resolve)));
    backend.on('PreferencesService.GetVersion', () => '0.4.39');
    render(<Shell />);
    const tab = screen.getByRole('tab', { name: 'AI Generate' }) as HTMLButtonElement;
    expect(tab.disabled).toBe(true);
    expect(await screen.findByText('v0.4.39')).toBeTruthy();
    act(() => answer({ active: false }));
    await waitFor(() => expect(tab.disabled).toBe(false));
    expect(backend.callsOf('PackageSmokeService.Ready')).toHaveLength(1);
  });

  it('walks the tabs with Home and End, skipping a disabled one', async () => {
    backend.on('DemoService.GetState', () => new Promise(() => {}));
    render(<Shell />);
    const tab = (name: string) => screen.getByRole('tab', { name });
    tab('Replace Audio').focus();
    fireEvent.keyDown(tab('Replace Audio'), { key: 'End' });
    expect(tab('Templates').getAttribute('aria-selected')).toBe('true');
    expect(document.activeElement).toBe(tab('Templates'));
    fireEvent.keyDown(tab('Templates'), { key: 'Home' });
    expect(tab('Image + Audio').getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(tab('Image + Audio'), { key: 'ArrowLeft' });
    expect(tab('Templates').getAttribute('aria-selected')).toBe('true');
  });

  it('fetches the notices once however often the block is opened', async () => {
    const fetchMock = vi.fn(async () => new Response('react MIT'));
    vi.stubGlobal('fetch', fetchMock);
    const { container } = render(<Shell />);
    const block = container.querySelector('details.notices') as HTMLDetailsElement;
    for (let i = 0; i < 2; i++) {
      block.open = true;
      fireEvent(block, new Event('toggle'));
      block.open = false;
      fireEvent(block, new Event('toggle'));
    }
    block.open = true;
    fireEvent(block, new Event('toggle'));
    expect(await screen.findByText('react MIT')).toBeTruthy();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(fetchMock).toHaveBeenCalledWith('/legal/THIRD_PARTY_NOTICES.txt');
    vi.unstubAllGlobals();
  });
});

describe('title bar', () => {
  it('asks the shell to move the window for a primary press outside its controls', async () => {
    const drags = vi.fn();
    window.webkit!.messageHandlers!['kadrilux-window'] = { postMessage: drags };
    render(<Shell />);
    const titlebar = document.querySelector('.titlebar')!;
    const cases: [Element, number, number][] = [
      [titlebar, 0, 1],
      [screen.getByText('Kadrilux'), 0, 1],
      [titlebar, 2, 0],
      [screen.getByRole('tab', { name: 'Replace Audio' }), 0, 0],
    ];
    for (const [target, button, expected] of cases) {
      drags.mockClear();
      fireEvent.mouseDown(target, { button });
      expect(drags).toHaveBeenCalledTimes(expected);
      if (expected) expect(drags).toHaveBeenCalledWith('drag');
    }
    delete window.webkit!.messageHandlers!['kadrilux-window'];
  });
});
