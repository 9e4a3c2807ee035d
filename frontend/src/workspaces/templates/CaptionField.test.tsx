import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBackend, stubLayout } from '../../test/fakeBackend';
import { TemplateStudio } from './TemplateStudio';

const backend = installFakeBackend();
stubLayout();

const WORDS = [
  { text: 'hello', start: 0.4, end: 0.8 },
  { text: 'big', start: 0.9, end: 1.2 },
  { text: 'world', start: 1.3, end: 1.9 },
];

beforeAll(() => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  // jsdom plays no media.
  window.HTMLMediaElement.prototype.play = () => Promise.resolve();
  window.HTMLMediaElement.prototype.pause = () => {};
});
beforeEach(() => {
  backend.on('PreferencesService.HasAPIKey', () => false);
  backend.on('PreferencesService.HasRunwayAPIKey', () => false);
  backend.on('VideoService.GetMediaURL', (path: string) => `/_media/?path=${encodeURIComponent(path)}`);
});
afterEach(() => {
  cleanup();
  backend.reset();
});

const button = (name: string | RegExp) => screen.getByRole('button', { name });
const captionBox = () => screen.getByRole('textbox', { name: 'Caption text' }) as HTMLTextAreaElement;

async function openCaptionTemplate() {
  render(<TemplateStudio />);
  fireEvent.click(button(/Animated Caption/));
  await screen.findByRole('button', { name: 'Transcribe' });
}

async function chooseFile(zone: RegExp, path: string) {
  backend.on('VideoService.PickFile', () => path);
  fireEvent.click(screen.getByRole('button', { name: zone }));
  await screen.findAllByText(path.split('/').pop()!);
}

// The props a render would be asked with, through the render dialog's own request.
async function renderedProps(): Promise<Record<string, unknown>> {
  let request: Record<string, unknown> = {};
  backend.on('TemplateService.Render', (r: Record<string, unknown>) => {
    request = r;
    return '/out/x.mp4';
  });
  fireEvent.click(button('Render to MP4'));
  const dialog = await screen.findByRole('dialog');
  fireEvent.click(within(dialog).getByRole('button', { name: 'Render' }));
  await waitFor(() => expect(backend.callsOf('TemplateService.Render')).toHaveLength(1));
  return request.props as Record<string, unknown>;
}

describe('caption transcription', () => {
  it('needs a video or an audio file, and offers Google only with a stored key', async () => {
    await openCaptionTemplate();
    expect((button('Transcribe') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Offline transcription understands English only.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Google (accurate, uses your key)' })).toBeNull();
    expect(button('Offline (English, rough)').getAttribute('aria-pressed')).toBe('true');
    await chooseFile(/^Video: drop file/, '/clips/talk.mp4');
    expect((button('Transcribe') as HTMLButtonElement).disabled).toBe(false);
    cleanup();

    backend.on('PreferencesService.HasAPIKey', () => true);
    await openCaptionTemplate();
    fireEvent.click(await screen.findByRole('button', { name: 'Google (accurate, uses your key)' }));
    await chooseFile(/^Music: drop file/, '/clips/voice.wav');
    backend.on('CaptionService.Transcribe', () => WORDS);
    fireEvent.click(button('Transcribe'));
    await waitFor(() => expect(captionBox().value).toBe('hello big world'));
    expect(backend.callsOf('CaptionService.Transcribe')).toEqual([['/clips/voice.wav', 'google']]);
  });

  it('shows progress and Cancel while it runs, then fills the caption and sends the word times', async () => {
    await openCaptionTemplate();
    await chooseFile(/^Video: drop file/, '/clips/talk.mp4');
    let finish: (words: unknown) => void = () => {};
    backend.on('CaptionService.Transcribe', () => new Promise((resolve) => (finish = resolve)));
    fireEvent.click(button('Transcribe'));
    const bar = await screen.findByRole('progressbar', { name: 'Transcription progress' });
    expect(bar.getAttribute('aria-valuenow')).toBe('0');
    act(() => backend.emit('captions:progress', { percent: 37.4, stage: 'Recognising speech' }));
    expect(bar.getAttribute('aria-valuenow')).toBe('37');
    expect(screen.getByText('Recognising speech')).toBeTruthy();
    expect((button('Transcribe') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(button('Cancel'));
    await waitFor(() => expect(backend.callsOf('CaptionService.Cancel')).toHaveLength(1));
    await act(async () => finish(WORDS));
    expect(captionBox().value).toBe('hello big world');
    expect(screen.queryByRole('progressbar', { name: 'Transcription progress' })).toBeNull();
    expect(backend.callsOf('CaptionService.Transcribe')).toEqual([['/clips/talk.mp4', 'offline']]);
    // The length follows the last word: 1.9 s and one more, never under 2 s.
    expect(screen.getByTestId('template-duration').textContent).toBe('2.9s');
    const props = await renderedProps();
    expect(props.caption).toBe('hello big world');
    expect(props.words).toEqual(WORDS);
  });

  it('keeps the times when a word is edited and drops them, with a notice, when the text is', async () => {
    await openCaptionTemplate();
    await chooseFile(/^Video: drop file/, '/clips/talk.mp4');
    backend.on('CaptionService.Transcribe', () => WORDS);
    fireEvent.click(button('Transcribe'));
    const word = await screen.findByRole('textbox', { name: 'Word 2' });
    fireEvent.change(word, { target: { value: 'huge' } });
    expect(captionBox().value).toBe('hello huge world');
    expect(screen.queryByRole('status')).toBeNull();

    fireEvent.change(captionBox(), { target: { value: 'hello huge world!' } });
    expect(screen.getByText(/The word times were dropped because the caption text was edited/)).toBeTruthy();
    expect(screen.queryByRole('list', { name: 'Timed words' })).toBeNull();
    const props = await renderedProps();
    expect(props.caption).toBe('hello huge world!');
    expect('words' in props).toBe(false);
  });

  it('sends an edited word with its original times', async () => {
    await openCaptionTemplate();
    await chooseFile(/^Video: drop file/, '/clips/talk.mp4');
    backend.on('CaptionService.Transcribe', () => WORDS);
    fireEvent.click(button('Transcribe'));
    fireEvent.change(await screen.findByRole('textbox', { name: 'Word 3' }), { target: { value: 'planet' } });
    const props = await renderedProps();
    expect(props.words).toEqual([WORDS[0], WORDS[1], { text: 'planet', start: 1.3, end: 1.9 }]);
  });

  it('shows the backend error unchanged and says so when nothing was spoken', async () => {
    await openCaptionTemplate();
    await chooseFile(/^Video: drop file/, '/clips/mute.mp4');
    backend.on('CaptionService.Transcribe', () => Promise.reject(new Error('this file has no audio track to transcribe')));
    fireEvent.click(button('Transcribe'));
    expect((await screen.findByRole('alert')).textContent).toBe('this file has no audio track to transcribe');
    backend.on('CaptionService.Transcribe', () => []);
    fireEvent.click(button('Transcribe'));
    expect((await screen.findByRole('status')).textContent).toBe('No speech was found in this file.');
    expect(captionBox().value).toBe('Animated captions made with Kadrilux');
  });

  it('saves the words as subtitles where the save dialog points', async () => {
    await openCaptionTemplate();
    await chooseFile(/^Video: drop file/, '/clips/talk.mp4');
    backend.on('CaptionService.Transcribe', () => WORDS);
    fireEvent.click(button('Transcribe'));
    await screen.findByRole('list', { name: 'Timed words' });
    backend.on('VideoService.PickSaveLocation', () => '/home/me/talk.srt');
    backend.on('CaptionService.ExportSubtitles', (_w: unknown, path: string) => path);
    fireEvent.click(button('Save subtitles (SRT)'));
    expect((await screen.findByRole('status')).textContent).toBe('Subtitles saved to /home/me/talk.srt');
    expect(backend.callsOf('VideoService.PickSaveLocation')).toEqual([['captions.srt']]);
    expect(backend.callsOf('CaptionService.ExportSubtitles')).toEqual([[WORDS, '/home/me/talk.srt', 'srt']]);
  });
});
