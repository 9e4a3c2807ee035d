import { describe, expect, it } from 'vitest';
import { captionSeconds } from './templateTiming';
import { captionOf, editWord, splitWord, transcribableMedia, transcriptSeconds, wordsOf } from './timedWords';

const words = [
  { text: 'one', start: 0.5, end: 0.8 },
  { text: 'two', start: 1.0, end: 1.3 },
  { text: 'three', start: 9.5, end: 10.25 },
];

describe('timed words', () => {
  it('joins the words into the caption text', () => {
    expect(captionOf(words)).toBe('one two three');
  });

  it('keeps a word’s times when its text changes', () => {
    const edited = editWord(words, 1, 'too');
    expect(edited[1]).toEqual({ text: 'too', start: 1.0, end: 1.3 });
    expect(edited[0]).toBe(words[0]);
    expect(words[1].text).toBe('two');
  });

  it('splits a box left holding several words into timed words sharing its span', () => {
    const typed = editWord(words, 1, ' to  the ');
    expect(splitWord(typed, 1)).toEqual([
      words[0],
      { text: 'to', start: 1.0, end: 1.15 },
      { text: 'the', start: 1.15, end: 1.3 },
      words[2],
    ]);
    expect(splitWord(editWord(words, 1, 'too '), 1)[1]).toEqual({ text: 'too', start: 1.0, end: 1.3 });
    expect(splitWord(words, 1)).toBe(words);
    expect(splitWord(editWord(words, 1, '  '), 1)).toHaveLength(3);
  });

  it('lasts until a second after the last word, never under 2 s', () => {
    expect(transcriptSeconds(words)).toBe(11.25);
    expect(transcriptSeconds([{ text: 'a', start: 0, end: 0.2 }])).toBe(2);
    expect(captionSeconds('one two three', 8, words)).toBe(11.25);
    // Without words the length still comes from the caption and the frames per word.
    expect(captionSeconds('one two three', 12, undefined)).toBeCloseTo((3 * 12 + 30) / 30);
    expect(captionSeconds('one two three', 12, [])).toBeCloseTo((3 * 12 + 30) / 30);
  });

  it('reads only a non-empty list as words', () => {
    expect(wordsOf(words)).toBe(words);
    expect(wordsOf([])).toBeNull();
    expect(wordsOf('one')).toBeNull();
  });

  it('transcribes the separate audio before the video’s own sound', () => {
    expect(transcribableMedia({ videoPath: '/v.mp4', audioPath: '/a.wav' })).toBe('/a.wav');
    expect(transcribableMedia({ videoPath: '/v.mp4' })).toBe('/v.mp4');
    expect(transcribableMedia({})).toBeNull();
  });
});
