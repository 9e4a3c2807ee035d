import { afterEach, describe, expect, it } from 'vitest';
import { installFakeBackend } from '../test/fakeBackend';
import { CaptionService, captionProgressOf } from './captions';

const backend = installFakeBackend();
afterEach(() => backend.reset());

describe('CaptionService', () => {
  it('asks for a transcript of a file with an engine and keeps only whole words', async () => {
    backend.on('CaptionService.Transcribe', () => [
      { text: 'hello', start: 0.2, end: 0.5, confidence: 0.9 },
      { text: '', start: 0.6, end: 0.7 },
      { text: 'world', start: 0.8 },
      null,
      { text: 'again', start: 1.0, end: 1.4 },
    ]);
    const words = await CaptionService.Transcribe('/clips/talk.mp4', 'google');
    expect(backend.callsOf('CaptionService.Transcribe')).toEqual([['/clips/talk.mp4', 'google']]);
    expect(words).toEqual([
      { text: 'hello', start: 0.2, end: 0.5 },
      { text: 'again', start: 1.0, end: 1.4 },
    ]);
  });

  it('reads silence as no words and passes the backend error text on', async () => {
    backend.on('CaptionService.Transcribe', () => null);
    expect(await CaptionService.Transcribe('/a.wav', 'offline')).toEqual([]);
    backend.on('CaptionService.Transcribe', () => Promise.reject(new Error('this file has no audio track to transcribe')));
    await expect(CaptionService.Transcribe('/v.mp4', 'offline')).rejects.toThrow('this file has no audio track to transcribe');
  });

  it('exports subtitles and cancels', async () => {
    backend.on('CaptionService.ExportSubtitles', (_words, path) => path);
    const words = [{ text: 'hi', start: 0, end: 0.4 }];
    expect(await CaptionService.ExportSubtitles(words, '/out/c.vtt', 'vtt')).toBe('/out/c.vtt');
    expect(backend.callsOf('CaptionService.ExportSubtitles')).toEqual([[words, '/out/c.vtt', 'vtt']]);
    await CaptionService.Cancel();
    expect(backend.callsOf('CaptionService.Cancel')).toEqual([[]]);
  });
});

describe('captionProgressOf', () => {
  it('clamps the percent and names a stage', () => {
    expect(captionProgressOf({ percent: 42.5, stage: 'Recognising' })).toEqual({ percent: 42.5, stage: 'Recognising' });
    expect(captionProgressOf({ percent: 140 })).toEqual({ percent: 100, stage: 'Transcribing' });
    expect(captionProgressOf(null)).toEqual({ percent: 0, stage: 'Transcribing' });
    expect(captionProgressOf({ percent: Number.NaN, stage: '' })).toEqual({ percent: 0, stage: 'Transcribing' });
  });
});
