import { describe, expect, it } from 'vitest';
import { toStatus } from '../services/ffmpeg';
import { noticeMessage } from './noticeMessage';

describe('FFmpeg notice message', () => {
  it.each([
    ['missing', { state: 'missing', available: false }, 'FFmpeg was not found, so videos cannot be generated yet.'],
    ['no state and not available', { available: false }, 'FFmpeg was not found, so videos cannot be generated yet.'],
    ['no state but available', { available: true }, null],
    ['error with text', { state: 'error', error: 'detection timed out' }, 'detection timed out'],
    ['error without text', { state: 'error', error: '' }, 'Kadrilux could not finish checking for FFmpeg.'],
    ['detecting', { state: 'detecting' }, null],
    ['ready', { state: 'ready', available: true }, null],
  ])('%s', (_, raw, message) => {
    expect(noticeMessage(toStatus(raw))).toBe(message);
  });

  it('reads null lists as empty and a null status as none', () => {
    expect(toStatus({ state: 'missing', searched: null, warnings: null })).toMatchObject({ searched: [], warnings: [], error: '' });
    expect(toStatus(null)).toBeNull();
    expect(noticeMessage(null)).toBeNull();
  });
});
