import { describe, expect, it } from 'vitest';
import { dropHint, kindOf, placeFile, type Slot } from './dropKind';

describe('kinds', () => {
  it.each([
    ['a.bin', 'image/png', 'image'],
    ['a.bin', 'video/webm', 'video'],
    ['a.bin', 'audio/x-wav', 'audio'],
    ['a.png', 'application/octet-stream', 'image'],
    ['A.JPEG', '', 'image'],
    ['IMG_0001.JPG', '', 'image'],
    ['voice.M4A', '', 'audio'],
    // Kinds ffmpeg may read but no field takes are no kind the page offers.
    ['clip.m4v', '', null],
    ['song.opus', '', null],
    ['cover.avif', '', null],
    ['notes.txt', 'text/plain', null],
    ['README', '', null],
    ['.png', '', null],
    ['/x/y.png/z', '', null],
  ])('%s (%s)', (name, type, kind) => {
    expect(kindOf(name, type)).toBe(kind);
  });
});

const slideshow: Slot[] = [
  { key: 'images', label: 'images', kind: 'image', list: true, filled: false },
  { key: 'audioPath', label: 'audioPath', kind: 'audio', list: false, filled: false },
];
const waveform = (audio: boolean, cover: boolean): Slot[] => [
  { key: 'audioPath', label: 'audioPath', kind: 'audio', list: false, filled: audio },
  { key: 'coverImage', label: 'coverImage', kind: 'image', list: false, filled: cover },
];
const twoImages = (first: boolean, second: boolean): Slot[] => [
  { key: 'a', label: 'a', kind: 'image', list: false, filled: first },
  { key: 'b', label: 'b', kind: 'image', list: false, filled: second },
];

describe('placing a file', () => {
  it.each([
    [slideshow, 'x.png', 'images'],
    [slideshow, 'x.mp3', 'audioPath'],
    [waveform(false, false), 'x.wav', 'audioPath'],
    [waveform(true, false), 'y.wav', 'audioPath'],
    [twoImages(false, false), 'x.png', 'a'],
    [twoImages(true, false), 'x.png', 'b'],
    [twoImages(true, true), 'x.png', 'a'],
    [waveform(true, false), 'IMG_0001.JPG', 'coverImage'],
  ])('%#: %s goes to its slot', (slots, name, key) => {
    const placed = placeFile(slots, name);
    expect(placed.ok && placed.slot.key).toBe(key);
  });
  it.each([
    [slideshow, 'clip.mp4', '', "video files don't fit this template (expects image / audio)"],
    [waveform(false, false), 'notes.txt', '', 'Unsupported file type: notes.txt'],
    // The drag names the kind, the render refuses the file by its extension.
    [waveform(false, false), 'cover.avif', 'image/avif', 'cover.avif is not a supported image file (use .png, .jpg, .jpeg or .webp)'],
    [slideshow, 'song.opus', 'audio/ogg', 'song.opus is not a supported audio file (use .mp3, .wav, .m4a, .aac, .ogg or .flac)'],
    [slideshow, 'anim.gif', 'image/gif', 'anim.gif is not a supported image file (use .png, .jpg, .jpeg or .webp)'],
  ])('%#: %s is refused', (slots, name, type, message) => {
    expect(placeFile(slots, name, type)).toEqual({ ok: false, message });
  });
});

describe('drag overlay', () => {
  it.each([
    [slideshow, ['image/png'], { accepted: true, title: 'Drop to add to template', hint: 'Drop image / audio to use as an asset' }],
    [[slideshow[1]], [], { accepted: true, title: 'Drop to add to template', hint: 'Drop audio to use as audioPath' }],
    [slideshow, ['video/mp4'], { accepted: false, title: 'Not supported', hint: "This template doesn't accept video files" }],
    [slideshow, ['application/pdf'], { accepted: true, title: 'Drop to add to template', hint: 'Drop image / audio to use as an asset' }],
  ])('%#', (slots, types, hint) => {
    expect(dropHint(slots, types)).toEqual(hint);
  });
});
